/*
 * Timing rules for pages that crash or stop answering, network-back retries, print dialogs and
 * title notifications, mostly pure functions of the times passed in. UnresponsivePage keeps a due
 * time and a shown flag: stopped_answering arms it, ask_now fires it once, wait arms it again, and
 * answers_again or reload clear it. NotificationPacing keeps the last post per window label and
 * kind.
 */
#include "core/page_accidents.h"

#include <utility>

namespace orva::core {

ProcessEndVerdict after_process_end(bool local, std::optional<MonotonicTime> last_automatic_reload,
                                    MonotonicTime now) {
    // With the 60 s span, a reload at 100 s followed by a crash at 130 s shows the stopped page; a
    // crash at 160 s reloads again.
    if (local || !last_automatic_reload || now - *last_automatic_reload >= AUTOMATIC_RELOAD_SPAN) {
        return ProcessEndVerdict::Reload;
    }
    return ProcessEndVerdict::ShowStoppedPage;
}

void UnresponsivePage::stopped_answering(MonotonicTime now) {
    // An armed or shown question is left alone, so repeated reports never push the due time later.
    if (!due_ && !shown_) {
        due_ = now + UNRESPONSIVE_FIRST_QUESTION;
    }
}

bool UnresponsivePage::answers_again() {
    due_.reset();
    // Returns the old shown flag and clears it in one step.
    return std::exchange(shown_, false);
}

bool UnresponsivePage::ask_now(MonotonicTime now) {
    if (shown_ || !due_ || now < *due_) {
        return false;
    }
    due_.reset();
    shown_ = true;
    return true;
}

void UnresponsivePage::wait(MonotonicTime now) {
    shown_ = false;
    due_ = now + UNRESPONSIVE_QUESTION_AGAIN;
}

void UnresponsivePage::reload() {
    shown_ = false;
    due_.reset();
}

std::optional<MonotonicTime> UnresponsivePage::due() const {
    return shown_ ? std::nullopt : due_;
}

bool may_retry_on_network_back(std::optional<MonotonicTime> last_retry, MonotonicTime now) {
    return !last_retry || now - *last_retry >= NETWORK_BACK_RETRY_SPAN;
}

bool may_open_print_dialog(bool dialog_open, std::optional<MonotonicTime> last_print,
                           std::optional<MonotonicTime> last_input, MonotonicTime now) {
    if (dialog_open) {
        return false;
    }
    if (!last_print || (last_input && *last_input > *last_print)) {
        return true;
    }
    return now - *last_print >= UNPROMPTED_PRINT_INTERVAL;
}

bool NotificationPacing::admit(std::string_view label, bool call, std::string_view subject,
                               MonotonicTime now) {
    auto window = windows_.find(label);
    if (window == windows_.end()) {
        window = windows_.emplace(std::string(label), std::map<bool, Posted>{}).first;
    }
    auto& kinds = window->second;
    const auto last = kinds.find(call);
    if (last != kinds.end() && now - last->second.at < NOTIFICATION_INTERVAL &&
        !(call && last->second.subject != subject)) {
        return false;
    }
    kinds.insert_or_assign(call, Posted{now, std::string(subject)});
    return true;
}

}  // namespace orva::core
