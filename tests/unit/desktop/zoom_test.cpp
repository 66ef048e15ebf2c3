// The zoom through the in-memory shell: saved first, then every platform window and pop-up, and
// the notice in the platform window only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "desktop/page_scripts.h"
#include "desktop/platform_window.h"
#include "desktop/popups.h"
#include "desktop/zoom.h"
#include "desktop_fixture.h"

namespace orva::test {
namespace {

constexpr std::string_view A = "https://a.example.org/";

class ZoomTest : public DesktopFixture {
  protected:
    void SetUp() override {
        start();
        set_servers({std::string(A)});
    }

    void store_zoom(double zoom) {
        ASSERT_TRUE(state_.update_settings([zoom](core::Settings& settings) {
            settings.window.zoom = zoom;
            return base::Result<void, std::string>{};
        }));
    }

    void open_platform_and_popup() {
        ASSERT_TRUE(desktop::open_platform_window(desktop_, "/agenda/"));
        events_.on_new_window(
            {"main", "https://a.example.org/agenda/x", url::parse_url(A)->origin()});
        shell_.run_posted();
        ASSERT_TRUE(shell_.exists("popup-1"));
    }

    static std::string notice(std::string_view text) {
        return desktop::page_alert_script(desktop::AlertLevel::Info, text);
    }
};

struct ZoomCase {
    std::string name;
    double stored;
    std::optional<double> step;
    double level;
    std::string notice;
};

class ZoomStepTest : public ZoomTest, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(ZoomStepTest, IsSavedThenAppliedToEveryPlatformWindow) {
    const ZoomCase& row = GetParam();
    store_zoom(row.stored);
    open_platform_and_popup();
    shell_.window("settings").zoom = 1.0;
    desktop::apply_zoom(desktop_, row.step);
    ASSERT_TRUE(saved());
    EXPECT_DOUBLE_EQ(saved()->window.zoom, row.level);
    EXPECT_DOUBLE_EQ(shell_.window("main").zoom, row.level);
    EXPECT_DOUBLE_EQ(shell_.window("popup-1").zoom, row.level);
    EXPECT_EQ(shell_.window("settings").zoom, 1.0);  // the local window is never zoomed
    EXPECT_EQ(shell_.window("main").scripts, (std::vector<std::string>{notice(row.notice)}));
    EXPECT_TRUE(shell_.window("popup-1").scripts.empty());
    EXPECT_TRUE(shell_.window("settings").scripts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ZoomStepTest,
    ::testing::Values(ZoomCase{"InFromOne", 1.0, 0.1, 1.1, "Zoom : 110 %"},
                      ZoomCase{"OutFromOne", 1.0, -0.1, 0.9, "Zoom : 90 %"},
                      ZoomCase{"InAtTheTopSavesAgain", 2.0, 0.1, 2.0, "Zoom : 200 %"},
                      ZoomCase{"OutAtTheBottom", 0.5, -0.1, 0.5, "Zoom : 50 %"},
                      ZoomCase{"RoundedAfterTheStep", 1.27, 0.1, 1.4, "Zoom : 140 %"},
                      ZoomCase{"Reset", 1.6, std::nullopt, 1.0, "Zoom : 100 %"}),
    [](const auto& row) { return row.param.name; });

TEST_F(ZoomTest, OnlyPopupsOpenGetTheLevelWithoutANotice) {
    open_platform_and_popup();
    ASSERT_EQ(shell_.user_closes(events_, "main"), shell::CloseVerdict::Allow);
    shell_.run_posted();
    const auto local_scripts = shell_.window("settings").scripts.size();
    desktop::apply_zoom(desktop_, 0.1);
    EXPECT_DOUBLE_EQ(shell_.window("popup-1").zoom, 1.1);
    EXPECT_TRUE(shell_.window("popup-1").scripts.empty());
    EXPECT_EQ(shell_.window("settings").scripts.size(), local_scripts);
    EXPECT_DOUBLE_EQ(saved()->window.zoom, 1.1);
}

TEST_F(ZoomTest, AWindowThatRefusesKeepsItsZoomAndTheOthersChange) {
    open_platform_and_popup();
    shell_.fail("set_zoom", "main");
    desktop::apply_zoom(desktop_, 0.1);
    EXPECT_DOUBLE_EQ(shell_.window("main").zoom, 1.0);
    EXPECT_DOUBLE_EQ(shell_.window("popup-1").zoom, 1.1);
    EXPECT_EQ(shell_.window("main").scripts, (std::vector<std::string>{notice("Zoom : 110 %")}));
}

TEST_F(ZoomTest, AFailedSaveChangesNoWindowButTheNextStepStartsFromTheNewLevel) {
    open_platform_and_popup();
    // The settings folder replaced by a file: the save cannot create its temporary file.
    std::filesystem::remove_all(dir_);
    std::ofstream(dir_) << "not a folder";
    desktop::apply_zoom(desktop_, 0.1);
    EXPECT_DOUBLE_EQ(shell_.window("main").zoom, 1.0);
    EXPECT_DOUBLE_EQ(shell_.window("popup-1").zoom, 1.0);
    EXPECT_TRUE(shell_.window("main").scripts.empty());
    EXPECT_DOUBLE_EQ(settings().window.zoom, 1.1);

    std::filesystem::remove(dir_);
    desktop::apply_zoom(desktop_, 0.1);
    EXPECT_DOUBLE_EQ(saved()->window.zoom, 1.2);
    EXPECT_DOUBLE_EQ(shell_.window("main").zoom, 1.2);
    EXPECT_EQ(shell_.window("main").scripts, (std::vector<std::string>{notice("Zoom : 120 %")}));
}

TEST_F(ZoomTest, AnUnusableLockChangesNothing) {
    open_platform_and_popup();
    const auto before = saved();
    (void)state_.update_settings([](core::Settings&) -> base::Result<void, std::string> {
        throw std::runtime_error("writer failed");
    });
    desktop::apply_zoom(desktop_, 0.1);
    EXPECT_DOUBLE_EQ(shell_.window("main").zoom, 1.0);
    EXPECT_DOUBLE_EQ(shell_.window("popup-1").zoom, 1.0);
    EXPECT_TRUE(shell_.window("main").scripts.empty());
    EXPECT_EQ(saved(), before);
}

TEST_F(ZoomTest, WithoutWindowsTheLevelIsStillSavedForTheNextOnes) {
    desktop::apply_zoom(desktop_, -0.1);
    EXPECT_DOUBLE_EQ(saved()->window.zoom, 0.9);
    EXPECT_TRUE(shell_.window("settings").scripts.empty());
    ASSERT_TRUE(desktop::open_platform_window(desktop_, "/agenda/"));
    EXPECT_DOUBLE_EQ(shell_.window("main").spec.zoom, 0.9);
}

}  // namespace
}  // namespace orva::test
