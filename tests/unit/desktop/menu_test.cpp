#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "desktop/menu.h"
#include "desktop_fixture.h"

namespace orva::test {
namespace {

using desktop::MenuItem;
using desktop::MenuItemKind;
using desktop::StandardItem;

// One line per item: "id|label|accelerator", "standard:<n>" or "—".
std::vector<std::string> describe(const desktop::Submenu& submenu) {
    std::vector<std::string> lines;
    for (const auto& item : submenu.items) {
        switch (item.kind) {
            case MenuItemKind::Action:
                lines.push_back(item.id + "|" + item.label + "|" + item.accelerator.value_or(""));
                break;
            case MenuItemKind::Standard:
                lines.push_back("standard:" + std::to_string(static_cast<int>(*item.standard)));
                break;
            case MenuItemKind::Separator:
                lines.push_back("—");
                break;
        }
    }
    return lines;
}

std::string standard(StandardItem item) {
    return "standard:" + std::to_string(static_cast<int>(item));
}

TEST(MenuBar, GroupsIdsLabelsAndAccelerators) {
    const auto bar = desktop::build_menu_bar();
    std::vector<std::string> titles;
    for (const auto& submenu : bar) {
        titles.push_back(submenu.title);
    }
    ASSERT_EQ(titles, (std::vector<std::string>{"ORVA Agenda", "Édition", "Agenda", "Outils",
                                                "Affichage", "Fenêtre"}));
    EXPECT_EQ(describe(bar[0]),
              (std::vector<std::string>{
                  standard(StandardItem::About), "update|Rechercher une mise à jour…|", "—",
                  "server|Connexion serveur…|CmdOrCtrl+,", "—", standard(StandardItem::Quit)}));
    EXPECT_EQ(describe(bar[1]),
              (std::vector<std::string>{standard(StandardItem::Undo), standard(StandardItem::Redo),
                                        "—", standard(StandardItem::Cut),
                                        standard(StandardItem::Copy), standard(StandardItem::Paste),
                                        standard(StandardItem::SelectAll)}));
    EXPECT_EQ(
        describe(bar[2]),
        (std::vector<std::string>{
            "page:home|Agenda|CmdOrCtrl+Shift+H",
            "page:prepare|Préparer les audiences|CmdOrCtrl+Shift+A",
            "page:receive|Mes audiences|CmdOrCtrl+Shift+M", "page:notes|Notes|CmdOrCtrl+Shift+N",
            "page:board|Tableau de bord|", "page:settings|Paramétrage des audiences|", "—",
            "full|Ouvrir la plateforme ORVA complète|", "reload|Recharger la page|CmdOrCtrl+R"}));
    EXPECT_EQ(describe(bar[3]),
              (std::vector<std::string>{"page:office|Outils du bureau|",
                                        "page:files|Mes fichiers (ORVA Cloud)|"}));
    EXPECT_EQ(describe(bar[4]), (std::vector<std::string>{
                                    "zoom-in|Agrandir|CmdOrCtrl+=", "zoom-out|Réduire|CmdOrCtrl+-",
                                    "zoom-reset|Taille réelle|CmdOrCtrl+0", "—",
                                    standard(StandardItem::ToggleFullScreen)}));
    EXPECT_EQ(describe(bar[5]), (std::vector<std::string>{standard(StandardItem::Minimize),
                                                          standard(StandardItem::Maximize), "—",
                                                          standard(StandardItem::CloseWindow)}));
}

TEST(MenuBar, AcceleratorsAreUnique) {
    std::vector<std::string> seen;
    for (const auto& submenu : desktop::build_menu_bar()) {
        for (const auto& item : submenu.items) {
            if (item.accelerator) {
                EXPECT_EQ(std::count(seen.begin(), seen.end(), *item.accelerator), 0)
                    << *item.accelerator;
                seen.push_back(*item.accelerator);
            }
        }
    }
    EXPECT_EQ(seen.size(), 9u);
}

constexpr std::string_view A = "https://agenda.example.org/";
constexpr std::string_view REFRESH = "window.refreshDesktopState&&window.refreshDesktopState()";
constexpr std::string_view DRAWER = "window.showServerSettings&&window.showServerSettings()";

class MenuEventTest : public DesktopFixture {
  protected:
    void SetUp() override {
        start();
        desktop_.hooks.start_update_check = [this](bool interactive) {
            update_checks_.push_back(interactive);
        };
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
    ASSERT_TRUE(shell_.focus("settings"));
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

TEST_F(MenuEventTest, ReloadOnlyTouchesThePlatformWindow) {
    events_.on_menu_item("reload");
    EXPECT_TRUE(shell_.window("settings").scripts.empty());
    set_servers({std::string(A)});
    events_.on_menu_item("page:home");
    events_.on_menu_item("reload");
    EXPECT_EQ(shell_.window("main").scripts, (std::vector<std::string>{"location.reload()"}));
    EXPECT_FALSE(shell_.window("settings").visible);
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
    EXPECT_DOUBLE_EQ(*zooms_[0], 0.1);
    EXPECT_DOUBLE_EQ(*zooms_[1], -0.1);
    EXPECT_FALSE(zooms_[2]);
}

TEST_F(MenuEventTest, FeaturesNotAttachedAreSkipped) {
    desktop_.hooks = {};
    for (const auto* id : {"update", "zoom-in", "zoom-out", "zoom-reset"}) {
        events_.on_menu_item(id);
    }
    EXPECT_FALSE(shell_.window("settings").visible);
}

}  // namespace
}  // namespace orva::test
