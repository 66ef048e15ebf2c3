// The zoom level's steps, bounds and notice.
#include "core/zoom.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orva::core {
namespace {

struct ZoomCase {
    std::string name;
    double current;
    std::optional<double> step;
    double level;
    std::string notice;
};

class ZoomLevelTest : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(ZoomLevelTest, StepsRoundsAndClamps) {
    const double level = next_zoom_level(GetParam().current, GetParam().step);
    EXPECT_DOUBLE_EQ(level, GetParam().level);
    EXPECT_EQ(zoom_notice(level), GetParam().notice);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, ZoomLevelTest,
    ::testing::Values(ZoomCase{"In", 1.0, 0.1, 1.1, "Zoom : 110 %"},
                      ZoomCase{"Out", 1.0, -0.1, 0.9, "Zoom : 90 %"},
                      ZoomCase{"InAtTheTop", 2.0, 0.1, 2.0, "Zoom : 200 %"},
                      ZoomCase{"OutAtTheBottom", 0.5, -0.1, 0.5, "Zoom : 50 %"},
                      ZoomCase{"RoundedAfterTheStep", 1.27, 0.1, 1.4, "Zoom : 140 %"},
                      ZoomCase{"RoundedDown", 1.23, -0.1, 1.1, "Zoom : 110 %"},
                      ZoomCase{"Reset", 1.7, std::nullopt, 1.0, "Zoom : 100 %"},
                      ZoomCase{"ResetFromTheBottom", 0.5, std::nullopt, 1.0, "Zoom : 100 %"},
                      ZoomCase{"BelowTheRange", 0.2, 0.1, 0.5, "Zoom : 50 %"}),
    [](const auto& row) { return row.param.name; });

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
