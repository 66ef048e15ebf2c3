// The attention state shared by every platform window (the unread count and whether a call is
// ringing, both read from page titles), and what one title change leads to: the launcher badge,
// an attention request and a notification.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/page_title.h"

namespace orva::core {

inline constexpr std::string_view CALL_NOTIFICATION_TITLE = "ORVA \xE2\x80\x94 Appel entrant";
inline constexpr std::string_view UNREAD_NOTIFICATION_TITLE = "ORVA";
inline constexpr std::string_view UNNAMED_CALLER = "Un rappel ORVA vous attend.";

// The last unread count and call flag seen in the title of any platform window. Each field is
// replaced by one atomic exchange: no lock is involved.
class Attention {
  public:
    struct Fields {
        int64_t unread = 0;
        bool call = false;
        bool operator==(const Fields&) const = default;
    };

    // Stores `now` and returns the fields it replaced.
    Fields exchange(Fields now);
    Fields load() const;

  private:
    std::atomic<int64_t> unread_{0};
    std::atomic<bool> call_{false};
};

enum class AttentionRequest { None, Informational, Critical };

struct Notification {
    std::string title;
    std::string body;
    bool operator==(const Notification&) const = default;
};

struct AttentionReaction {
    std::optional<uint64_t> badge{};  // the count to show; nothing clears the badge
    AttentionRequest request = AttentionRequest::None;
    std::optional<Notification> notification{};
    bool operator==(const AttentionReaction&) const = default;
};

// What a title read as `now`, following `before`, leads to. The badge shows a positive count and
// is cleared otherwise. Only when `announce` (the window is known not to have the focus): a call
// that has just started asks for critical attention with the call notification; otherwise a
// rising count asks for informational attention with the unread notification (the increase, then
// the new count).
AttentionReaction react_to_title(const TitleFacts& now, Attention::Fields before, bool announce);

// "{caller}\nOuvrez ORVA pour rejoindre ou refuser.", UNNAMED_CALLER standing for an empty caller.
std::string call_notification_body(std::string_view caller);
// "{increase} nouvel(s) élément(s) : notifications ORVA ({count} non lu(s) au total)."
std::string unread_notification_body(uint64_t increase, int64_t count);

}  // namespace orva::core
