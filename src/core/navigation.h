// Where a web view may go: the verdicts the toolkit layer carries out, the reserved routes of
// platform pages, the URLs that may be handed to the desktop, and the navigation policies of the
// local and the platform web views.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace orva::core {

enum class NavigationVerdict { Allow, Refuse };
// What a close request leads to: the window goes (Allow), stays (Prevent), or its page is asked
// first (AskPage: the page's beforeunload handler may let the user keep it).
enum class CloseVerdict { Allow, Prevent, AskPage };

// The reserved route through which a platform page asks for the server settings.
inline constexpr std::string_view SETTINGS_ROUTE = "/__orva_desktop_server_settings__";
inline constexpr std::string_view UPDATE_INSTALL_ROUTE = "/__orva_update__/install";
// The microphone-privacy page of the macOS system settings, which the platform's pages link to.
// Linux desktops have no address for their own privacy settings (GNOME's and KDE's are programs,
// not URLs): it is refused here, like every other system-settings address, and nothing opens.
inline constexpr std::string_view MICROPHONE_PRIVACY_URL =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone";

// `url` with the query pair orva_app=agenda added ("?" when it has no query, "&" when its query
// is not empty), before any fragment.
std::string with_app_query(const url::Url& url);

// The serialised form of `url_text` when it may be handed to the desktop: a URL of the schemes
// tel, http, https and mailto. Nothing otherwise, system-settings addresses and an unparsable
// text included.
std::optional<std::string> desktop_url(std::string_view url_text);

// What a navigation of a platform web view leads to, besides its verdict.
enum class NavigationAction { None, ShowServerSettings, InstallUpdate, OpenExternally };

struct NavigationDecision {
    NavigationVerdict verdict = NavigationVerdict::Refuse;
    NavigationAction action = NavigationAction::None;
    bool operator==(const NavigationDecision&) const = default;
};

// The policy of platform web views, on the parsed URL. On the platform origin: the two reserved
// routes (whole path, any query) are refused with their action, platform paths are allowed, any
// other path goes to the desktop. Elsewhere: "about:blank" is allowed, other about: and data:
// URLs are refused, everything else goes to the desktop. Only a main-frame navigation starts an
// action: a sub-frame navigation that is not allowed is refused silently. The verdict never
// depends on `main_frame`, only the action does. An unparsable URL is refused.
NavigationDecision decide_platform_navigation(std::string_view url_text,
                                              const url::Origin& platform_origin, bool main_frame);

// The local window's policy: the update-install route (any origin, whole path) is refused and
// starts the installation; embedded content is allowed; everything else is refused and goes
// nowhere. Only a main-frame navigation starts the installation; the verdict never depends on
// `main_frame`.
NavigationDecision decide_local_navigation(std::string_view url_text, bool main_frame);

}  // namespace orva::core
