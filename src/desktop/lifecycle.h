// Start-up of the desktop shell and the ways the outside world reaches a running application:
// second launches and deep links. Also the local window's own navigation and close policies.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/diagnostic.h"
#include "core/settings.h"
#include "desktop/desktop.h"
#include "desktop/launch_check.h"
#include "desktop/platform_window.h"
#include "shell/shell.h"

namespace orva::desktop {

inline constexpr double LOCAL_WIDTH = 980;
inline constexpr double LOCAL_HEIGHT = 680;
inline constexpr double LOCAL_MIN_WIDTH = 420;
inline constexpr double LOCAL_MIN_HEIGHT = 560;

// How long a start whose platform opens by itself waits for the launch check before it shows the
// launcher, and how long after the platform page has loaded the hidden launcher is created.
inline constexpr std::chrono::milliseconds LAUNCHER_WAIT{700};
inline constexpr std::chrono::milliseconds LAUNCHER_AFTER_PLATFORM_PAGE{400};
// The latest the launcher is created after the platform window, however long its page loads.
inline constexpr std::chrono::milliseconds LAUNCHER_LATEST{10000};

// The sentence printed, followed by the error, when the application cannot start.
inline constexpr std::string_view MSG_START_FAILED =
    "Erreur pendant l’exécution de l’application ORVA dédiée";

// The local window: label "settings", the launcher page, 980 × 680, at least 420 × 560.
shell::WindowSpec local_window_spec();

// Starts the launch check: the check of the active server of `settings` (when there is one)
// through `probe`, recorded in `check`, whose result the launcher page's first check_active
// takes. `ended` receives the result on the probe's thread once `check` holds it. The
// application starts it as early as it can, before its web engine is set up.
void begin_launch_check(LaunchCheck& check, const core::Settings& settings, const Prober& probe,
                        LaunchCheck::Clock clock,
                        std::function<void(const core::Diagnostic&)> ended);

// The launch check ended (user-interface thread). The launcher opens the platform by itself
// (auto_open) once its check of the active server says healthy: when the launch check says so
// before the launcher page has made its first call, the platform window opens on its start page
// at once, as the page would have opened it; the page, once it runs, finds it open, and its
// first check still takes this result. From the page's first call on, the page alone decides
// (the user may have cancelled the automatic opening there). A start that waited for this
// check before creating the launcher creates it now, shown, when the platform did not open.
void on_launch_check_ended(Desktop& desktop, const core::Diagnostic& diagnostic);

// The platform window's page has loaded (or failed to): a launcher put off at start is created,
// hidden behind it, a moment later.
void on_platform_page_loaded(Desktop& desktop);

// The set-up that follows the loading of the settings: begins the launch check unless the
// application already has, opens the local window on the launcher page, then handles the deep
// links among the launch `arguments` (program path first). When the platform opens by itself
// (no deep link, auto_open, an active server), the launcher's window is put off: after the
// platform page has loaded when the launch check has already opened it, else until the check
// ends or LAUNCHER_WAIT has passed, with no window meanwhile. Started in the background, it
// opens no window (start_in_background). Fails with the shell's error text
// when the local window cannot be created; the caller then stops with MSG_START_FAILED.
[[nodiscard]] base::Result<void, std::string> start_desktop(
    Desktop& desktop, const std::vector<std::string>& arguments);

// The arguments that begin with "orva-agenda://", in their order.
std::vector<std::string> deep_link_arguments(const std::vector<std::string>& arguments);

// A later launch handed over `arguments`: without deep links, the application comes forward
// (bring_application_forward); otherwise each deep link is followed in order. A start at login
// (the background argument) changes nothing in a running application.
void handle_second_launch(Desktop& desktop, const std::vector<std::string>& arguments);

// The user opens the application: the platform window comes forward, or else the launcher
// (created as at a plain start when the application runs without one); a background start ends.
void bring_application_forward(Desktop& desktop);

// Follows one deep link: opens the platform window on its path, or brings the launcher forward
// when the link is refused or the platform window cannot open. A background start ends.
void handle_deep_link(Desktop& desktop, std::string_view link);

shell::NavigationVerdict handle_local_navigation(Desktop& desktop,
                                                 const shell::NavigationRequest& request);

// Close request of the local window: while the platform window or a pop-up exists the local
// window is only hidden; otherwise it closes (and the application ends with its last window).
shell::CloseVerdict handle_local_close(shell::Shell& shell);

}  // namespace orva::desktop
