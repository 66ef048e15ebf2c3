/*
 * Watches platform windows that show the load-failure page until their server answers again.
 * on_load_failed records a watch for each window label, stamped with a fresh generation number.
 * schedule posts a check after core::recheck_delay for the watch's attempt count. check probes the
 * server, and answered either navigates back to the failed address or schedules the next attempt.
 * Each posted task carries its generation, and current drops it when the watch changed, the window
 * closed or it no longer shows the failure page.
 */
#include "desktop/page_recovery.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/load_failure.h"
#include "core/page_accidents.h"

namespace orva::desktop {
namespace {

// The canonical address of the server that serves `url_text`.
std::optional<core::CanonicalUrl> server_of(std::string_view url_text) {
    const auto url = url::parse_url(url_text);
    if (!url) {
        return std::nullopt;
    }
    auto server = core::normalize_server_address(url->origin().serialize());
    if (!server) {
        return std::nullopt;
    }
    return std::move(*server);
}

}  // namespace

bool PageRecovery::on_load_failed(const shell::LoadFailure& failure) {
    // Local windows keep the engine's own handling of a failed load.
    if (failure.kind != shell::ViewKind::Platform) {
        return false;
    }
    const auto reason = core::load_failure_reason(failure.reason);
    // Failures with no reason to report, such as a cancelled load, are left to the engine.
    if (!reason) {
        return false;
    }
    auto server = server_of(failure.url);
    const auto page = core::load_failure_page(desktop_.load_failure_page, failure.url, *reason);
    // No watch starts unless the server, the page and the shell's display all succeed.
    if (!server || !page ||
        !desktop_.shell.show_substitute_page(failure.label, *page, failure.url)) {
        return false;
    }
    // A new failure of the same window starts the schedule afresh.
    const std::uint64_t generation = ++generations_;
    // This replaces any older watch of the label and resets attempt to 0; the old watch's pending
    // check then fails the generation test in current.
    watches_.insert_or_assign(failure.label, Watch{failure.url, std::move(*server), generation, 0});
    trace("failure page shown, watch started", failure.label, generation);
    schedule(failure.label, generation);
    return true;
}

void PageRecovery::retry_now() {
    const core::MonotonicTime now = monotonic_now(desktop_);
    // The checks run after the loop because check can erase watches through current, which would
    // break this iteration over watches_.
    std::vector<std::pair<std::string, std::uint64_t>> due;
    for (auto& [label, watch] : watches_) {
        const auto last = network_retries_.find(label);
        if (!core::may_retry_on_network_back(
                last != network_retries_.end() ? std::optional(last->second) : std::nullopt, now)) {
            continue;
        }
        // The time is recorded before the check, so another network return within the span skips
        // this window.
        network_retries_.insert_or_assign(label, now);
        // The slot already scheduled no longer counts: the schedule goes on after this check.
        watch.generation = ++generations_;
        trace("network back, check at once", label, watch.generation);
        due.emplace_back(label, watch.generation);
    }
    for (const auto& [label, generation] : due) {
        check(label, generation);
    }
}

void PageRecovery::schedule(const std::string& label, std::uint64_t generation) {
    const auto watch = watches_.find(label);
    if (watch == watches_.end()) {
        return;
    }
    // attempt counts the failed answers since the watch began; it is 0 for the first check.
    const std::chrono::seconds delay = core::recheck_delay(watch->second.attempt);
    trace("check in " + std::to_string(delay.count()) + " s", label, generation);
    desktop_.shell.post_to_ui_after(delay, [this, label, generation] { check(label, generation); });
}

void PageRecovery::check(const std::string& label, std::uint64_t generation) {
    trace("check due", label, generation);
    const Watch* watch = current(label, generation);
    // Without a prober the watch stays, but no further check is ever scheduled for it.
    if (watch == nullptr || !desktop_.probe) {
        return;
    }
    trace("check asked of " + watch->server.text, label, generation);
    shell::Shell& shell = desktop_.shell;
    // The answer may come on the probe's thread, so it is posted to the user-interface thread
    // before anything touches watches_.
    desktop_.probe(
        watch->server, RECHECK_TIME_LIMIT,
        [this, &shell, label, generation](core::Diagnostic diagnostic) {
            shell.post_to_ui([this, label, generation, diagnostic = std::move(diagnostic)] {
                answered(label, generation, diagnostic);
            });
        });
}

void PageRecovery::answered(const std::string& label, std::uint64_t generation,
                            const core::Diagnostic& diagnostic) {
    trace(std::string("answer: web_ok=") + (diagnostic.web_ok ? "true" : "false") + " (" +
              diagnostic.message + ")",
          label, generation);
    // The watch is checked again because it may have been replaced, or its window closed, while
    // the probe ran.
    Watch* watch = current(label, generation);
    if (watch == nullptr) {
        return;
    }
    // The web answers: its pages load again, whatever the state of its data service.
    if (diagnostic.web_ok) {
        // The address is moved out before erase, which destroys the Watch that holds it.
        const std::string url = std::move(watch->url);
        watches_.erase(label);
        trace("navigate to " + url, label, generation);
        (void)desktop_.shell.navigate(label, url);
        return;
    }
    // The web did not answer: the same generation goes on to the next attempt's delay.
    ++watch->attempt;
    schedule(label, generation);
}

PageRecovery::Watch* PageRecovery::current(const std::string& label, std::uint64_t generation) {
    const auto found = watches_.find(label);
    if (found == watches_.end()) {
        trace("dropped: no watch", label, generation);
        return nullptr;
    }
    // A newer failure or a network retry has stamped a later generation, so this task is stale.
    if (found->second.generation != generation) {
        trace("dropped: the watch is now #" + std::to_string(found->second.generation), label,
              generation);
        return nullptr;
    }
    if (!desktop_.shell.exists(label)) {
        trace("dropped, watch ended: the window is gone", label, generation);
        watches_.erase(found);
        return nullptr;
    }
    // An unknown answer from the shell counts as no longer showing the failure page.
    if (!desktop_.shell.shows_substitute_page(label).value_or(false)) {
        trace("dropped, watch ended: the window no longer shows the failure page", label,
              generation);
        watches_.erase(found);
        return nullptr;
    }
    return &found->second;
}

void PageRecovery::trace(std::string_view what, const std::string& label,
                         std::uint64_t generation) const {
    if (desktop_.trace) {
        // Example: generation 3 on label "platform" writes "page-recovery: #3 check due
        // [platform]".
        desktop_.trace("page-recovery: #" + std::to_string(generation) + " " + std::string(what) +
                       " [" + label + "]");
    }
}

}  // namespace orva::desktop
