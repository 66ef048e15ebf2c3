/*
 * Tests the timing rules for things that go wrong in a page. They cover whether an ended web
 * process is reloaded or replaced by a stopped page, and when an unresponsive page raises a
 * question. They also cover whether a returning network triggers a retry, whether a print dialog
 * may open, and which notifications pass the pacing. Every time is built by at() as an offset in
 * milliseconds from a fixed START, so the tables state only offsets and boundary rows sit exactly
 * on an interval's edge. UnresponsivePage and NotificationPacing keep state between calls, so
 * their tables replay ordered steps and check the outcome after each one.
 */
#include "core/page_accidents.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orva::core {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A fixed base point; only offsets from it appear in the tables below.
const MonotonicTime START{std::chrono::hours(10)};

// For example, at(5000) is START plus five seconds and at(0) is START itself.
MonotonicTime at(long ms) {
    return START + milliseconds(ms);
}

// ---- A web process that ended ----

struct ProcessEndCase {
    std::string name;
    bool local;
    // nullopt means no reload has happened yet.
    std::optional<long> last_reload_ms;
    long now_ms;
    ProcessEndVerdict expected;
};

class ProcessEndTable : public testing::TestWithParam<ProcessEndCase> {};

TEST_P(ProcessEndTable, Decides) {
    const auto& c = GetParam();
    // Turns the optional offset into an optional time, keeping nullopt as "no earlier reload".
    const auto last = c.last_reload_ms ? std::optional(at(*c.last_reload_ms)) : std::nullopt;
    EXPECT_EQ(after_process_end(c.local, last, at(c.now_ms)), c.expected);
}

// The span is 60000 ms: a second end 59999 ms after the last reload shows the stopped page, and
// one at 60000 ms reloads again. With local set, a reload follows even 10 ms after the previous
// one.
INSTANTIATE_TEST_SUITE_P(
    Table, ProcessEndTable,
    testing::Values(
        ProcessEndCase{"first_end_reloads", false, std::nullopt, 0, ProcessEndVerdict::Reload},
        ProcessEndCase{"second_end_at_once_shows_the_page", false, 0, 1000,
                       ProcessEndVerdict::ShowStoppedPage},
        ProcessEndCase{"just_inside_the_span", false, 0, 59999, ProcessEndVerdict::ShowStoppedPage},
        ProcessEndCase{"after_the_span_reloads_again", false, 0, 60000, ProcessEndVerdict::Reload},
        ProcessEndCase{"launcher_always_reloads", true, 0, 10, ProcessEndVerdict::Reload}),
    [](const auto& row) { return row.param.name; });

// ---- A page that no longer answers ----

// One step of the user's day with a stuck page, and whether the question shows after it.
struct Step {
    // Stops reports the page stuck at at_ms, Answers reports it answering again, Tick asks whether
    // the question is due at at_ms, Wait is the user choosing to wait at at_ms, and Reload ends
    // the watch. at_ms is not passed for Answers or Reload.
    enum Kind { Stops, Answers, Tick, Wait, Reload } kind;
    long at_ms;
    // The expected value of question_shown() once this step has run.
    bool shown_after;
};

struct UnresponsiveCase {
    std::string name;
    std::vector<Step> steps;
};

class UnresponsiveTable : public testing::TestWithParam<UnresponsiveCase> {};

TEST_P(UnresponsiveTable, AsksAtTheRightTimes) {
    UnresponsivePage page;
    int index = 0;
    for (const Step& step : GetParam().steps) {
        switch (step.kind) {
            case Step::Stops:
                page.stopped_answering(at(step.at_ms));
                break;
            case Step::Answers:
                page.answers_again();
                break;
            case Step::Tick:
                page.ask_now(at(step.at_ms));
                break;
            case Step::Wait:
                page.wait(at(step.at_ms));
                break;
            case Step::Reload:
                page.reload();
                break;
        }
        // The step index in the message names the failing step, since one row holds several steps.
        EXPECT_EQ(page.question_shown(), step.shown_after) << "step " << index;
        ++index;
    }
}

// Tracing the wait row: the page is stuck at 0 and the question shows at 5000. Wait at 7000 hides
// it, and the next question comes 10000 ms after the wait, so 16999 asks nothing and 17000 does. A
// second Stops at 4000 keeps the first report's time, so the question still comes at 5000. After
// Reload, ticks ask nothing until a new Stops starts a fresh 5000 ms count, from 31000 to 36000.
INSTANTIATE_TEST_SUITE_P(
    Table, UnresponsiveTable,
    testing::Values(
        UnresponsiveCase{"asked_after_five_seconds",
                         {{Step::Stops, 0, false},
                          {Step::Tick, 4999, false},
                          {Step::Tick, 5000, true},
                          {Step::Tick, 6000, true}}},
        UnresponsiveCase{
            "answering_in_time_asks_nothing",
            {{Step::Stops, 0, false}, {Step::Answers, 3000, false}, {Step::Tick, 6000, false}}},
        UnresponsiveCase{
            "a_repeated_report_does_not_push_the_question_back",
            {{Step::Stops, 0, false}, {Step::Stops, 4000, false}, {Step::Tick, 5000, true}}},
        UnresponsiveCase{"wait_asks_again_ten_seconds_later",
                         {{Step::Stops, 0, false},
                          {Step::Tick, 5000, true},
                          {Step::Wait, 7000, false},
                          {Step::Tick, 16999, false},
                          {Step::Tick, 17000, true}}},
        UnresponsiveCase{"answering_closes_the_question",
                         {{Step::Stops, 0, false},
                          {Step::Tick, 5000, true},
                          {Step::Answers, 5500, false},
                          {Step::Tick, 20000, false}}},
        UnresponsiveCase{"reload_ends_the_watch",
                         {{Step::Stops, 0, false},
                          {Step::Tick, 5000, true},
                          {Step::Reload, 5100, false},
                          {Step::Tick, 30000, false},
                          {Step::Stops, 31000, false},
                          {Step::Tick, 36000, true}}}),
    [](const auto& row) { return row.param.name; });

