// Page titles through the in-memory shell: the badge, attention requests and notifications of
// each title change, in sequence, and the window title that follows.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/platform_window.h"
#include "desktop_fixture.h"

namespace orva::test {
namespace {

using namespace std::chrono_literals;

// The only server configured; SetUp registers it so that the platform window has a server to open.
constexpr std::string_view A = "https://a.example.org/";
// PHONE marks a call in a title, and DOT separates the caller from the rest of the title, the way
// the rows below build call titles.
const std::string PHONE = "\xF0\x9F\x93\x9E";
const std::string DOT = " \xC2\xB7 ";
// Title of every call notification in the expected rows; its body is the caller's name, or a
// fallback sentence when there is none, followed by SECOND_LINE.
const std::string CALL_TITLE = "ORVA \xE2\x80\x94 Appel entrant";
// Starts with a newline, so every call notification body spans two lines.
const std::string SECOND_LINE = "\nOuvrez ORVA pour rejoindre ou refuser.";

using Kind = shell::AttentionKind;
using Posted = std::pair<std::string, std::string>;

// Expected body of an unread notification: increase is the rise over the last count seen and count
// is the total in the title. For example, titles (3), (2), (3) post unread(3, 3) and then
// unread(1, 3).
std::string unread(int increase, int count) {
    return std::to_string(increase) + " nouvel(s) \xC3\xA9l\xC3\xA9ment(s) : notifications ORVA (" +
           std::to_string(count) + " non lu(s) au total).";
}

// One title change delivered to the main window; focused is applied to the window before the title
// arrives.
struct Step {
    std::string title;
    bool focused = false;
    // Time since the previous title: a person's pace unless a case says otherwise.
    std::chrono::milliseconds after = std::chrono::seconds(3);
};

// Expectations accumulate over all steps. badges has one entry per step, nullopt where the badge
// is cleared, while requests and notifications grow only when something is announced.
struct SequenceCase {
    std::string name;
    std::vector<Step> steps;
    std::vector<std::optional<uint64_t>> badges;
    std::vector<Kind> requests;
    std::vector<Posted> notifications;
};

class AttentionTest : public DesktopFixture {
  protected:
    // A "main" platform window must exist before any title is delivered; the ASSERT stops the test
    // if it cannot be opened.
    void SetUp() override {
        start();
        set_servers({std::string(A)});
        ASSERT_TRUE(desktop::open_platform_window(desktop_, "/agenda/"));
    }

    // Focus is written to the in-memory window before the event, because the handler judges focus
    // at the moment the title changes.
    void title(const std::string& text, bool focused, const std::string& label = "main") {
        shell_.window(label).focused = focused;
        events_.on_title_changed(label, text);
    }

