/*
 * Recovers windows whose page stopped. When a web process ends, core::after_process_end chooses
 * between reloading and the stopped page, using the time each non-local window last reloaded by
 * itself. When the network returns, PageRecovery retries and the launcher page gets an event.
 * reload_target chooses the window for the reload command.
 */
#include "desktop/page_accidents.h"

#include "core/load_failure.h"
#include "core/page_accidents.h"
#include "desktop/popups.h"

namespace orva::desktop {

void PageAccidents::on_web_process_ended(std::string_view label, shell::ViewKind kind) {
    shell::Shell& shell = desktop_.shell;
    // The window may have closed since its process ended, so there is nothing to recover.
    if (!shell.exists(label)) {
        return;
    }
    const bool local = kind == shell::ViewKind::Local;
    const core::MonotonicTime now = monotonic_now(desktop_);
    const auto last = automatic_reloads_.find(label);
    const auto verdict = core::after_process_end(
        local, last != automatic_reloads_.end() ? std::optional(last->second) : std::nullopt, now);
    if (verdict == core::ProcessEndVerdict::Reload) {
        // The local window records no reload time, so the verdict never sees a last reload for it.
        if (!local) {
            automatic_reloads_.insert_or_assign(std::string(label), now);
        }
        (void)shell.reload(label);
        return;
    }
    const auto url = shell.current_url(label);
    // Without a current URL there is no stopped page, and the window is simply reloaded.
    const auto page = url ? core::stopped_page(desktop_.load_failure_page, *url) : std::nullopt;
    // Without its page the window can only try again.
    if (!page || !shell.show_substitute_page(label, *page, *url)) {
        (void)shell.reload(label);
    }
}

void PageAccidents::on_network_back() {
    recovery_.retry_now();
    if (desktop_.shell.exists(LOCAL_LABEL)) {
        (void)desktop_.shell.evaluate_script(LOCAL_LABEL, NETWORK_BACK_SCRIPT);
    }
}

std::optional<std::string> reload_target(const shell::Shell& shell) {
    // The first focused platform or pop-up window, in the order of the shell's labels, is chosen.
    for (const std::string& label : shell.labels()) {
        if ((label == PLATFORM_LABEL || is_popup_label(label)) &&
            shell.is_focused(label).value_or(false)) {
            return label;
        }
    }
    if (shell.exists(PLATFORM_LABEL)) {
        return std::string(PLATFORM_LABEL);
    }
    return std::nullopt;
}

}  // namespace orva::desktop
