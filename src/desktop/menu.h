// The application menu bar: its model, built once from the page catalogue, and the handler of
// the chosen items. The toolkit layer turns the model into its own menus and reports the id of
// every non-standard item chosen.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/desktop.h"

namespace orva::desktop {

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
    ToggleFullScreen,
    Minimize,
    Maximize,
    CloseWindow,
};

enum class MenuItemKind { Action, Standard, Separator };

struct MenuItem {
    MenuItemKind kind = MenuItemKind::Action;
    std::string id;     // Action only
    std::string label;  // Action only
    // Action only, in the "CmdOrCtrl+Shift+N" syntax (CmdOrCtrl is Ctrl here).
    std::optional<std::string> accelerator;
    std::optional<StandardItem> standard;  // Standard only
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

// Carries out the item `id`: "page:<id>" opens the platform window on that page (the local window
// when it cannot open); "server" shows the server drawer; "update" starts the interactive update
// check; "reload" reloads the platform page; "full" opens the full platform in the browser; the
// zoom items change the zoom. Any other id does nothing.
void handle_menu_item(Desktop& desktop, std::string_view id);

}  // namespace orva::desktop
