#include "core/hand_off_gate.h"

#include <iterator>

namespace orva::core {

bool HandOffGate::admit(std::string_view label, bool user_started, MonotonicTime now) {
    forget_stale(now);
    auto found = windows_.find(label);
    if (found == windows_.end()) {
        found = windows_.emplace(std::string(label), WindowRecord{}).first;
    }
    WindowRecord& window = found->second;
    if (user_started) {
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
        it = unprompted_counts || user_counts ? std::next(it) : windows_.erase(it);
    }
}

}  // namespace orva::core
