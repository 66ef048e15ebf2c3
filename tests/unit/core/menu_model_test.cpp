/*
 * Checks the menu bar returned by build_menu_bar. It covers the titles and order of its six
 * submenus and, for each item, its id, label, accelerator, check flag or standard role. It also
 * checks that no two accelerators collide and which standard items acts_before_the_page picks. The
 * describe helper flattens a submenu into strings so that a whole submenu compares in one
 * expectation. Standard items are rendered by their enum's integer value.
 */
#include "core/menu_model.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace orva::core {
namespace {

// One line per item: "id|label|accelerator" (a check item ends with "|check"), "standard:<n>"
// or "—".
std::vector<std::string> describe(const core::Submenu& submenu) {
    // Each item becomes one string, so a failure prints the whole submenu side by side. A missing
    // accelerator prints as nothing, so an action without one ends in a bare "|", as in
    // "page:board|Tableau de bord|".
    std::vector<std::string> lines;
    for (const auto& item : submenu.items) {
        switch (item.kind) {
            case MenuItemKind::Action:
                lines.push_back(item.id + "|" + item.label + "|" + item.accelerator.value_or("") +
                                (item.check ? "|check" : ""));
                break;
            case MenuItemKind::Standard:
                // Standard items are written only as their enum's integer. The expectations
                // therefore build these strings with standard() rather than literals, and they
                // stay valid if the enum is renumbered.
                lines.push_back("standard:" + std::to_string(static_cast<int>(*item.standard)));
                break;
            case MenuItemKind::Separator:
                lines.push_back("—");
                break;
        }
    }
    return lines;
}

// Must produce exactly the text describe writes for a Standard item, or every standard entry in
// the expectations would mismatch.
std::string standard(StandardItem item) {
    return "standard:" + std::to_string(static_cast<int>(item));
}

TEST(MenuBar, GroupsIdsLabelsAndAccelerators) {
    const auto bar = core::build_menu_bar();
    std::vector<std::string> titles;
    for (const auto& submenu : bar) {
        titles.push_back(submenu.title);
    }
    // ASSERT rather than EXPECT because the expectations below index bar[0] through bar[5]; with
    // fewer submenus they would read out of range.
    ASSERT_EQ(titles, (std::vector<std::string>{"ORVA Agenda", "Édition", "Agenda", "Outils",
                                                "Affichage", "Fenêtre"}));
    // The check item has no accelerator, which is why its string has an empty field before
    // "|check".
    EXPECT_EQ(describe(bar[0]),
              (std::vector<std::string>{
                  standard(StandardItem::About), "update|Rechercher une mise à jour…|",
                  "login-start|Lancer à l'ouverture de session||check", "—",
                  "server|Connexion serveur…|CmdOrCtrl+,", "—", standard(StandardItem::Quit)}));
    EXPECT_EQ(
        describe(bar[1]),
        (std::vector<std::string>{standard(StandardItem::Undo), standard(StandardItem::Redo), "—",
                                  standard(StandardItem::Cut), standard(StandardItem::Copy),
                                  standard(StandardItem::Paste), standard(StandardItem::SelectAll),
                                  standard(StandardItem::FindInPage)}));
    EXPECT_EQ(
        describe(bar[2]),
        (std::vector<std::string>{
            "page:home|Agenda|CmdOrCtrl+Shift+H",
            "page:prepare|Préparer les audiences|CmdOrCtrl+Shift+A",
            "page:receive|Mes audiences|CmdOrCtrl+Shift+M", "page:notes|Notes|CmdOrCtrl+Shift+N",
            "page:board|Tableau de bord|", "page:settings|Paramétrage des audiences|", "—",
            "full|Ouvrir la plateforme ORVA complète|", "reload|Recharger la page|CmdOrCtrl+R",
            standard(StandardItem::Print)}));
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
    for (const auto& submenu : core::build_menu_bar()) {
        for (const auto& item : submenu.items) {
            if (item.accelerator) {
                // Fails on the second sighting of an accelerator and streams that accelerator into
                // the message, so the report shows which one repeats.
                EXPECT_EQ(std::count(seen.begin(), seen.end(), *item.accelerator), 0)
                    << *item.accelerator;
                seen.push_back(*item.accelerator);
            }
        }
    }
    // Nine is the sum of the accelerators in the expectations above: one in the first submenu,
    // five in the third and three in the fifth. Pinning the count catches an accelerator added or
    // dropped even while the rest stay unique.
    EXPECT_EQ(seen.size(), 9u);
}

// The page's editor shortcuts reach the page first; only leaving acts before it.
TEST(MenuBar, OnlyQuitAndCloseWindowActBeforeThePage) {
    std::vector<StandardItem> before;
    for (const auto& submenu : core::build_menu_bar()) {
        for (const auto& item : submenu.items) {
            // Only items with a standard role are passed to acts_before_the_page. Items are
            // collected in menu order, so the expected vector also fixes Quit before CloseWindow.
            if (item.standard && core::acts_before_the_page(*item.standard)) {
                before.push_back(*item.standard);
            }
        }
    }
    EXPECT_EQ(before, (std::vector<StandardItem>{StandardItem::Quit, StandardItem::CloseWindow}));
}

}  // namespace
}  // namespace orva::core
