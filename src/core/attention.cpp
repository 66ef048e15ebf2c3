/*
 * Keeps the last unread count and call flag seen in page titles as two lock-free atomics, and
 * turns each newly read title into a reaction: a badge count, an attention request and perhaps a
 * notification. A caller exchanges the new fields into Attention to get the previous ones, then
 * passes both to react_to_title.
 */
#include "core/attention.h"

namespace orva::core {

Attention::Fields Attention::exchange(Fields now) {
    Fields before;
    // The two fields are exchanged one after the other, not as one unit, so a concurrent load may
    // see the new count with the old call flag.
    before.unread = unread_.exchange(now.unread);
    before.call = call_.exchange(now.call);
    return before;
}

Attention::Fields Attention::load() const {
    return {unread_.load(), call_.load()};
}

std::string call_notification_body(std::string_view caller) {
    std::string body(caller.empty() ? UNNAMED_CALLER : caller);
    body += "\nOuvrez ORVA pour rejoindre ou refuser.";
    return body;
}

std::string unread_notification_body(uint64_t increase, int64_t count) {
    return std::to_string(increase) + " nouvel(s) élément(s) : notifications ORVA (" +
           std::to_string(count) + " non lu(s) au total).";
}

AttentionReaction react_to_title(const TitleFacts& now, Attention::Fields before, bool announce) {
    AttentionReaction reaction;
    if (now.unread > 0) {
        reaction.badge = static_cast<uint64_t>(now.unread);
    }
    if (!announce) {
        return reaction;
    }
    // A call that has just started takes precedence over a rising count, so at most one
    // notification comes from one title.
    if (now.call && !before.call) {
        reaction.request = AttentionRequest::Critical;
        reaction.notification = {std::string(CALL_NOTIFICATION_TITLE),
                                 call_notification_body(now.caller)};
    } else if (now.unread > before.unread) {
        // Computed in unsigned arithmetic: the difference of two int64_t may not fit one.
        const uint64_t increase =
            static_cast<uint64_t>(now.unread) - static_cast<uint64_t>(before.unread);
        // Example: before 2 unread, now 5, the increase is 3 and the body reads "3 nouvel(s)
        // élément(s) : notifications ORVA (5 non lu(s) au total)."
        reaction.request = AttentionRequest::Informational;
        reaction.notification = {std::string(UNREAD_NOTIFICATION_TITLE),
                                 unread_notification_body(increase, now.unread)};
    }
    return reaction;
}

}  // namespace orva::core
