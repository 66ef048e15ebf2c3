/*
 * Tests LaunchCheck, which holds the probe of the active server begun at start-up so that the
 * launcher page's first check of the same server can take that result instead of probing again. A
 * table of cases calls begin, optionally ends the probe, then calls take, and checks the server
 * match, the FRESH_FOR age limit and that only one take succeeds. Fixture tests then start the
 * desktop with servers and count probes: the launch probe runs once, and later, stale or
 * other-server checks probe afresh.
 */
#include "desktop/launch_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "desktop/commands.h"
#include "desktop_fixture.h"

namespace orva::test {
namespace {

using namespace std::chrono_literals;
using desktop::LaunchCheck;

// Two servers, so that a check of B can be told apart from the probe begun for A.
constexpr std::string_view A = "https://a.example.org/";
constexpr std::string_view B = "https://b.example.org/";
// An arbitrary monotonic instant; every time in the cases is an offset from it.
const core::MonotonicTime START{std::chrono::hours(2)};

// ---- The launch check on its own ----

struct TakeCase {
    std::string name;
    std::string asked;                          // the server the page checks
    // nullopt means the probe is still running when the page asks; the test then ends it after
    // take, to see that the answer waits for it.
    std::optional<std::chrono::seconds> ended;  // when the probe ended after START, if it has
    std::chrono::seconds asked_at;              // when the page asks, after START
    bool taken;                                 // take() answers for the launch check
};

class LaunchCheckTake : public ::testing::TestWithParam<TakeCase> {};

TEST_P(LaunchCheckTake, AnswersTheFirstCheckOfTheSameServerWhileFresh) {
    const auto& row = GetParam();
    core::MonotonicTime clock = START;
    LaunchCheck check;
    // begin returns the probe's completion callback; the clock lambda is read when the probe ends,
    // so the test moves clock first to stamp the end time.
    auto probe_done = check.begin(std::string(A), [&] { return clock; });
    if (row.ended) {
        clock = START + *row.ended;
        probe_done(healthy_diagnostic(42));
    }
    std::vector<uint64_t> answers;
    // take returns whether it will answer; the callback gets the diagnostic either at once or when
    // the probe ends.
    const bool taken = check.take(row.asked, START + row.asked_at,
                                  [&](core::Diagnostic d) { answers.push_back(d.latency_ms); });
    EXPECT_EQ(taken, row.taken);
    // A pending probe must not answer early; its answer comes only once probe_done runs.
    if (!row.ended && taken) {
        EXPECT_TRUE(answers.empty()) << "answered before the probe ended";
        probe_done(healthy_diagnostic(42));
    }
    // The probe's latency of 42 reaches the page unchanged, exactly once.
    EXPECT_EQ(answers, taken ? std::vector<uint64_t>{42} : std::vector<uint64_t>{});
    // Only the first check is answered from launch.
    EXPECT_FALSE(check.take(row.asked, START + row.asked_at, [](core::Diagnostic) {}));
}

// The AlmostTooOld and TooOld rows place the cut-off between one second short of FRESH_FOR and
// exactly FRESH_FOR after the probe ended; the B rows show that a different server is never taken,
// ended or not.
INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchCheckTake,
    ::testing::Values(
        TakeCase{"EndedBeforeThePageAsks", std::string(A), 1s, 2s, true},
        TakeCase{"StillRunningWhenThePageAsks", std::string(A), std::nullopt, 1s, true},
        TakeCase{"AlmostTooOld", std::string(A), 1s, 1s + LaunchCheck::FRESH_FOR - 1s, true},
        TakeCase{"TooOld", std::string(A), 1s, 1s + LaunchCheck::FRESH_FOR, false},
        TakeCase{"AnotherServerEnded", std::string(B), 1s, 2s, false},
        TakeCase{"AnotherServerStillRunning", std::string(B), std::nullopt, 1s, false}),
    [](const auto& row) { return row.param.name; });

TEST(LaunchCheck, NothingToTakeWhenNoneBegan) {
    LaunchCheck check;
    bool called = false;
    // With nothing begun, take refuses and never calls the callback.
    EXPECT_FALSE(check.take(A, START, [&](core::Diagnostic) { called = true; }));
    EXPECT_FALSE(called);
}

// ---- Start-up and the launcher page's check ----

class LaunchCheckStart : public DesktopFixture {};

TEST_F(LaunchCheckStart, ThePagesFirstCheckTakesTheProbeStartedAtLaunch) {
    set_servers({std::string(A), std::string(B)});
    probe_answer_ = healthy_diagnostic(120);
    start();
    // Only A is probed at start, with the same time limit that check_active uses.
    EXPECT_EQ(probes_,
              (std::vector<ProbeCall>{{std::string(A), desktop::CHECK_ACTIVE_TIME_LIMIT}}));
    const auto first = call("check_active");
    ASSERT_TRUE(first);
    EXPECT_NE(first->find(R"("latency_ms":120)"), std::string::npos) << *first;
    EXPECT_EQ(probes_.size(), 1u) << "the probe runs once";
    // The taken launch result is still stored on the server, as a fresh check would store it.
    EXPECT_EQ(settings().servers.front().last_ok, static_cast<uint64_t>(TEST_NOW));
    EXPECT_EQ(settings().servers.front().last_latency_ms, 120u);

    // Later checks probe again.
    probe_answer_ = healthy_diagnostic(7);
    const auto second = call("check_active");
    ASSERT_TRUE(second);
    EXPECT_NE(second->find(R"("latency_ms":7)"), std::string::npos) << *second;
    EXPECT_EQ(probes_.size(), 2u);
}

TEST_F(LaunchCheckStart, AnOldResultIsNotTaken) {
    set_servers({std::string(A)});
    start();
    // Moving the clock by FRESH_FOR makes the launch result too old, so the page's check probes
    // again.
    ticks_ += LaunchCheck::FRESH_FOR;
    ASSERT_TRUE(call("check_active"));
    EXPECT_EQ(probes_.size(), 2u);
}

TEST_F(LaunchCheckStart, AnotherActiveServerIsProbedItself) {
    set_servers({std::string(A), std::string(B)});
    start();
    // After selecting B the page checks a server other than the one probed at launch.
    ASSERT_TRUE(call("select_server", R"({"url":"https://b.example.org/"})"));
    ASSERT_TRUE(call("check_active"));
    const auto limit = desktop::CHECK_ACTIVE_TIME_LIMIT;
    EXPECT_EQ(probes_, (std::vector<ProbeCall>{{std::string(A), limit}, {std::string(B), limit}}));
}

TEST_F(LaunchCheckStart, NoProbeAtLaunchWithoutAnActiveServer) {
    // No servers are set, so there is nothing to probe.
    start();
    EXPECT_TRUE(probes_.empty());
}

}  // namespace
}  // namespace orva::test
