// What becomes of a platform page's request to open a new window (window.open, a link with a
// target): a pop-up of the shell for a platform page of the same server, the desktop for the rest.
// The web view itself never opens a window.
#pragma once

#include <string_view>

#include "url/url.h"

namespace orva::core {

enum class NewWindowAction { OpenPopup, OpenExternally };

// OpenPopup when the URL's origin is `platform_origin` and its path is a platform path;
// OpenExternally otherwise (an unparsable URL included: the desktop hand-off then refuses it).
NewWindowAction decide_new_window(std::string_view url_text, const url::Origin& platform_origin);

}  // namespace orva::core