    // Drops the window labels so that parameter rows can compare kinds alone, in the order they
    // were requested.
    std::vector<Kind> request_kinds() const {
        std::vector<Kind> kinds;
        for (const auto& [label, kind] : shell_.attention_requests) {
            kinds.push_back(kind);
        }
        return kinds;
    }
};

class TitleSequenceTest : public AttentionTest,
                          public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(TitleSequenceTest, FollowsEachTitle) {
    for (const Step& step : GetParam().steps) {
        // Advancing the fake clock before each title is what lets the two-second limit on
        // notifications see the gaps between steps.
        ticks_ += step.after;
        title(step.title, step.focused);
    }
    EXPECT_EQ(shell_.badges, GetParam().badges);
    EXPECT_EQ(request_kinds(), GetParam().requests);
    EXPECT_EQ(shell_.notifications, GetParam().notifications);
}

// Builds a name that cycles a to z, so length 28 gives a through z then "ab". Because each letter
// depends only on its position, caller(80) is exactly the first 80 characters of caller(100).
std::string caller(std::size_t length) {
    std::string name;
    for (std::size_t i = 0; i < length; ++i) {
        name += static_cast<char>('a' + i % 26);
    }
    return name;
}

// Steps use the 3 s default gap unless a step says otherwise. A notification reports the rise
// since the last count seen, so 3, 2, 3 posts unread(1, 3). A negative count clears the badge but
// still serves as that base, so -2 then 1 posts unread(3, 1). In the burst, the rises at 200, 300
// and 2000 ms each request attention, but only the one at 2000 ms notifies, two seconds after the
// first post, with a rise of 1 over 2. A focused window takes its counts and callers as seen and
// announces nothing.
INSTANTIATE_TEST_SUITE_P(
    Titles, TitleSequenceTest,
    ::testing::Values(
        SequenceCase{
            "UnreadRises", {{"(3) Agenda"}}, {3}, {Kind::Informational}, {{"ORVA", unread(3, 3)}}},
        SequenceCase{"FallsThenRisesAgain",
                     {{"(3) Agenda"}, {"(2) Agenda"}, {"(3) Agenda"}},
                     {3, 2, 3},
                     {Kind::Informational, Kind::Informational},
                     {{"ORVA", unread(3, 3)}, {"ORVA", unread(1, 3)}}},
        SequenceCase{"NoCounterClearsTheBadge",
                     {{"(3) Agenda"}, {"Agenda"}},
                     {3, std::nullopt},
                     {Kind::Informational},
                     {{"ORVA", unread(3, 3)}}},
        SequenceCase{"CallWithCallerOnly",
                     {{PHONE + " Marie Curie" + DOT + "(4) Agenda"}},
                     {4},
                     {Kind::Critical},
                     {{CALL_TITLE, "Marie Curie" + SECOND_LINE}}},
        SequenceCase{
            "CallKeepsRingingThenCountRises",
            {{PHONE + " Marie" + DOT + "(4) Agenda"}, {PHONE + " Marie" + DOT + "(5) Agenda"}},
            {4, 5},
            {Kind::Critical, Kind::Informational},
            {{CALL_TITLE, "Marie" + SECOND_LINE}, {"ORVA", unread(1, 5)}}},
        SequenceCase{"CallWithoutCaller",
                     {{PHONE + "(2) Agenda"}},
                     {2},
                     {Kind::Critical},
                     {{CALL_TITLE, "Un rappel ORVA vous attend." + SECOND_LINE}}},
        SequenceCase{"ReceiverAloneClearsTheBadge",
                     {{"(1) Agenda", true}, {PHONE}},
                     {1, std::nullopt},
                     {Kind::Critical},
                     {{CALL_TITLE, "Un rappel ORVA vous attend." + SECOND_LINE}}},
        SequenceCase{"CallerCutTo80Characters",
                     {{PHONE + " " + caller(100) + DOT + "(1)"}},
                     {1},
                     {Kind::Critical},
                     {{CALL_TITLE, caller(80) + SECOND_LINE}}},
        SequenceCase{
            "CallEndsThenStartsAgain",
            {{PHONE + " Jean" + DOT + "Agenda"}, {"Agenda"}, {PHONE + " Jean" + DOT + "Agenda"}},
            {std::nullopt, std::nullopt, std::nullopt},
            {Kind::Critical, Kind::Critical},
            {{CALL_TITLE, "Jean" + SECOND_LINE}, {CALL_TITLE, "Jean" + SECOND_LINE}}},
        // A page changing its title many times a second: the badge follows every count, one
        // notification of a kind every two seconds, a new caller always.
        SequenceCase{
            "UnreadBurstPostsOneEveryTwoSeconds",
            {{"(1) Agenda", false, 0ms},
             {"(0) Agenda", false, 100ms},
             {"(1) Agenda", false, 100ms},
             {"(2) Agenda", false, 100ms},
             {"(3) Agenda", false, 1700ms}},
            {1, std::nullopt, 1, 2, 3},
            {Kind::Informational, Kind::Informational, Kind::Informational, Kind::Informational},
            {{"ORVA", unread(1, 1)}, {"ORVA", unread(1, 3)}}},
        SequenceCase{"CallFlickerAnnouncesEachNewCaller",
                     {{PHONE + " Jean" + DOT + "Agenda", false, 0ms},
                      {"Agenda", false, 100ms},
                      {PHONE + " Jean" + DOT + "Agenda", false, 100ms},
                      {"Agenda", false, 100ms},
                      {PHONE + " Marie" + DOT + "Agenda", false, 100ms}},
                     {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                     {Kind::Critical, Kind::Critical, Kind::Critical},
                     {{CALL_TITLE, "Jean" + SECOND_LINE}, {CALL_TITLE, "Marie" + SECOND_LINE}}},
        SequenceCase{"FocusedWindowGetsTheBadgeOnly",
                     {{"(3) Agenda", true}, {PHONE + " Jean" + DOT + "(4)", true}},
                     {3, 4},
                     {},
                     {}},
        SequenceCase{"CallStartedWhileFocusedIsNotAnnouncedLater",
                     {{PHONE + " Jean" + DOT + "(1) Agenda", true},
                      {PHONE + " Jean" + DOT + "(1) Agenda", false}},
                     {1, 1},
                     {},
                     {}},
        SequenceCase{"RiseSeenWhileFocusedIsTheNewBase",
                     {{"(5) Agenda", true}, {"(6) Agenda", false}},
                     {5, 6},
                     {Kind::Informational},
                     {{"ORVA", unread(1, 6)}}},
        SequenceCase{"NegativeCountClearsAndIsTheBase",
                     {{"(-2) Agenda"}, {"(1) Agenda"}},
                     {std::nullopt, 1},
                     {Kind::Informational},
                     {{"ORVA", unread(3, 1)}}},
        SequenceCase{"PlusSignAndSpaceBeforeClosing",
                     {{"(+3 ) Agenda"}},
                     {3},
                     {Kind::Informational},
                     {{"ORVA", unread(3, 3)}}},
        SequenceCase{"UnreadableCountersReadZero",
                     {{"( 3) Agenda"}, {"(3a) Agenda"}, {"(99999999999999999999) Agenda"}},
                     {std::nullopt, std::nullopt, std::nullopt},
                     {},
                     {}}),
    [](const auto& row) { return row.param.name; });

// The window title is the page title, a separator and the application name. A page title of only
// spaces leaves just the application name.
TEST_F(AttentionTest, TheWindowTitleFollowsThePageTitle) {
    title("(3) Agenda", false);
    EXPECT_EQ(shell_.window("main").title, "(3) Agenda \xE2\x80\x94 ORVA Agenda");
    title("   ", false);
    EXPECT_EQ(shell_.window("main").title, "ORVA Agenda");
}

// Both windows feed one shared count. The pop-up's 4 is a rise of 1 over the main window's 3, yet
// the attention request goes to the pop-up that changed, and each window keeps its own title.
TEST_F(AttentionTest, AllPlatformWindowsShareOneState) {
    // A window opened from the main window; run_posted lets the shell create it, and the test then
    // addresses it as popup-1.
    events_.on_new_window({"main", "https://a.example.org/agenda/x", url::parse_url(A)->origin()});
    shell_.run_posted();
    title("(3) Agenda", false);
    title("(4) Notes", false, "popup-1");
    EXPECT_EQ(shell_.badges, (std::vector<std::optional<uint64_t>>{3, 4}));
    EXPECT_EQ(shell_.notifications.back(), (Posted{"ORVA", unread(1, 4)}));
    EXPECT_EQ(shell_.attention_requests.back(),
              (std::pair{std::string("popup-1"), Kind::Informational}));
    EXPECT_EQ(shell_.window("popup-1").title, "(4) Notes \xE2\x80\x94 ORVA Agenda");
    EXPECT_EQ(shell_.window("main").title, "(3) Agenda \xE2\x80\x94 ORVA Agenda");
}

// The shell records which window posted each notification, so activating it restores, shows and
// focuses that window.
TEST_F(AttentionTest, ANotificationClickBringsItsWindowForward) {
    events_.on_new_window({"main", "https://a.example.org/agenda/x", url::parse_url(A)->origin()});
    shell_.run_posted();
    title("(3) Notes", false, "popup-1");
    ASSERT_EQ(shell_.notification_labels, (std::vector<std::string>{"popup-1"}));
    auto& popup = shell_.window("popup-1");
    popup.minimized = true;
    popup.focused = false;
    events_.on_notification_activated("popup-1");
    EXPECT_FALSE(popup.minimized);
    EXPECT_TRUE(popup.visible);
    EXPECT_TRUE(popup.focused);

    // Its window went: the platform window comes forward, as for a new launch.
    ASSERT_TRUE(shell_.close("popup-1"));
    ASSERT_TRUE(shell_.hide("main"));
    // popup-1 was closed and main hidden, so the same activation has to fall back to the platform
    // window.
    events_.on_notification_activated("popup-1");
    EXPECT_TRUE(shell_.window("main").visible);
    EXPECT_TRUE(shell_.window("main").focused);
}

// When focus cannot be read, the badge and window title still follow the page, but no attention
// request or notification is made.
TEST_F(AttentionTest, AnUnreadableFocusAnnouncesNothing) {
    shell_.fail("is_focused", "main");
    title("(3) Agenda", false);
    EXPECT_EQ(shell_.badges, (std::vector<std::optional<uint64_t>>{3}));
    EXPECT_TRUE(shell_.attention_requests.empty());
    EXPECT_TRUE(shell_.notifications.empty());
    EXPECT_EQ(shell_.window("main").title, "(3) Agenda \xE2\x80\x94 ORVA Agenda");
}

}  // namespace
}  // namespace orva::test
