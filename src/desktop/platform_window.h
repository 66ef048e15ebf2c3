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

inline constexpr double PLATFORM_MIN_WIDTH = 860;
inline constexpr double PLATFORM_MIN_HEIGHT = 640;

inline constexpr std::string_view MSG_INVALID_PAGE = "Page invalide.";
inline constexpr std::string_view MSG_OTHER_SERVER_OPEN =
    "La plateforme d’un autre serveur est ouverte. Fermez-la après avoir enregistré votre "
    "travail, puis réessayez.";

// Opens the platform window on `path` of the active server, or, when it is already open on the
// same origin, navigates it there and brings it forward. With `show` false (a start in the
// background), a new window is created hidden, and an open window is left as it is. Creating the
// window adds the query pair orva_app=agenda, records `last_opened`, and hides the local window.
// Fails with MSG_NO_SERVER or the address sentence (no usable active server), MSG_INVALID_PAGE
// (also when the path, dot segments resolved, is not a platform path or is a reserved route), the
// other-server sentence (the open window was created on another origin: what it shows now does
// not count), or the shell's own error text.
[[nodiscard]] base::Result<void, std::string> open_platform_window(Desktop& desktop,
                                                                   std::string_view path,
                                                                   bool show = true);

// When the launcher is to open the active server's platform window by itself (auto_open), has
// the shell build that window's web view ahead, while the launcher page loads and checks the
// server: nothing is loaded from the server until the page opens the window.
void prepare_platform_window(Desktop& desktop);

// Un-minimises, shows and focuses the window `label`; failures are ignored.
void bring_forward(shell::Shell& shell, std::string_view label);

// Un-minimises, shows and focuses the local window, then asks its page to open the server drawer
// (`open_drawer`) or to refresh itself. Without a local window (the start put it off, or ran in
// the background), the launcher is created and shown: its page starts as at a plain start.
// Failures are ignored.
void show_local_window(Desktop& desktop, bool open_drawer);

// Creates the local window on the launcher page, shown or hidden; the start no longer waits to
// create it. Failures are ignored: the application then runs without its launcher.
void create_local_window(Desktop& desktop, bool visible);

// Brings the local window forward as show_local_window does, then has its page show `notice` in
// its notice area once it has refreshed itself.
void show_launcher_notice(shell::Shell& shell, std::string_view notice);

// Hands the serialised URL to the desktop when desktop_url allows it; otherwise does nothing.
void open_externally(shell::Shell& shell, std::string_view url_text);

// Decides a platform navigation and carries out its action. Handing a URL to the desktop and
// bringing the launcher forward go through the window's hand-off gate (core::HandOffGate): a
// navigation the page started on its own, beyond the window's allowance, is dropped silently.
shell::NavigationVerdict handle_platform_navigation(Desktop& desktop,
                                                    const shell::NavigationRequest& request);

// The platform window is going: stores whether it is maximized and, when it is not, its logical
// inner size (physical size divided by the scale factor).
void store_platform_geometry(Desktop& desktop);

// The platform window's page agreed to close: stores the window's geometry, then brings the
// local window back once the platform window is gone. Never prevents the close.
shell::CloseVerdict handle_platform_close(Desktop& desktop);

}  // namespace orva::desktop
