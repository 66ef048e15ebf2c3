// How often a platform window may reach beyond its page: hand a URL to the desktop, bring the
// launcher forward, or open a new window. A navigation the user started passes at once; a page
// acting on its own (a timer, a script, a redirect) gets a small allowance per window, and the
// rest is dropped. A new window is allowed once per user action.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orva::core {

using MonotonicTime = std::chrono::steady_clock::time_point;

// Without the user, a window reaches out at most once per this interval.
inline constexpr std::chrono::milliseconds UNPROMPTED_HAND_OFF_INTERVAL{5000};
// Navigations the user started pass, up to this many per window within USER_HAND_OFF_SPAN: a
// single click whose handler sets off a burst of navigations opens only a few of them.
inline constexpr std::size_t USER_HAND_OFFS_PER_SPAN = 3;
inline constexpr std::chrono::milliseconds USER_HAND_OFF_SPAN{1000};

class HandOffGate {
  public:
    // True when the window `label` may reach out at `now`, and then counts it. `user_started`:
    // the navigation follows the user's click or key (as the web engine reports it, which also
    // covers what the page does within about a second of that gesture). A user-started request
    // passes unless USER_HAND_OFFS_PER_SPAN passed for this window within the last
    // USER_HAND_OFF_SPAN; any other passes when none of its kind passed for this window within
    // the last UNPROMPTED_HAND_OFF_INTERVAL. Each window has its own counts; `now` never goes
    // back.
    bool admit(std::string_view label, bool user_started, MonotonicTime now);

    // True when the window `label` may answer a page's request for a new window at `now` (a
    // pop-up, or the URL handed to the desktop), and then counts it. `user_action` numbers the
    // latest click or key press in the window. A user-started request passes when no other
    // user-started request of the same `user_action` passed for this window: one action, one new
    // window, however many the page asks for. Any other request goes by the unprompted allowance
    // of admit, which it shares. `now` never goes back.
    bool admit_new_window(std::string_view label, bool user_started, uint64_t user_action,
                          MonotonicTime now);

  private:
    struct WindowRecord {
        std::optional<MonotonicTime> last_unprompted;
        std::deque<MonotonicTime> user_started;  // within the last USER_HAND_OFF_SPAN
        // The user action that last opened a new window, and when.
        std::optional<uint64_t> new_window_action;
        MonotonicTime new_window_at{};
    };
    WindowRecord& record(std::string_view label, MonotonicTime now);
    // Forgets the windows whose records no longer count at `now`.
    void forget_stale(MonotonicTime now);

    std::map<std::string, WindowRecord, std::less<>> windows_;
};

}  // namespace orva::core
