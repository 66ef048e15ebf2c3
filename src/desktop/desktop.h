// What the desktop behaviour needs from the outside: the shell, the shared state, the clock, the
// probe, the update client and the attachment points of the update and zoom features. Built once
// in `main` and passed by reference to every operation of the desktop shell.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_state.h"
#include "core/attention.h"
#include "core/catalogue.h"
#include "core/diagnostic.h"
#include "core/hand_off_gate.h"
#include "core/identity.h"
#include "core/page_accidents.h"
#include "core/server_address.h"
#include "core/update_policy.h"
#include "desktop/launch_check.h"
#include "desktop/update_service.h"
#include "shell/shell.h"

namespace orva::desktop {

// Window labels.
inline constexpr std::string_view LOCAL_LABEL = "settings";
inline constexpr std::string_view PLATFORM_LABEL = "main";
// Pop-up windows: the prefix followed by their number, from 1 ("popup-1").
inline constexpr std::string_view POPUP_LABEL_PREFIX = "popup-";

// Seconds since the Unix epoch (may read before the epoch: callers clamp to 0).
using WallClock = std::function<int64_t()>;
// A clock that never goes back, for spacing what pages may do.
using MonotonicClock = std::function<core::MonotonicTime()>;
// Probes a canonical server address with a time limit and calls `done` once with the result, on
// any thread. Never fails: every outcome is a Diagnostic.
using Prober = std::function<void(const core::CanonicalUrl& server, std::chrono::seconds limit,
                                  std::function<void(core::Diagnostic)> done)>;

// Features that attach to the desktop shell from elsewhere. Each may be left empty: the menu item
// or route that would start it then does nothing.
struct DesktopHooks {
    // Installs the pending update (the install route of platform pages and of the local page);
    // `user_started`: the navigation followed the user's click or key.
    std::function<void(bool user_started)> start_update_install;
    // Checks for an update; `interactive` is true when the user asked from the menu.
    std::function<void(bool interactive)> start_update_check;
    // Changes the platform pages' zoom by `step`, or back to 1.0 without a step.
    std::function<void(std::optional<double> step)> apply_zoom;
    // Shows whether the start at login is on, as the check mark of its menu item.
    std::function<void(bool on)> show_login_start;
};

// The start at login (an autostart entry of the desktop), as the desktop behaviour uses it. Left
// empty: it reads as off, and its menu item does nothing.
struct LoginStart {
    // Whether it is on now (the entry is there).
    std::function<bool()> on;
    // Turns it on or off; a failure's reason in French.
    std::function<base::Result<void, std::string>(bool on)> set;
    // True the first time ever that closing the platform window leaves the application running
    // in the background; records that it happened.
    std::function<bool()> first_stay_in_background;
};

// The launcher's window at start. It is created at once, unless the platform opens by itself:
// then its page would only compete with the platform page for the machine, so it is created
// hidden once the platform page has loaded (or shown at once when the platform does not open).
enum class LauncherStart {
    Created,              // the local window exists, or the start did not put it off
    AwaitingCheck,        // no window yet: the launch check decides
    AwaitingPlatformPage  // the platform window opened first: the launcher follows its page
};

// A start without a window (the start at login): the application checks its server and runs the
// platform page in a hidden window, until the user opens it in any way.
struct BackgroundStart {
    bool active = false;
    // The launch check's result has been taken (it may come twice: at start and posted).
    bool launch_check_taken = false;
    // The checks of a server that did not answer, as the failure page's schedule counts them.
    unsigned attempt = 0;
    // Bumped when a check is started out of turn: a check scheduled before is dropped.
    uint64_t generation = 0;
};

struct Desktop {
    shell::Shell& shell;
    core::AppState& state;
    WallClock now;
    Prober probe;
    // The connection-link script asset, appended to every platform page's initialisation script.
    std::string toolbar_script;
    // The built-in public server address of this build (the build setting by default).
    std::string open_server = std::string(core::OPEN_SERVER);
    DesktopHooks hooks;
    // The unread count and call flag read from page titles, shared by every platform window.
    std::shared_ptr<core::Attention> attention = std::make_shared<core::Attention>();
    // The steady clock of the system when left empty.
    MonotonicClock monotonic = {};
    // What each platform window has handed to the desktop or to the launcher lately.
    core::HandOffGate hand_offs = {};
    // The notifications each platform window's title changes posted lately.
    core::NotificationPacing notification_pacing = {};
    // The page shown in place of a platform page that could not load: a template holding
    // core::PAGE_DATA_MARKER. Empty: the engine shows its own error page.
    std::string load_failure_page;
    // Who installs updates of this installation: the application, or the system (a package, an
    // administrator's policy), or nobody looks for them.
    core::UpdateMode update_mode = core::UpdateMode::SelfUpdate;
    // The update client as the update flow uses it; none: checks and installations do nothing.
    std::shared_ptr<UpdateService> updates = {};
    // The banner script asset: a function expression of the banner payload.
    std::string update_banner_script = {};
    // The update found by the last check that found one, until the user installs it.
    std::shared_ptr<PendingUpdate> pending_update = std::make_shared<PendingUpdate>();
    // An installation runs (from the user's click to its outcome). User-interface thread only.
    bool update_installing = false;
    // The active server's check started at launch, taken by the launcher page's first check.
    std::shared_ptr<LaunchCheck> launch_check = std::make_shared<LaunchCheck>();
    LoginStart login_start = {};
    BackgroundStart background = {};
    LauncherStart launcher_start = LauncherStart::Created;
    // Test builds: receives a line for each decision of the failed pages' recovery, which the
    // end-to-end runs read on standard error. Empty otherwise.
    std::function<void(std::string_view line)> trace = {};
};

// The wall clock in whole seconds since the Unix epoch, 0 when it reads before the epoch.
uint64_t now_seconds(const Desktop& desktop);

// The monotonic clock's reading.
core::MonotonicTime monotonic_now(const Desktop& desktop);

// Changes the stored profile of the server whose canonical URL is `url` and saves the settings;
// nothing is saved when no profile has that URL. Records of checks and openings go through it:
// losing one is harmless, so the caller does not learn whether it was saved.
void record_in_profile(Desktop& desktop, std::string_view url,
                       const std::function<void(core::ServerProfile&)>& change);

}  // namespace orva::desktop
