// The zoom level's steps, bounds and notice.
#include "core/zoom.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orva::core {
namespace {

// A step of nullopt means a reset. level is the expected result and notice is its percentage text.
struct ZoomCase {
    std::string name;
    double current;
    std::optional<double> step;
    double level;
    std::string notice;
};

class ZoomLevelTest : public ::testing::TestWithParam<ZoomCase> {};

// EXPECT_DOUBLE_EQ allows for the last-bit error of sums such as 1.0 + 0.1.
TEST_P(ZoomLevelTest, StepsRoundsAndClamps) {
    const double level = next_zoom_level(GetParam().current, GetParam().step);
    EXPECT_DOUBLE_EQ(level, GetParam().level);
    EXPECT_EQ(zoom_notice(level), GetParam().notice);
}

// The level is rounded to tenths after the step: 1.27 + 0.1 = 1.37 gives 1.4, and 1.23 − 0.1 =
// 1.13 gives 1.1. It is then held within 0.5 to 2.0, so 0.2 + 0.1 = 0.3 rises to 0.5. A reset
// gives 1.0 from any current level.
INSTANTIATE_TEST_SUITE_P(
    Levels, ZoomLevelTest,
    ::testing::Values(
        ZoomCase{.name = "In", .current = 1.0, .step = 0.1, .level = 1.1, .notice = "Zoom : 110 %"},
        ZoomCase{
            .name = "Out", .current = 1.0, .step = -0.1, .level = 0.9, .notice = "Zoom : 90 %"},
        ZoomCase{.name = "InAtTheTop",
                 .current = 2.0,
                 .step = 0.1,
                 .level = 2.0,
                 .notice = "Zoom : 200 %"},
        ZoomCase{.name = "OutAtTheBottom",
                 .current = 0.5,
                 .step = -0.1,
                 .level = 0.5,
                 .notice = "Zoom : 50 %"},
        ZoomCase{.name = "RoundedAfterTheStep",
                 .current = 1.27,
                 .step = 0.1,
                 .level = 1.4,
                 .notice = "Zoom : 140 %"},
        ZoomCase{.name = "RoundedDown",
                 .current = 1.23,
                 .step = -0.1,
                 .level = 1.1,
                 .notice = "Zoom : 110 %"},
        ZoomCase{.name = "Reset",
                 .current = 1.7,
                 .step = std::nullopt,
                 .level = 1.0,
                 .notice = "Zoom : 100 %"},
        ZoomCase{.name = "ResetFromTheBottom",
                 .current = 0.5,
                 .step = std::nullopt,
                 .level = 1.0,
                 .notice = "Zoom : 100 %"},
        ZoomCase{.name = "BelowTheRange",
                 .current = 0.2,
                 .step = 0.1,
                 .level = 0.5,
                 .notice = "Zoom : 50 %"}),
    [](const auto& row) { return row.param.name; });

// The exact comparison shows that rounding keeps repeated steps from drifting. Steps past the top
// stay at 2.0. Five steps down then read 150 %, so each step moves one tenth.
TEST(ZoomLevel, RepeatedStepsLandOnTenthsAndStopAtTheBounds) {
    double level = 0.5;
    for (int i = 0; i < 20; ++i) {
        level = next_zoom_level(level, ZOOM_STEP);
    }
    EXPECT_EQ(level, 2.0);
    for (int i = 0; i < 5; ++i) {
        level = next_zoom_level(level, -ZOOM_STEP);
    }
    EXPECT_EQ(zoom_notice(level), "Zoom : 150 %");
}

}  // namespace
}  // namespace orva::core
