// The application as an all-day companion: the start at login, the start without a window
// (--background), and the platform window that closing hides while the application stays.
#pragma once

#include <string_view>
#include <vector>

#include "core/diagnostic.h"
#include "desktop/desktop.h"

namespace orva::desktop {

// Whether the launch `arguments` (program path first) ask for a start without a window: the
// background argument, and no deep link (a link is a user opening the application).
bool starts_in_background(const std::vector<std::string>& arguments);

// A start without a window: the application stays running with none, and waits for the launch
// check (already begun) to say whether the platform page can load.
void start_in_background(Desktop& desktop);

// The launch check ended while the application runs in the background: its result is taken
// once (on_background_check), however many times it is reported.
void on_background_launch_check(Desktop& desktop, const core::Diagnostic& diagnostic);

// A check of the active server ended while the application runs in the background without its
// platform window: a healthy server opens the platform window hidden (the launcher's window
// hidden behind it, as after a start that opened the platform by itself); otherwise the server
// is checked again on the failure page's schedule. Nothing once the user has opened the
// application.
void on_background_check(Desktop& desktop, const core::Diagnostic& diagnostic);

// The network came back: a background start still waiting for its server checks it now.
void recheck_in_background(Desktop& desktop);

// The user opened the application (a launch, a deep link, the status icon, a notification):
// the background start ends, and with it the permission to run without a window. Call it once
// a window is shown.
void end_background(Desktop& desktop);

// The "Lancer à l'ouverture de session" item: turns the start at login on or off; a failure is
// told in the launcher's notice area and changes nothing. The menu's check mark then shows what
// is true.
void toggle_login_start(Desktop& desktop);

// The check mark of the login-start item shows whether the start at login is on.
void show_login_start(Desktop& desktop);

// The platform window's page agreed to close: when the application is to stay in the background
// (core::platform_close_action), the window's geometry is stored, the window hidden with its page
// running, and the first time ever a notification says so; true then. False: the window is to
// close as always.
bool stay_in_background(Desktop& desktop, bool quitting);

}  // namespace orva::desktop
