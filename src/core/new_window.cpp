/*
 * Sends a page's new-window request to a shell pop-up or to the desktop, judged on the parsed URL.
 */
#include "core/new_window.h"

#include "core/deep_link.h"

namespace orva::core {

NewWindowAction decide_new_window(std::string_view url_text, const url::Origin& platform_origin) {
    const auto url = url::parse_url(url_text);
    // A URL that fails to parse falls through to OpenExternally.
    if (url && url->origin() == platform_origin && is_platform_path(url->pathname())) {
        return NewWindowAction::OpenPopup;
    }
    return NewWindowAction::OpenExternally;
}

}  // namespace orva::core