TEST(UnresponsivePage, DueIsHiddenWhileTheQuestionShows) {
    UnresponsivePage page;
    // Nothing is due before any report.
    EXPECT_EQ(page.due(), std::nullopt);
    page.stopped_answering(at(0));
    // Due is the report time plus 5000 ms.
    EXPECT_EQ(page.due(), at(5000));
    // ask_now returns true only when it opens the question. ASSERT because every check after it
    // assumes the question is showing.
    ASSERT_TRUE(page.ask_now(at(5000)));
    EXPECT_FALSE(page.ask_now(at(5001))) << "at most one question";
    // While the question shows, due() reports nothing.
    EXPECT_EQ(page.due(), std::nullopt);
    // answers_again returns whether it closed a shown question; the second call finds none open
    // and returns false.
    EXPECT_TRUE(page.answers_again()) << "the shown question closes";
    EXPECT_FALSE(page.answers_again());
}

// ---- Network back, print dialogs ----

TEST(NetworkBack, OneRetryPerWindowInABurst) {
    // With no earlier retry the first network return retries. After a retry at 0, the next is
    // allowed only from 5000 ms on, so a burst of returns inside that window gives a single retry.
    EXPECT_TRUE(may_retry_on_network_back(std::nullopt, at(0)));
    EXPECT_FALSE(may_retry_on_network_back(at(0), at(200)));
    EXPECT_FALSE(may_retry_on_network_back(at(0), at(4999)));
    EXPECT_TRUE(may_retry_on_network_back(at(0), at(5000)));
}

struct PrintCase {
    std::string name;
    bool dialog_open;
    std::optional<long> last_print_ms;
    std::optional<long> last_input_ms;
    long now_ms;
    bool allowed;
};

class PrintTable : public testing::TestWithParam<PrintCase> {};

TEST_P(PrintTable, Decides) {
    const auto& c = GetParam();
    // The same optional conversion as for reloads, applied to both the last print and the last
    // input.
    const auto opt = [](std::optional<long> ms) {
        return ms ? std::optional(at(*ms)) : std::nullopt;
    };
    EXPECT_EQ(may_open_print_dialog(c.dialog_open, opt(c.last_print_ms), opt(c.last_input_ms),
                                    at(c.now_ms)),
              c.allowed);
}

// An open dialog refuses even a first print that has input behind it. A second print within 5000
// ms of the last needs input that came after that print: input at 50 before a print at 100 does
// not count, while a click at 300 after a print at 0 allows one at 400. From 5000 ms after the
// last print, no input is needed.
INSTANTIATE_TEST_SUITE_P(
    Table, PrintTable,
    testing::Values(PrintCase{"first_print", false, std::nullopt, std::nullopt, 0, true},
                    PrintCase{"never_two_dialogs", true, std::nullopt, 0, 1, false},
                    PrintCase{"second_without_input_refused", false, 0, std::nullopt, 4999, false},
                    PrintCase{"input_before_the_last_print_does_not_count", false, 100, 50, 200,
                              false},
                    PrintCase{"a_click_since_allows_at_once", false, 0, 300, 400, true},
                    PrintCase{"after_the_interval", false, 0, std::nullopt, 5000, true}),
    [](const auto& row) { return row.param.name; });

// ---- Notifications ----

struct Posting {
    // The posting window's label, such as "main" or "popup-1"; call separates call notifications
    // from unread ones, and subject is the count text or the caller.
    std::string label;
    bool call;
    std::string subject;
    long at_ms;
    bool admitted;
};

struct PacingCase {
    std::string name;
    std::vector<Posting> postings;
};

class PacingTable : public testing::TestWithParam<PacingCase> {};

TEST_P(PacingTable, Admits) {
    // One NotificationPacing per row, so its memory of earlier postings carries through the row's
    // postings in order.
    NotificationPacing pacing;
    int index = 0;
    for (const Posting& p : GetParam().postings) {
        EXPECT_EQ(pacing.admit(p.label, p.call, p.subject, at(p.at_ms)), p.admitted)
            << "posting " << index;
        ++index;
    }
}

// Unread postings from one window pass once per 2000 ms whatever their subject. Calls and unread
// postings, and different window labels, are paced apart. In the last row the first caller passes
// again at 200 ms, although the same caller is held at 500 ms in the row before. That happens
// because the call just before it came from another caller.
INSTANTIATE_TEST_SUITE_P(Table, PacingTable,
                         testing::Values(PacingCase{"unread_burst_gives_one",
                                                    {{"main", false, "1", 0, true},
                                                     {"main", false, "2", 100, false},
                                                     {"main", false, "3", 1999, false},
                                                     {"main", false, "4", 2000, true}}},
                                         PacingCase{"kinds_and_windows_apart",
                                                    {{"main", false, "1", 0, true},
                                                     {"main", true, "Me Dupont", 10, true},
                                                     {"popup-1", false, "1", 20, true}}},
                                         PacingCase{"same_caller_paced",
                                                    {{"main", true, "Me Dupont", 0, true},
                                                     {"main", true, "Me Dupont", 500, false}}},
                                         PacingCase{"another_caller_always_goes",
                                                    {{"main", true, "Me Dupont", 0, true},
                                                     {"main", true, "Me Martin", 100, true},
                                                     {"main", true, "Me Dupont", 200, true}}}),
                         [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace orva::core
