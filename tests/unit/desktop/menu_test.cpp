/*
 * Tests how menu items are dispatched through events_.on_menu_item. Page items open or navigate
 * the platform window, server shows the launcher's server drawer, reload goes to the platform web
 * view in front, and full opens the dashboard in the browser. Update and zoom reach hooks, while
 * unknown ids and detached hooks do nothing. SetUp starts the desktop, records hook calls and
 * hides the launcher, so each test can see whether an item brought it forward.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "desktop/menu.h"
#include "desktop/popups.h"
#include "desktop_fixture.h"

namespace orva::test {
namespace {

constexpr std::string_view A = "https://agenda.example.org/";
constexpr std::string_view REFRESH = "window.refreshDesktopState&&window.refreshDesktopState()";
// Script that opens the server drawer in the launcher's page.
constexpr std::string_view DRAWER = "window.showServerSettings&&window.showServerSettings()";

class MenuEventTest : public DesktopFixture {
  protected:
    void SetUp() override {
        start();
        desktop_.hooks.start_update_check = [this](bool interactive) {
            // Records whether each update check was started interactively.
            update_checks_.push_back(interactive);
        };
        // Records each zoom step; nullopt stands for a reset.
        desktop_.hooks.apply_zoom = [this](std::optional<double> step) { zooms_.push_back(step); };
        ASSERT_TRUE(shell_.hide("settings"));
    }
    std::vector<bool> update_checks_;
    std::vector<std::optional<double>> zooms_;
};

TEST_F(MenuEventTest, PageItemsOpenThenNavigateThePlatformWindow) {
    set_servers({std::string(A)});
    events_.on_menu_item("page:notes");
    ASSERT_TRUE(shell_.exists("main"));
    EXPECT_EQ(shell_.window("main").spec.url,
              "https://agenda.example.org/agenda/notes/?orva_app=agenda");
    // The launcher is focused so that the next item must refocus the platform window itself.
    ASSERT_TRUE(shell_.focus("settings"));
    // A second page item navigates the existing window to the bare URL; page:files leads to
    // /cloud/.
    events_.on_menu_item("page:files");
    EXPECT_EQ(shell_.window("main").navigations,
              (std::vector<std::string>{"https://agenda.example.org/cloud/"}));
    EXPECT_TRUE(shell_.window("main").focused);
}

TEST_F(MenuEventTest, PageItemWithoutServerShowsTheLocalWindow) {
    events_.on_menu_item("page:files");
    EXPECT_FALSE(shell_.exists("main"));
    EXPECT_TRUE(shell_.window("settings").visible);
    EXPECT_EQ(shell_.window("settings").scripts.back(), REFRESH);
}

TEST_F(MenuEventTest, UnknownIdsDoNothing) {
    set_servers({std::string(A)});
    // Ids match only exactly: wrong case, an empty or unknown page, a missing prefix and an empty
    // id are all ignored.
    for (const auto* id : {"page:missing", "page:", "page:Notes", "notes", "Server", "", "zoom"}) {
        events_.on_menu_item(id);
    }
    EXPECT_FALSE(shell_.exists("main"));
    EXPECT_FALSE(shell_.window("settings").visible);
    EXPECT_TRUE(shell_.window("settings").scripts.empty());
    EXPECT_TRUE(update_checks_.empty());
    EXPECT_TRUE(zooms_.empty());
}

TEST_F(MenuEventTest, ServerShowsTheDrawerEvenWithThePlatformWindowOpen) {
    set_servers({std::string(A)});
    events_.on_menu_item("page:home");
    events_.on_menu_item("server");
    EXPECT_TRUE(shell_.window("settings").visible);
    EXPECT_TRUE(shell_.window("settings").focused);
    EXPECT_EQ(shell_.window("settings").scripts.back(), DRAWER);
}

TEST_F(MenuEventTest, ReloadGoesThroughTheWebViewOfThePlatformWindowInFront) {
    events_.on_menu_item("reload");
    // Without a platform window, reload does nothing, not even in the launcher.
    EXPECT_EQ(shell_.window("settings").reloads, 0U);
    set_servers({std::string(A)});
    events_.on_menu_item("page:home");
    events_.on_menu_item("reload");
    EXPECT_EQ(shell_.window("main").reloads, 1U);
    EXPECT_TRUE(shell_.window("main").scripts.empty()) << "a dead page runs no script";
    EXPECT_FALSE(shell_.window("settings").visible);

    const auto origin = url::parse_url(A)->origin();
    // A pop-up opened from main and placed in front takes the reload, and main is not reloaded
    // again.
    desktop::create_popup_window(desktop_, std::string(A) + "agenda/notes/", origin, "main");
    ASSERT_TRUE(shell_.exists("popup-1"));
    ASSERT_TRUE(shell_.focus("popup-1"));
    events_.on_menu_item("reload");
    EXPECT_EQ(shell_.window("popup-1").reloads, 1U);
    EXPECT_EQ(shell_.window("main").reloads, 1U);
}

TEST_F(MenuEventTest, FullPlatformOpensTheDashboardInTheBrowser) {
    set_servers({std::string(A)});
    events_.on_menu_item("full");
    EXPECT_EQ(shell_.opened_urls,
              (std::vector<std::string>{"https://agenda.example.org/dashboard/"}));
    EXPECT_FALSE(shell_.exists("main"));
    EXPECT_FALSE(shell_.window("settings").visible);
}

TEST_F(MenuEventTest, FullPlatformWithoutServerShowsTheLocalWindow) {
    events_.on_menu_item("full");
    EXPECT_TRUE(shell_.opened_urls.empty());
    EXPECT_TRUE(shell_.window("settings").visible);
}

TEST_F(MenuEventTest, UpdateAndZoomItemsReachTheirFeatures) {
    events_.on_menu_item("update");
    events_.on_menu_item("zoom-in");
    events_.on_menu_item("zoom-out");
    events_.on_menu_item("zoom-reset");
    EXPECT_EQ(update_checks_, (std::vector<bool>{true}));
    ASSERT_EQ(zooms_.size(), 3u);
    // zoom-in and zoom-out step by ±0.1, and zoom-reset passes no step.
    EXPECT_DOUBLE_EQ(*zooms_[0], 0.1);
    EXPECT_DOUBLE_EQ(*zooms_[1], -0.1);
    EXPECT_FALSE(zooms_[2]);
}

TEST_F(MenuEventTest, FeaturesNotAttachedAreSkipped) {
    // With every hook detached, the items are skipped without showing the launcher.
    desktop_.hooks = {};
    for (const auto* id : {"update", "zoom-in", "zoom-out", "zoom-reset"}) {
        events_.on_menu_item(id);
    }
    EXPECT_FALSE(shell_.window("settings").visible);
}

}  // namespace
}  // namespace orva::test
