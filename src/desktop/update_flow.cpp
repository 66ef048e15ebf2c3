/*
 * Runs update checks and installs for the desktop. attach_update_flow points the hooks here.
 * start_update_check asks desktop.updates, and finish_check, run on whatever thread answers, turns
 * the result into a banner posted to the user-interface thread, or stores a self-update offer in
 * the pending slot. install_pending_update empties that slot and sets update_installing.
 * finish_install, posted back to the user-interface thread, clears the flag and then restarts or
 * shows the failure banner.
 */
#include "desktop/update_flow.h"

#include <utility>
#include <vector>

#include "core/app_state.h"

namespace orva::desktop {
namespace {

// Hands `banner` to the user-interface thread, where it is drawn.
void post_banner(Desktop& desktop, std::optional<core::UpdateBanner> banner) {
    // An empty banner means this outcome is not to be drawn, so nothing is posted.
    if (!banner) {
        return;
    }
    // The task runs after this call returns, so it captures the Desktop by pointer and the banner
    // by move; the Desktop must still exist when the task runs.
    Desktop* target = &desktop;
    desktop.shell.post_to_ui(
        [target, shown = std::move(*banner)] { show_update_banner(*target, shown); });
}

void finish_check(Desktop& desktop, bool interactive, CheckResult result) {
    if (!result) {
        const core::CheckOutcome outcome = result.error().kind == CheckFailure::NotStarted
                                               ? core::CheckOutcome::NotStarted
                                               : core::CheckOutcome::ServiceError;
        post_banner(desktop, core::check_banner(outcome, interactive, result.error().text));
        return;
    }
    // A successful check holding an empty optional means nothing newer exists.
    if (!*result) {
        post_banner(desktop, core::check_banner(core::CheckOutcome::UpToDate, interactive));
        return;
    }
    // The offer is copied out before the result is moved into the slot, so the Available banner
    // below can still use it.
    const core::UpdateOffer offer = (*result)->offer;
    // Outside SelfUpdate mode the offer only informs the user; the slot stays as it was.
    if (desktop.update_mode != core::UpdateMode::SelfUpdate) {
        post_banner(desktop, core::managed_offer_banner(offer));
        return;
    }
    desktop.pending_update->replace(std::move(**result));
    post_banner(desktop, core::check_banner(core::CheckOutcome::Available, interactive, {}, offer));
}

void finish_install(Desktop& desktop, const InstallResult& result) {
    // Cleared first on every path, so a later install request is not blocked after a failure.
    desktop.update_installing = false;
    if (result) {
        // On success the shell restarts into the returned program path. A restart error falls
        // through to the failure banner.
        auto restarted = desktop.shell.restart(*result);
        if (restarted) {
            return;
        }
        show_update_banner(desktop, core::install_failed_banner(restarted.error()));
        return;
    }
    show_update_banner(desktop, core::install_failed_banner(result.error()));
}

}  // namespace

void attach_update_flow(Desktop& desktop) {
    Desktop* target = &desktop;
    desktop.hooks.start_update_check = [target](bool interactive) {
        start_update_check(*target, interactive);
    };
    desktop.hooks.start_update_install = [target](bool user_started) {
        install_pending_update(*target, user_started);
    };
}

std::optional<std::string> banner_window(const shell::Shell& shell) {
    // Labels are read once, so both passes walk the same list; a focused window wins over a merely
    // visible one.
    const std::vector<std::string> labels = shell.labels();
    for (const std::string& label : labels) {
        if (const auto focused = shell.is_focused(label); focused && *focused) {
            return label;
        }
    }
    for (const std::string& label : labels) {
        if (const auto visible = shell.is_visible(label); visible && *visible) {
            return label;
        }
    }
    return std::nullopt;
}

void show_update_banner(Desktop& desktop, const core::UpdateBanner& banner) {
    // Without the banner script asset, no banner can be drawn.
    if (desktop.update_banner_script.empty()) {
        return;
    }
    if (const auto label = banner_window(desktop.shell)) {
        (void)desktop.shell.evaluate_script(
            *label, core::banner_script(desktop.update_banner_script, banner));
    }
}

void start_update_check(Desktop& desktop, bool interactive) {
    if (!desktop.updates) {
        return;
    }
    if (desktop.update_mode == core::UpdateMode::Off) {
        if (interactive) {
            post_banner(desktop, core::updates_off_banner());
        }
        return;
    }
    const auto endpoint =
        core::update_endpoint(desktop.open_server, core::settings_snapshot(desktop.state).active);
    if (!endpoint) {
        post_banner(desktop, core::check_banner(core::CheckOutcome::NoService, interactive));
        return;
    }
    Desktop* target = &desktop;
    desktop.updates->check(*endpoint, [target, interactive](CheckResult result) {
        finish_check(*target, interactive, std::move(result));
    });
}

void install_pending_update(Desktop& desktop, bool user_started) {
    const bool self_update = desktop.update_mode == core::UpdateMode::SelfUpdate;
    if (!desktop.updates || core::decide_install_request(
                                user_started, self_update, desktop.pending_update->has_update(),
                                desktop.update_installing) != core::InstallRequestVerdict::Start) {
        return;
    }
    // The lock is held per call, so the slot may have been emptied between has_update and take; an
    // empty take aborts.
    std::optional<OfferedUpdate> taken = desktop.pending_update->take();
    if (!taken) {
        return;
    }
    // Set before installing starts, so a request arriving during the install passes true to
    // decide_install_request.
    desktop.update_installing = true;
    show_update_banner(desktop, core::installing_banner());
    Desktop* target = &desktop;
    desktop.updates->install(*taken, [target](InstallResult result) {
        // `done` may run on any thread, so finish_install, which touches the shell and the flag,
        // is posted to the user-interface thread.
        target->shell.post_to_ui(
            [target, outcome = std::move(result)] { finish_install(*target, outcome); });
    });
}

}  // namespace orva::desktop
