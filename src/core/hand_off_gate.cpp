/*
 * Keeps per-window rate limits in windows_, keyed by label. Each public call goes through record,
 * which first drops the windows whose records no longer count and then finds or creates the
 * window's record, so `now` must never go back. admit uses a sliding list of user-started times
 * and a single last unprompted time. admit_new_window remembers the user action that last opened a
 * window and hands unprompted requests to admit.
 */
#include "core/hand_off_gate.h"

#include <iterator>

namespace orva::core {

namespace {

// How long the action that opened a new window is remembered: longer than the engine lets a
// page's timers act on behalf of the click or key that scheduled them.
constexpr std::chrono::milliseconds NEW_WINDOW_ACTION_MEMORY = UNPROMPTED_HAND_OFF_INTERVAL;

}  // namespace

HandOffGate::WindowRecord& HandOffGate::record(std::string_view label, MonotonicTime now) {
    // Pruning first keeps the map from growing with idle labels; a pruned window behaves exactly
    // like a new one.
    forget_stale(now);
    auto found = windows_.find(label);
    if (found == windows_.end()) {
        found = windows_.emplace(std::string(label), WindowRecord{}).first;
    }
    return found->second;
}

bool HandOffGate::admit_new_window(std::string_view label, bool user_started, uint64_t user_action,
                                   MonotonicTime now) {
    if (!user_started) {
        // This shares last_unprompted with admit, so an unprompted navigation and an unprompted
        // pop-up within 5 s block each other.
        return admit(label, false, now);
    }
    WindowRecord& window = record(label, now);
    // The same action number is refused however much time passed; any new number passes at once.
    // new_window_at only serves pruning.
    if (window.new_window_action == user_action) {
        return false;
    }
    window.new_window_action = user_action;
    window.new_window_at = now;
    return true;
}

bool HandOffGate::admit(std::string_view label, bool user_started, MonotonicTime now) {
    WindowRecord& window = record(label, now);
    if (user_started) {
        // Times are appended in order, so expired ones are all at the front. Example: passes at 0,
        // 200 and 400 ms; at 900 ms it is refused with three held; at 1000 ms the one at 0 leaves
        // and it passes.
        while (!window.user_started.empty() &&
               now - window.user_started.front() >= USER_HAND_OFF_SPAN) {
            window.user_started.pop_front();
        }
        if (window.user_started.size() >= USER_HAND_OFFS_PER_SPAN) {
            return false;
        }
        window.user_started.push_back(now);
        return true;
    }
    if (window.last_unprompted && now - *window.last_unprompted < UNPROMPTED_HAND_OFF_INTERVAL) {
        return false;
    }
    window.last_unprompted = now;
    return true;
}

void HandOffGate::forget_stale(MonotonicTime now) {
    for (auto it = windows_.begin(); it != windows_.end();) {
        const WindowRecord& window = it->second;
        const bool unprompted_counts =
            window.last_unprompted && now - *window.last_unprompted < UNPROMPTED_HAND_OFF_INTERVAL;
        const bool user_counts =
            !window.user_started.empty() && now - window.user_started.back() < USER_HAND_OFF_SPAN;
        // A record stays while any of its three memories is within its span; otherwise it is
        // erased.
        const bool action_counts =
            window.new_window_action && now - window.new_window_at < NEW_WINDOW_ACTION_MEMORY;
        // erase returns the following iterator, which keeps the loop valid.
        it = unprompted_counts || user_counts || action_counts ? std::next(it) : windows_.erase(it);
    }
}

}  // namespace orva::core
