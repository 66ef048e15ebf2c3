/*
 * Decides how URLs are handled. with_app_query tags a URL with orva_app=agenda ahead of its
 * fragment, and desktop_url picks the URLs that may go to the desktop. decide_platform_navigation
 * and decide_local_navigation each give a verdict, whether the engine loads the URL, and an action
 * the shell takes instead. A URL that does not parse is always refused with no action.
 */
#include "core/navigation.h"

#include "core/deep_link.h"

namespace orva::core {

namespace {

constexpr std::string_view APP_QUERY_NAME = "orva_app";
constexpr std::string_view APP_QUERY_VALUE = "agenda";

}  // namespace

std::string with_app_query(const url::Url& url) {
    std::string text = url.href();
    if (url.fragment()) {
        // href ends with "#" and the fragment, so removing the fragment's size plus one cuts both;
        // the fragment is put back after the query.
        text.resize(text.size() - 1 - url.fragment()->size());
    }
    if (!url.query()) {
        text += '?';
    } else if (!url.query()->empty()) {
        text += '&';
    }
    text +=
        url::serialize_urlencoded({{std::string(APP_QUERY_NAME), std::string(APP_QUERY_VALUE)}});
    if (url.fragment()) {
        text += '#';
        text += *url.fragment();
    }
    return text;
}

std::optional<std::string> desktop_url(std::string_view url_text) {
    auto url = url::parse_url(url_text);
    if (!url) {
        return std::nullopt;
    }
    const std::string_view scheme = url->scheme();
    // Only these four schemes go to the desktop, and the parsed href is returned rather than the
    // input text.
    if (scheme == "tel" || scheme == "http" || scheme == "https" || scheme == "mailto") {
        return url->href();
    }
    return std::nullopt;
}

NavigationDecision decide_platform_navigation(std::string_view url_text,
                                              const url::Origin& platform_origin, bool main_frame) {
    auto url = url::parse_url(url_text);
    if (!url) {
        return {NavigationVerdict::Refuse, NavigationAction::None};
    }
    NavigationDecision decision{NavigationVerdict::Refuse, NavigationAction::None};
    // On the platform origin, the settings and update routes become shell actions and are refused;
    // platform paths load; any other path opens externally.
    if (url->origin() == platform_origin) {
        const std::string path = url->pathname();
        if (path == SETTINGS_ROUTE) {
            decision.action = NavigationAction::ShowServerSettings;
        } else if (path == UPDATE_INSTALL_ROUTE) {
            decision.action = NavigationAction::InstallUpdate;
        } else if (is_platform_path(path)) {
            decision.verdict = NavigationVerdict::Allow;
        } else {
            decision.action = NavigationAction::OpenExternally;
        }
    } else if (url->scheme() == "about") {
        if (url->href() == "about:blank") {
            decision.verdict = NavigationVerdict::Allow;
        }
    } else if (url->scheme() != "data") {
        decision.action = NavigationAction::OpenExternally;
    }
    if (!main_frame) {
        // An embedded frame never reaches the shell or the desktop.
        decision.action = NavigationAction::None;
    }
    return decision;
}

NavigationDecision decide_local_navigation(std::string_view url_text, bool main_frame) {
    auto url = url::parse_url(url_text);
    if (!url) {
        return {NavigationVerdict::Refuse, NavigationAction::None};
    }
    // Checked before local content, so the install route is always refused, and only a main frame
    // starts the install.
    if (url->pathname() == UPDATE_INSTALL_ROUTE) {
        return {NavigationVerdict::Refuse,
                main_frame ? NavigationAction::InstallUpdate : NavigationAction::None};
    }
    if (is_local_content_url(*url)) {
        return {NavigationVerdict::Allow, NavigationAction::None};
    }
    return {NavigationVerdict::Refuse, NavigationAction::None};
}

}  // namespace orva::core
