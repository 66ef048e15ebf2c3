/*
 * Builds the menu bar as plain data. Small helpers make each item kind, and add_page_items fills
 * the "Agenda" and "Outils" submenus by looking up the ids of fixed groups in the catalogue. Page
 * items get PAGE_ITEM_PREFIX before the page id, so a handler can tell them from fixed actions
 * such as "reload". acts_before_the_page picks the standard items whose keys act before the page
 * sees them.
 */
#include "core/menu_model.h"

#include <array>
#include <utility>

#include "core/background.h"
#include "core/catalogue.h"

namespace orva::core {

namespace {

// The order of ids sets the order of items in the submenu.
constexpr std::array<std::string_view, 6> AGENDA_GROUP{"home",  "prepare", "receive",
                                                       "notes", "board",   "settings"};
constexpr std::array<std::string_view, 2> TOOLS_GROUP{"office", "files"};

MenuItem action(std::string id, std::string label, std::optional<std::string> accelerator = {}) {
    // The braces follow MenuItem's field order: kind, id, label, accelerator, standard, check.
    return {
        MenuItemKind::Action, std::move(id), std::move(label), std::move(accelerator), {}, false};
}

MenuItem check_item(std::string_view id, std::string_view label) {
    // check set, no accelerator.
    return {MenuItemKind::Action, std::string(id), std::string(label), {}, {}, true};
}

MenuItem standard(StandardItem item) {
    // A standard item carries no id or label; the toolkit gives its text.
    return {MenuItemKind::Standard, {}, {}, {}, item, false};
}

MenuItem separator() {
    return {MenuItemKind::Separator, {}, {}, {}, {}, false};
}

// Templated on N so groups of different sizes share this code.
template <std::size_t N>
void add_page_items(std::vector<MenuItem>& items, const std::array<std::string_view, N>& group) {
    for (const auto id : group) {
        // An id that find_menu_page does not find adds no item.
        if (const auto page = find_menu_page(id)) {
            std::optional<std::string> accelerator;
            if (page->accelerator) {
                accelerator = std::string(*page->accelerator);
            }
            // Example: page id "home" gives the item id "page:home".
            items.push_back(action(std::string(PAGE_ITEM_PREFIX) + std::string(page->id),
                                   std::string(page->label), std::move(accelerator)));
        }
    }
}

}  // namespace

std::vector<Submenu> build_menu_bar() {
    std::vector<Submenu> bar;
    // The accelerator "CmdOrCtrl+," opens the server connection item.
    bar.push_back({"ORVA Agenda",
                   {standard(StandardItem::About), action("update", "Rechercher une mise à jour…"),
                    check_item(LOGIN_START_ITEM, LOGIN_START_LABEL), separator(),
                    action("server", "Connexion serveur…", "CmdOrCtrl+,"), separator(),
                    standard(StandardItem::Quit)}});
    bar.push_back(
        {"Édition",
         {standard(StandardItem::Undo), standard(StandardItem::Redo), separator(),
          standard(StandardItem::Cut), standard(StandardItem::Copy), standard(StandardItem::Paste),
          standard(StandardItem::SelectAll), standard(StandardItem::FindInPage)}});
    Submenu agenda{"Agenda", {}};
    add_page_items(agenda.items, AGENDA_GROUP);
    // The separator parts the catalogue pages from the fixed actions below.
    agenda.items.push_back(separator());
    agenda.items.push_back(action("full", "Ouvrir la plateforme ORVA complète"));
    agenda.items.push_back(action("reload", "Recharger la page", "CmdOrCtrl+R"));
    agenda.items.push_back(standard(StandardItem::Print));
    bar.push_back(std::move(agenda));
    Submenu tools{"Outils", {}};
    add_page_items(tools.items, TOOLS_GROUP);
    bar.push_back(std::move(tools));
    bar.push_back({"Affichage",
                   {action("zoom-in", "Agrandir", "CmdOrCtrl+="),
                    action("zoom-out", "Réduire", "CmdOrCtrl+-"),
                    action("zoom-reset", "Taille réelle", "CmdOrCtrl+0"), separator(),
                    standard(StandardItem::ToggleFullScreen)}});
    bar.push_back({"Fenêtre",
                   {standard(StandardItem::Minimize), standard(StandardItem::Maximize), separator(),
                    standard(StandardItem::CloseWindow)}});
    return bar;
}

bool acts_before_the_page(StandardItem item) {
    // Only these two; every other item's key goes to the page first.
    return item == StandardItem::Quit || item == StandardItem::CloseWindow;
}

}  // namespace orva::core
