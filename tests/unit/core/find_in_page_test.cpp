/*
 * Checks the find-in-page position arithmetic: `find_step` moves the current match forward or
 * backward with wrap-around, `find_counted` sets the position for a fresh search, and
 * `find_count_label` renders the position as text. A `FindPosition` here is {match count, current
 * match}, with current counted from 1 and 0 meaning none.
 */
#include "core/find_in_page.h"

#include <gtest/gtest.h>

#include <string>

namespace orva::core {
namespace {

struct StepCase {
    std::string name;
    FindPosition from;
    bool forward;
    FindPosition to;
};

class FindStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(FindStepTest, WrapsAroundBothEnds) {
    EXPECT_EQ(find_step(GetParam().from, GetParam().forward), GetParam().to);
}

// Beyond plain wrapping, the rows pin the edge cases: zero matches stay {0, 0}, an out-of-range
// current restarts at 1 going forward, and no current going backward starts at the last match.
INSTANTIATE_TEST_SUITE_P(
    Steps, FindStepTest,
    ::testing::Values(StepCase{"NextFromFirst", {3, 1}, true, {3, 2}},
                      StepCase{"NextFromLastWraps", {3, 3}, true, {3, 1}},
                      StepCase{"PreviousFromFirstWraps", {3, 1}, false, {3, 3}},
                      StepCase{"PreviousFromMiddle", {5, 3}, false, {5, 2}},
                      StepCase{"SingleMatchStays", {1, 1}, true, {1, 1}},
                      StepCase{"NoMatchStaysEmpty", {0, 0}, true, {0, 0}},
                      StepCase{"OutOfRangeNextStartsAtFirst", {2, 7}, true, {2, 1}},
                      StepCase{"NoCurrentPreviousStartsAtLast", {4, 0}, false, {4, 4}}),
    [](const auto& row) { return row.param.name; });

TEST(FindInPage, ANewSearchHighlightsTheFirstMatch) {
    EXPECT_EQ(find_counted(3), (FindPosition{3, 1}));
    EXPECT_EQ(find_counted(0), (FindPosition{0, 0}));
}

// The label is "current sur count", "Aucun résultat" for zero matches, and empty when the second
// argument is false; the last line chains a new search of 3 and one step forward to get "2 sur 3".
TEST(FindInPage, CountLabel) {
    EXPECT_EQ(find_count_label({5, 2}, true), "2 sur 5");
    EXPECT_EQ(find_count_label({0, 0}, true), "Aucun résultat");
    EXPECT_EQ(find_count_label({3, 1}, false), "");
    EXPECT_EQ(find_count_label(find_step(find_counted(3), true), true), "2 sur 3");
}

}  // namespace
}  // namespace orva::core
