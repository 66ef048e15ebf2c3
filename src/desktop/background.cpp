/*
 * Runs the start without a window, the login-start item and the close that only hides the platform
 * window. start_in_background sets desktop.background, and each server check result reaches
 * on_background_check. That function either opens the platform window hidden or has schedule_check
 * plan another check after core::recheck_delay for the current attempt. The generation counter
 * voids any delayed check still pending when recheck_in_background or end_background raises it.
 * The login-start callbacks in desktop.login_start are optional and are tested before each call.
 */
#include "desktop/background.h"

#include <algorithm>
#include <utility>

#include "core/background.h"
#include "core/catalogue.h"
#include "core/load_failure.h"
#include "core/server_address.h"
#include "desktop/lifecycle.h"
#include "desktop/page_recovery.h"
#include "desktop/platform_window.h"

namespace orva::desktop {

namespace {

bool login_start_on(const Desktop& desktop) {
    // Without an `on` callback, the start at login counts as off.
    return desktop.login_start.on && desktop.login_start.on();
}

// Checks the active server now; its answer comes back to on_background_check.
void check_in_background(Desktop& desktop);

void schedule_check(Desktop& desktop) {
    BackgroundStart& background = desktop.background;
    const auto delay = core::recheck_delay(background.attempt);
    ++background.attempt;
    // The task keeps the generation current at posting time. If a recheck or the end of the
    // background raises it meanwhile, the task does nothing, so only the newest plan can check.
    desktop.shell.post_to_ui_after(delay, [&desktop, generation = background.generation] {
        if (desktop.background.active && desktop.background.generation == generation)
            check_in_background(desktop);
    });
}

void check_in_background(Desktop& desktop) {
    const auto server = core::active_server_url(core::settings_snapshot(desktop.state).active);
    // With no usable active server there is nothing to probe, but checks keep being scheduled, so
    // a server made active later is picked up.
    if (!server) {
        schedule_check(desktop);
        return;
    }
    // The probe's answer is posted to the UI thread before on_background_check reads the shell and
    // the settings.
    desktop.probe(*server, RECHECK_TIME_LIMIT, [&desktop](const core::Diagnostic& diagnostic) {
        desktop.shell.post_to_ui(
            [&desktop, diagnostic] { on_background_check(desktop, diagnostic); });
    });
}

}  // namespace

bool starts_in_background(const std::vector<std::string>& arguments) {
    // arguments[0] is the program path and is skipped. Any deep link makes this a user opening,
    // even if the background argument is present.
    return arguments.size() > 1 &&
           std::find(arguments.begin() + 1, arguments.end(), core::BACKGROUND_ARGUMENT) !=
               arguments.end() &&
           deep_link_arguments(arguments).empty();
}

void start_in_background(Desktop& desktop) {
    desktop.background = {
        .active = true, .launch_check_taken = false, .attempt = 0, .generation = 0};
    desktop.shell.stay_without_windows(true);
    // A launch check that already ended is taken at once. on_background_launch_check ignores any
    // later report of the same check.
    if (const auto ended = desktop.launch_check->ended())
        on_background_launch_check(desktop, *ended);
}

void on_background_launch_check(Desktop& desktop, const core::Diagnostic& diagnostic) {
    // exchange returns the previous value, so only the first report gets through.
    if (std::exchange(desktop.background.launch_check_taken, true))
        return;
    on_background_check(desktop, diagnostic);
}

void on_background_check(Desktop& desktop, const core::Diagnostic& diagnostic) {
    // Once the user has opened the application, or the platform window exists, the result is
    // dropped and no new check is scheduled.
    if (!desktop.background.active || desktop.shell.exists(PLATFORM_LABEL))
        return;
    const auto server = core::active_server_url(core::settings_snapshot(desktop.state).active);
    const auto home = core::find_menu_page(core::HOME_PAGE_ID);
    // The answer must concern the server that is active now. A check of a server that was replaced
    // meanwhile leads to another check instead of opening a window.
    if (server && home && server->text == diagnostic.url && core::is_healthy(diagnostic) &&
        open_platform_window(desktop, home->path, false)) {
        // The launcher waits hidden behind it, its automatic opening spent, as after a plain
        // start: closing the platform window brings it back.
        if (!desktop.shell.exists(LOCAL_LABEL))
            create_local_window(desktop, false);
        return;
    }
    // An unhealthy or stale answer, or a window that failed to open, leads to another attempt with
    // a later delay.
    schedule_check(desktop);
}

void recheck_in_background(Desktop& desktop) {
    if (!desktop.background.active || desktop.shell.exists(PLATFORM_LABEL))
        return;
    // Raising the generation voids the delayed check still pending, so the immediate check does
    // not end up running twice.
    ++desktop.background.generation;
    check_in_background(desktop);
}

void end_background(Desktop& desktop) {
    if (!desktop.background.active)
        return;
    desktop.background.active = false;
    // Also voids any scheduled check.
    ++desktop.background.generation;
    desktop.shell.stay_without_windows(false);
}

void toggle_login_start(Desktop& desktop) {
    if (!desktop.login_start.on || !desktop.login_start.set)
        return;
    // The new state is the opposite of the state read from the system now, not of the menu's check
    // mark.
    const bool wanted = !desktop.login_start.on();
    if (auto done = desktop.login_start.set(wanted); !done) {
        const std::string_view sentence =
            wanted ? core::MSG_LOGIN_START_ON_FAILED : core::MSG_LOGIN_START_OFF_FAILED;
        show_launcher_notice(desktop.shell, std::string(sentence) + done.error());
    }
    // The check mark is refreshed whether or not the change succeeded, so it always shows the
    // state read back.
    show_login_start(desktop);
}

void show_login_start(Desktop& desktop) {
    if (desktop.hooks.show_login_start)
        desktop.hooks.show_login_start(login_start_on(desktop));
}

bool stay_in_background(Desktop& desktop, bool quitting) {
    if (core::platform_close_action(login_start_on(desktop), desktop.shell.has_status_icon(),
                                    quitting) != core::PlatformCloseAction::Hide) {
        return false;
    }
    // The geometry is stored before hiding, as it would be for a real close.
    store_platform_geometry(desktop);
    // When hiding fails, false lets the window close in the ordinary way.
    if (!desktop.shell.hide(PLATFORM_LABEL))
        return false;
    // The notice is posted only when that callback exists and answers true.
    if (desktop.login_start.first_stay_in_background &&
        desktop.login_start.first_stay_in_background()) {
        desktop.shell.notify(PLATFORM_LABEL, core::APP_TITLE, core::BACKGROUND_NOTICE);
    }
    return true;
}

}  // namespace orva::desktop
