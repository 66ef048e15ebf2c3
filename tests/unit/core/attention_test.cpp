// What one title change leads to, given the state left by the previous one.
#include "core/attention.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace orva::core {
namespace {

// Extremes of int64_t, used by WidestRise to produce a rise larger than any signed difference can
// hold.
constexpr int64_t MAX = std::numeric_limits<int64_t>::max();
constexpr int64_t MIN = std::numeric_limits<int64_t>::min();

// One row holds the facts read from the new title, the fields stored after the previous title,
// whether to announce, and the whole reaction expected. Fields left out take their defaults, and
// an empty reaction is what the rows that clear the badge expect.
struct ReactionCase {
    std::string name;
    TitleFacts now;
    Attention::Fields before;
    bool announce;
    // False stands for a focused window; per the FocusedWindow row, only the badge is expected
    // then, even when a call starts.
    AttentionReaction reaction;
};

class ReactionTest : public ::testing::TestWithParam<ReactionCase> {};

TEST_P(ReactionTest, BadgeRequestAndNotification) {
    const auto& row = GetParam();
    // The whole reaction is compared at once, so badge, request and notification must all match.
    EXPECT_EQ(react_to_title(row.now, row.before, row.announce), row.reaction);
}

// Builds the notification expected when the unread count rises: a fixed title plus the given body.
Notification unread(std::string body) {
    return {"ORVA", std::move(body)};
}

// Builds the notification expected when a call starts; its title differs from the one unread()
// uses.
Notification call(std::string body) {
    return {"ORVA \xE2\x80\x94 Appel entrant", std::move(body)};
}

// The badge follows a positive count and is absent at zero or below. A fall gives only the badge.
// A rise gives an informational request that reports the rise and the total, so 2 to 3 reports 1
// of 3. A call that was not ringing gives a critical request naming the caller, or a fallback text
// when there is none. A call still ringing adds nothing unless the count rises. A negative
// previous count is the base, so -2 to 1 reports 3. MIN to MAX reports 18446744073709551615, which
// is MAX minus MIN as unsigned, while the badge is MAX.
INSTANTIATE_TEST_SUITE_P(
    Reactions, ReactionTest,
    ::testing::Values(
        ReactionCase{.name = "CountRises",
                     .now = {.unread = 3},
                     .before = {},
                     .announce = true,
                     .reaction = {.badge = 3,
                                  .request = AttentionRequest::Informational,
                                  .notification = unread(
                                      "3 nouvel(s) \xC3\xA9l\xC3\xA9ment(s) : notifications "
                                      "ORVA (3 non lu(s) au total).")}},
        ReactionCase{.name = "CountFalls",
                     .now = {.unread = 2},
                     .before = {.unread = 3},
                     .announce = true,
                     .reaction = {.badge = 2}},
        ReactionCase{.name = "CountRisesByOne",
                     .now = {.unread = 3},
                     .before = {.unread = 2},
                     .announce = true,
                     .reaction = {.badge = 3,
                                  .request = AttentionRequest::Informational,
                                  .notification = unread(
                                      "1 nouvel(s) \xC3\xA9l\xC3\xA9ment(s) : notifications "
                                      "ORVA (3 non lu(s) au total).")}},
        ReactionCase{.name = "NoCountClearsTheBadge",
                     .now = {},
                     .before = {.unread = 3},
                     .announce = true,
                     .reaction = {}},
        ReactionCase{.name = "CallStarts",
                     .now = {.unread = 4, .call = true, .caller = "Marie Curie"},
                     .before = {.unread = 1},
                     .announce = true,
                     .reaction = {.badge = 4,
                                  .request = AttentionRequest::Critical,
                                  .notification =
                                      call("Marie Curie\nOuvrez ORVA pour rejoindre ou refuser.")}},
        ReactionCase{
            .name = "CallWithoutCaller",
            .now = {.unread = 2, .call = true},
            .before = {},
            .announce = true,
            .reaction = {.badge = 2,
                         .request = AttentionRequest::Critical,
                         .notification = call("Un rappel ORVA vous attend.\nOuvrez ORVA pour "
                                              "rejoindre ou refuser.")}},
        ReactionCase{.name = "CallKeepsRingingAndCountRises",
                     .now = {.unread = 5, .call = true, .caller = "Marie"},
                     .before = {.unread = 4, .call = true},
                     .announce = true,
                     .reaction = {.badge = 5,
                                  .request = AttentionRequest::Informational,
                                  .notification = unread(
                                      "1 nouvel(s) \xC3\xA9l\xC3\xA9ment(s) : notifications "
                                      "ORVA (5 non lu(s) au total).")}},
        ReactionCase{.name = "CallKeepsRinging",
                     .now = {.call = true},
                     .before = {.call = true},
                     .announce = true,
                     .reaction = {}},
        ReactionCase{.name = "FocusedWindowGetsTheBadgeOnly",
                     .now = {.unread = 9, .call = true},
                     .before = {},
                     .announce = false,
                     .reaction = {.badge = 9}},
        ReactionCase{.name = "NegativeCountIsTheBase",
                     .now = {.unread = 1},
                     .before = {.unread = -2},
                     .announce = true,
                     .reaction = {.badge = 1,
                                  .request = AttentionRequest::Informational,
                                  .notification = unread(
                                      "3 nouvel(s) \xC3\xA9l\xC3\xA9ment(s) : notifications "
                                      "ORVA (1 non lu(s) au total).")}},
        ReactionCase{.name = "NegativeCountClearsTheBadge",
                     .now = {.unread = -1},
                     .before = {},
                     .announce = true,
                     .reaction = {}},
        ReactionCase{
            .name = "WidestRise",
            .now = {.unread = MAX},
            .before = {.unread = MIN},
            .announce = true,
            .reaction = {.badge = static_cast<uint64_t>(MAX),
                         .request = AttentionRequest::Informational,
                         .notification = unread("18446744073709551615 nouvel(s) "
                                                "\xC3\xA9l\xC3\xA9ment(s) : notifications ORVA "
                                                "(9223372036854775807 non lu(s) au total).")}}),
    [](const auto& row) { return row.param.name; });

// Attention stores both fields as one pair: a fresh object loads zero and false, and exchange puts
// in the new pair and returns the old one, a negative count included.
TEST(AttentionState, ExchangesBothFieldsAndReturnsThePreviousOnes) {
    Attention attention;
    EXPECT_EQ(attention.load(), (Attention::Fields{0, false}));
    EXPECT_EQ(attention.exchange({3, true}), (Attention::Fields{0, false}));
    EXPECT_EQ(attention.exchange({-1, false}), (Attention::Fields{3, true}));
    EXPECT_EQ(attention.load(), (Attention::Fields{-1, false}));
}

}  // namespace
}  // namespace orva::core
