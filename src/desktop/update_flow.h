// The application's side of updates: checks (the automatic one after start-up and the menu's),
// the banner drawn in the page the user is looking at, the pending update, its installation and
// the restart into the new version.
#pragma once

#include <optional>
#include <string>

#include "core/update_offer.h"
#include "desktop/desktop.h"

namespace orva::desktop {

// Points the desktop's update hooks (menu item "update", install route) at the functions below.
void attach_update_flow(Desktop& desktop);

// The window a banner goes to: the first window, in creation order, that reports itself focused;
// else the first that reports itself visible; windows whose state cannot be read are skipped.
// Nothing when no window qualifies.
std::optional<std::string> banner_window(const shell::Shell& shell);

// Draws `banner` in the page of banner_window's choice; nothing happens when there is none or
// the script fails. User-interface thread.
void show_update_banner(Desktop& desktop, const core::UpdateBanner& banner);

// Starts a check through desktop.updates and returns at once. The service comes from the
// built-in public server, else from the active server (core::update_endpoint). An offered update
// replaces the pending one and its banner is always shown; the other outcomes only when
// `interactive` (the menu) is set. When desktop.update_mode is Managed, an offer shows the
// managed banner and nothing waits to be installed; when it is Off, nothing is asked and the
// menu's check says that the organisation manages updates. Callable from any thread: banners are
// drawn on the user-interface thread.
void start_update_check(Desktop& desktop, bool interactive);

// When core::decide_install_request says Start (`user_started`: the navigation to the install
// route followed the user's click or key), takes the pending update out, shows the installing
// banner, installs it through desktop.updates and then restarts through the shell into the new
// bundle's program; a failure shows the failure banner and leaves the slot empty. Any other
// verdict does nothing at all. User-interface thread.
void install_pending_update(Desktop& desktop, bool user_started);

}  // namespace orva::desktop
