// What happens to a page that stops: its web process ended (a crash, the memory killer, a
// process ended on purpose) or it no longer answers; when a page that could not load tries again
// because the network came back; and how often a page may open the print dialog or have its
// title changes announced.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/hand_off_gate.h"

namespace orva::core {

// ---- A web process that ended ----

// A window loads its page again by itself at most once within this span.
inline constexpr std::chrono::seconds AUTOMATIC_RELOAD_SPAN{60};

enum class ProcessEndVerdict {
    Reload,           // load the window's address again
    ShowStoppedPage,  // show the "La page s'est arrêtée." page with its "Recharger" button
};

// The web process of a window ended at `now`. The launcher's own page (`local`) always loads
// again; a platform window or pop-up loads again unless it already did so by itself within the
// last AUTOMATIC_RELOAD_SPAN (`last_automatic_reload`).
ProcessEndVerdict after_process_end(bool local, std::optional<MonotonicTime> last_automatic_reload,
                                    MonotonicTime now);

// ---- A page that no longer answers ----

// The first question comes once the page has not answered for this long.
inline constexpr std::chrono::seconds UNRESPONSIVE_FIRST_QUESTION{5};
// After "Attendre", the question comes back after this long if the page still does not answer.
inline constexpr std::chrono::seconds UNRESPONSIVE_QUESTION_AGAIN{10};

// The question "La page ne répond pas." of one window: when to ask it, at most one at a time.
class UnresponsivePage {
  public:
    // The page stopped answering at `now` (a second report while it still does not answer
    // changes nothing).
    void stopped_answering(MonotonicTime now);
    // The page answers again: no question is due. True when a question was shown (it closes).
    bool answers_again();
    // True when the question should be shown at `now`; it then counts as shown.
    bool ask_now(MonotonicTime now);
    // The user chose "Attendre" at `now`: the question is closed and comes back later.
    void wait(MonotonicTime now);
    // The user chose "Recharger": the process ends and the page loads again; nothing is due.
    void reload();
    // When the question is next due, if the page still does not answer and none is shown.
    std::optional<MonotonicTime> due() const;
    bool question_shown() const { return shown_; }

  private:
    std::optional<MonotonicTime> due_;
    bool shown_ = false;
};

// ---- Network back ----

// A page that could not load retries at once when the network comes back, at most once in this
// span per window: a burst of network events makes one retry.
inline constexpr std::chrono::seconds NETWORK_BACK_RETRY_SPAN{5};

// True when a window that last retried at `last_retry` (nothing: never) because the network came
// back may do so again at `now`.
bool may_retry_on_network_back(std::optional<MonotonicTime> last_retry, MonotonicTime now);

// ---- Print dialogs a page opens ----

// Without a click or a key in the page, a page opens the print dialog at most once in this span.
inline constexpr std::chrono::seconds UNPROMPTED_PRINT_INTERVAL{5};

// True when a page may open the print dialog at `now`: none of its is open (`dialog_open`), and
// either it opened none before (`last_print`), or the user clicked or typed in the page since
// (`last_input`), or UNPROMPTED_PRINT_INTERVAL has passed since.
bool may_open_print_dialog(bool dialog_open, std::optional<MonotonicTime> last_print,
                           std::optional<MonotonicTime> last_input, MonotonicTime now);

// ---- Notifications from page titles ----

// Each window posts at most one notification of a kind in this span.
inline constexpr std::chrono::seconds NOTIFICATION_INTERVAL{2};

// Paces the notifications that page titles lead to, per window and kind: a notification of the
// same kind as one this window posted within NOTIFICATION_INTERVAL is dropped, except a call
// notification naming another caller (`call` with another `subject`), which always goes.
class NotificationPacing {
  public:
    // True when the notification may be posted at `now`; it then counts as posted.
    bool admit(std::string_view label, bool call, std::string_view subject, MonotonicTime now);

  private:
    struct Posted {
        MonotonicTime at;
        std::string subject;
    };
    // Keyed by window label, then by kind (true: call).
    std::map<std::string, std::map<bool, Posted>, std::less<>> windows_;
};

}  // namespace orva::core
