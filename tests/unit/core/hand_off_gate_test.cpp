/*
 * Drives one `HandOffGate` through timed request sequences and checks which requests it admits.
 * `admit` handles navigation hand-offs and `admit_new_window` handles new windows; both keep
 * per-window-label state inside the gate, so each row's requests are fed in order to a fresh gate.
 * Times are offsets from a fixed monotonic start, which keeps the results independent of the real
 * clock. The second table can first replay navigation hand-offs on "main", so it can test how the
 * two kinds of request share or don't share allowances.
 */
#include "core/hand_off_gate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orva::core {
namespace {

using std::chrono::milliseconds;

// One request: the window label it comes from, whether a user action started it, its time offset
// and the expected verdict.
struct Request {
    std::string label;
    bool user_started;
    long at_ms;  // since the first request
    bool admitted;
};

struct GateCase {
    std::string name;
    std::vector<Request> requests;
};

class HandOffGateTable : public testing::TestWithParam<GateCase> {};

TEST_P(HandOffGateTable, AdmitsAsExpected) {
    HandOffGate gate;
    // A fixed, non-zero base instant; only the differences between request times matter to the
    // gate.
    const MonotonicTime start{std::chrono::hours(10)};
    int index = 0;
    // The same gate sees every request of the row, so each verdict depends on the ones admitted
    // before it; the index in the message locates a failing step.
    for (const Request& request : GetParam().requests) {
        EXPECT_EQ(
            gate.admit(request.label, request.user_started, start + milliseconds(request.at_ms)),
            request.admitted)
            << "request " << index << " at " << request.at_ms << " ms";
        ++index;
    }
}

// Per the rows, unprompted requests pass at most once per 5000 ms from the last admitted one, and
// refused requests don't restart that wait. User-started requests bypass the wait and don't use it
// up, but pass at most three per sliding 1000 ms (0, 100, 200 pass; 1000 passes because 0 has left
// the span; 1099 fails with 100, 200, 1000 still inside; 1100 passes). Each label is counted on
// its own.
INSTANTIATE_TEST_SUITE_P(
    Table, HandOffGateTable,
    testing::Values(GateCase{"first_unprompted_passes", {{"main", false, 0, true}}},
                    GateCase{"unprompted_spaced_by_the_interval",
                             {{"main", false, 0, true},
                              {"main", false, 1, false},
                              {"main", false, 4999, false},
                              {"main", false, 5000, true},
                              {"main", false, 9999, false},
                              {"main", false, 10000, true}}},
                    GateCase{"dropped_requests_do_not_extend_the_wait",
                             {{"main", false, 0, true},
                              {"main", false, 2000, false},
                              {"main", false, 4000, false},
                              {"main", false, 5000, true}}},
                    GateCase{"user_started_passes_during_the_unprompted_wait",
                             {{"main", false, 0, true},
                              {"main", false, 10, false},
                              {"main", true, 20, true},
                              {"main", false, 30, false}}},
                    GateCase{"user_started_does_not_use_the_unprompted_allowance",
                             {{"main", true, 0, true}, {"main", false, 1, true}}},
                    GateCase{"user_started_burst_capped_per_span",
                             {{"main", true, 0, true},
                              {"main", true, 100, true},
                              {"main", true, 200, true},
                              {"main", true, 300, false},
                              {"main", true, 999, false},
                              {"main", true, 1000, true},
                              {"main", true, 1099, false},
                              {"main", true, 1100, true}}},
                    GateCase{"windows_apart",
                             {{"main", false, 0, true},
                              {"popup-1", false, 1, true},
                              {"popup-2", false, 2, true},
                              {"main", false, 3, false},
                              {"popup-1", false, 4, false}}},
                    GateCase{"forgotten_windows_start_afresh",
                             {{"main", false, 0, true},
                              {"popup-1", true, 60000, true},
                              {"main", false, 60001, true},
                              {"main", false, 60002, false}}}),
    [](const testing::TestParamInfo<GateCase>& row) { return row.param.name; });

// ---- New windows ----

struct NewWindowRequest {
    // Label of the window asking for the new window.
    std::string label;
    // Whether the request came from a user action rather than from the page on its own.
    bool user_started;
    // Identifier of the user action behind the request; rows use 0 for unprompted requests.
    uint64_t user_action;
    // Time of the request, in milliseconds after the fixed start.
    long at_ms;  // since the first request
    // Whether `admit_new_window` is expected to let this request through.
    bool admitted;
};

// One row: a suffix for the test name, the new-window requests in order, and optional navigation
// hand-offs replayed before them.
struct NewWindowCase {
    std::string name;
    std::vector<NewWindowRequest> requests;
    // Hand-offs of navigations asked before the new windows: {user_started, at_ms}.
    std::vector<std::pair<bool, long>> hand_offs_before = {};
};

class NewWindowGateTable : public testing::TestWithParam<NewWindowCase> {};

TEST_P(NewWindowGateTable, OneNewWindowPerUserAction) {
    HandOffGate gate;
    const MonotonicTime start{std::chrono::hours(10)};
    // Replays the earlier navigations on "main" only to leave state in the gate; their verdicts
    // are not checked, and the cast discards the result.
    for (const auto& [user_started, at_ms] : GetParam().hand_offs_before) {
        (void)gate.admit("main", user_started, start + milliseconds(at_ms));
    }
    int index = 0;
    for (const NewWindowRequest& request : GetParam().requests) {
        EXPECT_EQ(gate.admit_new_window(request.label, request.user_started, request.user_action,
                                        start + milliseconds(request.at_ms)),
                  request.admitted)
            << "request " << index << " at " << request.at_ms << " ms";
        ++index;
    }
}

// Per the rows, a given user action opens at most one new window per label, even when repeated
// within a second. A different action gets its own window, and a second label may use the same
// action number. Unprompted new windows share the 5000 ms wait with unprompted navigations: after
// a navigation at 0, the window at 1000 is refused and the one at 5000 passes. Three user-started
// navigations beforehand do not stop a new window for a fresh action.
INSTANTIATE_TEST_SUITE_P(
    Table, NewWindowGateTable,
    testing::Values(NewWindowCase{"one_key_press_eight_requests",
                                  {{"main", true, 7, 0, true},
                                   {"main", true, 7, 1, false},
                                   {"main", true, 7, 2, false},
                                   {"main", true, 7, 3, false},
                                   {"main", true, 7, 4, false},
                                   {"main", true, 7, 5, false},
                                   {"main", true, 7, 6, false},
                                   {"main", true, 7, 7, false}}},
                    NewWindowCase{"each_action_its_own",
                                  {{"main", true, 1, 0, true},
                                   {"main", true, 2, 10, true},
                                   {"main", true, 2, 20, false},
                                   {"main", true, 3, 30, true}}},
                    NewWindowCase{"the_engine_carries_an_action_into_timers_within_a_second",
                                  {{"main", true, 4, 0, true}, {"main", true, 4, 999, false}}},
                    NewWindowCase{"windows_count_their_own_actions",
                                  {{"main", true, 1, 0, true},
                                   {"popup-1", true, 1, 1, true},
                                   {"popup-1", true, 1, 2, false}}},
                    NewWindowCase{"unprompted_share_the_allowance_of_navigations",
                                  {{"main", false, 0, 1000, false},
                                   {"main", false, 0, 5000, true},
                                   {"main", false, 0, 5001, false},
                                   {"main", true, 0, 5002, true}},
                                  {{false, 0}}},
                    NewWindowCase{"user_started_hand_offs_leave_the_action_its_window",
                                  {{"main", true, 9, 10, true}},
                                  {{true, 0}, {true, 1}, {true, 2}}}),
    [](const testing::TestParamInfo<NewWindowCase>& row) { return row.param.name; });

}  // namespace
}  // namespace orva::core
