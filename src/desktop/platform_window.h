// The platform window (label "main"): opening or bringing it back, its navigation policy and
// reserved routes, its close handling, and the two small operations shared with the rest of the
// shell: bringing the local window forward and handing a URL to the desktop.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "desktop/desktop.h"
#include "shell/shell.h"
#include "url/url.h"

namespace orva::desktop {

inline constexpr std::string_view UPDATE_INSTALL_ROUTE = "/__orva_update__/install";
inline constexpr std::string_view MICROPHONE_PRIVACY_URL =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone";

inline constexpr double PLATFORM_MIN_WIDTH = 860;
inline constexpr double PLATFORM_MIN_HEIGHT = 640;

inline constexpr std::string_view MSG_INVALID_PAGE = "Page invalide.";
inline constexpr std::string_view MSG_OTHER_SERVER_OPEN =
    "La plateforme d’un autre serveur est ouverte. Fermez-la après avoir enregistré votre "
    "travail, puis réessayez.";

// Opens the platform window on `path` of the active server, or, when it is already open on the
// same origin, navigates it there and brings it forward. Creating the window adds the query pair
// orva_app=agenda, records `last_opened`, and hides the local window. Fails with
// MSG_NO_SERVER or the address sentence (no usable active server), MSG_INVALID_PAGE, the
// other-server sentence (the open window shows another origin, an opaque one included), or the
// shell's own error text.
[[nodiscard]] base::Result<void, std::string> open_platform_window(Desktop& desktop,
                                                                   std::string_view path);

// `url` with the query pair orva_app=agenda added ("?" when it has no query, "&" when its query
// is not empty), before any fragment.
std::string with_app_query(const url::Url& url);

// Un-minimises, shows and focuses the local window, then asks its page to open the server drawer
// (`open_drawer`) or to refresh itself. Nothing happens without a local window; failures are
// ignored.
void show_local_window(shell::Shell& shell, bool open_drawer);

// The serialised form of `url_text` when it may be handed to the desktop: the microphone-privacy
// settings URL exactly, or a URL of the schemes tel, http, https and mailto. Nothing otherwise,
// an unparsable text included.
std::optional<std::string> desktop_url(std::string_view url_text);

// Hands the serialised URL to the desktop when desktop_url allows it; otherwise does nothing.
void open_externally(shell::Shell& shell, std::string_view url_text);

// What a navigation of a platform web view leads to, besides its verdict.
enum class NavigationAction { None, ShowServerSettings, InstallUpdate, OpenExternally };

struct NavigationDecision {
    shell::NavigationVerdict verdict = shell::NavigationVerdict::Refuse;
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

// Decides a platform navigation and carries out its action.
shell::NavigationVerdict handle_platform_navigation(Desktop& desktop,
                                                    const shell::NavigationRequest& request);

// Close request of the platform window: stores whether it is maximized and, when it is not, its
// logical inner size (physical size divided by the scale factor); then brings the local window
// back once the platform window is gone. Never prevents the close.
shell::CloseVerdict handle_platform_close(Desktop& desktop);

}  // namespace orva::desktop
