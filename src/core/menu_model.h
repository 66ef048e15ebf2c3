// The application menu bar's model, built once from the page catalogue.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orva::core {

// Items the toolkit provides with its own text, accelerator and behaviour; they never reach the
// menu-event handler.
enum class StandardItem {
    About,
    Quit,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    FindInPage,
    Print,
    ToggleFullScreen,
    Minimize,
    Maximize,
    CloseWindow,
};

// Whether the key of a standard item acts before the page sees it. Every other key reaches the
// focused page first and acts only when the page leaves it alone; quitting and closing a window
// always act, so that no page can hold the user in (a page that must keep its window asks
// through its beforeunload handler instead).
bool acts_before_the_page(StandardItem item);

enum class MenuItemKind { Action, Standard, Separator };

struct MenuItem {
    MenuItemKind kind = MenuItemKind::Action;
    std::string id;     // Action only
    std::string label;  // Action only
    // Action only, in the "CmdOrCtrl+Shift+N" syntax (CmdOrCtrl is Ctrl here).
    std::optional<std::string> accelerator;
    std::optional<StandardItem> standard;  // Standard only
    // Action only: the item shows a check mark, which the desktop sets (the item's own state is
    // not kept here).
    bool check = false;
    bool operator==(const MenuItem&) const = default;
};

struct Submenu {
    std::string title;
    std::vector<MenuItem> items;
    bool operator==(const Submenu&) const = default;
};

inline constexpr std::string_view PAGE_ITEM_PREFIX = "page:";

// The six submenus of the menu bar, in order: "ORVA Agenda", "Édition", "Agenda", "Outils",
// "Affichage", "Fenêtre". All items are enabled.
std::vector<Submenu> build_menu_bar();

}  // namespace orva::core
