/*
 * Builds the application's menu bar from the core's submenus and ties each item to an application
 * action. install registers one string-parametered "menu-item" action whose target is an item's
 * id, one parameterless action per row of the standard table, and one boolean-stated action per
 * check item, then builds the menu model and binds accelerators with their aliases. Plain and
 * check items report their id to the events object. Standard items run an editing command on the
 * active view, act on that view, ask to quit, or act on the front window. set_checked keeps each
 * check mark in line with the core's state.
 */
#include "gtk/menu_bar.h"

#include <array>
#include <string>
#include <vector>

#include "core/version.h"
#include "desktop/desktop.h"
#include "gtk/accelerators.h"
#include "gtk/find_bar.h"

namespace orva::gtk {
namespace {

// One action shared by every plain action item: items are told apart only by the string target,
// which is the item's id.
constexpr const char* ITEM_ACTION = "menu-item";
// A check item's action: this prefix and the item's id, with a boolean state (its check mark).
constexpr std::string_view CHECK_ACTION_PREFIX = "check-";

// For example, id "spell" gives "check-spell"; on_check_activate strips the same prefix to get the
// id back, so both must use this constant.
std::string check_action_name(std::string_view id) {
    return std::string(CHECK_ACTION_PREFIX) + std::string(id);
}

// One row links a core standard item to its application action. A non-null `editing` makes
// on_standard_activate run that command on the active view before it checks any other case.
struct StandardAction {
    core::StandardItem item;
    const char* name;  // application action
    const char* label;
    const char* accel;    // nullptr: none
    const char* editing;  // the web view's editing command, or nullptr
};

// Both lookups below scan this table in order and return the first match. A standard item missing
// here gets no menu entry, no accelerator and no action.
constexpr std::array<StandardAction, 14> STANDARD_ACTIONS{{
    {core::StandardItem::About, "about", "À propos d’ORVA Agenda", nullptr, nullptr},
    {core::StandardItem::Quit, "quit", "Quitter", "<Control>q", nullptr},
    {core::StandardItem::Undo, "undo", "Annuler", "<Control>z", WEBKIT_EDITING_COMMAND_UNDO},
    {core::StandardItem::Redo, "redo", "Rétablir", "<Control><Shift>z",
     WEBKIT_EDITING_COMMAND_REDO},
    {core::StandardItem::Cut, "cut", "Couper", "<Control>x", WEBKIT_EDITING_COMMAND_CUT},
    {core::StandardItem::Copy, "copy", "Copier", "<Control>c", WEBKIT_EDITING_COMMAND_COPY},
    {core::StandardItem::Paste, "paste", "Coller", "<Control>v", WEBKIT_EDITING_COMMAND_PASTE},
    {core::StandardItem::SelectAll, "select-all", "Tout sélectionner", "<Control>a",
     WEBKIT_EDITING_COMMAND_SELECT_ALL},
    {core::StandardItem::FindInPage, "find-in-page", "Rechercher dans la page…", "<Control>f",
     nullptr},
    {core::StandardItem::Print, "print", "Imprimer…", "<Control>p", nullptr},
    {core::StandardItem::ToggleFullScreen, "fullscreen", "Plein écran", "F11", nullptr},
    {core::StandardItem::Minimize, "minimize", "Minimiser", "<Control>m", nullptr},
    {core::StandardItem::Maximize, "maximize", "Maximiser", nullptr, nullptr},
    {core::StandardItem::CloseWindow, "close-window", "Fermer la fenêtre", "<Control>w", nullptr},
}};

// nullptr for an item not in the table: add_standard then adds nothing, and standard_accelerator
// returns nullptr.
const StandardAction* standard_action(core::StandardItem item) {
    for (const StandardAction& action : STANDARD_ACTIONS) {
        if (action.item == item)
            return &action;
    }
    return nullptr;
}

// Maps the name GIO reports on activation back to its row. install registered those names from
// this same table.
const StandardAction* standard_action(std::string_view name) {
    for (const StandardAction& action : STANDARD_ACTIONS) {
        if (name == action.name)
            return &action;
    }
    return nullptr;
}

// Before the window is realised there is no GdkWindow, so it counts as not full screen and the
// call asks for full screen.
void toggle_full_screen(GtkWindow* window) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    const bool full =
        surface != nullptr && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    if (full) {
        gtk_window_unfullscreen(window);
    } else {
        gtk_window_fullscreen(window);
    }
}

// The title and version are string_views, so they are copied into std::string to get terminated
// text. The temporaries last until the call returns.
void show_about(GtkWindow* parent) {
    gtk_show_about_dialog(parent, "program-name", std::string(core::APP_TITLE).c_str(), "version",
                          std::string(core::APP_VERSION).c_str(), "logo-icon-name", "orva-agenda",
                          nullptr);
}

// The page in front: its find bar, or the print dialog for it.
void carry_out_on_page(core::StandardItem item, WebKitWebView* view) {
    if (item == core::StandardItem::FindInPage) {
        open_find_bar(view);
        return;
    }
    // Print: the dialog is given the view's toplevel as parent only when that toplevel really is a
    // window. Afterwards the local reference to the operation is dropped.
    WebKitPrintOperation* operation = webkit_print_operation_new(view);
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    webkit_print_operation_run_dialog(operation,
                                      GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr);
    g_object_unref(operation);
}

// Every action item's accelerator, and the aliases browsers accept for it.
void set_item_accels(GtkApplication* app, const std::vector<core::Submenu>& menus) {
    // Each id gets its own detailed action, e.g. id "new-event" gives app.menu-item('new-event'),
    // so every item has its own accelerator set.
    const std::string action = std::string("app.") + ITEM_ACTION;
    for (const core::Submenu& submenu : menus) {
        for (const core::MenuItem& item : submenu.items) {
            if (item.kind != core::MenuItemKind::Action || !item.accelerator)
                continue;
            // An accelerator the converter cannot express yields nothing, and the item is left
            // without a binding.
            const auto accel = gtk_accelerator(*item.accelerator);
            if (!accel)
                continue;
            const auto aliases = accelerator_aliases(*accel);
            // The first entry is the primary accelerator, the aliases follow it, and the trailing
            // nullptr ends the array as GTK requires.
            std::vector<const gchar*> accels{accel->c_str()};
            for (const auto& alias : aliases)
                accels.push_back(alias.c_str());
            accels.push_back(nullptr);
            // Sinking makes the floating variant owned here, so the unref below frees it once the
            // detailed name has been printed.
            GVariant* target = g_variant_ref_sink(g_variant_new_string(item.id.c_str()));
            gchar* detailed = g_action_print_detailed_name(action.c_str(), target);
            gtk_application_set_accels_for_action(app, detailed, accels.data());
            g_free(detailed);
            g_variant_unref(target);
        }
    }
}

}  // namespace

const char* standard_accelerator(core::StandardItem item) {
    const StandardAction* action = standard_action(item);
    return action != nullptr ? action->accel : nullptr;
}

MenuBar::MenuBar(GtkApplication* app, GtkShell& shell, shell::ShellEvents& events)
    : app_(app), shell_(shell), events_(events) {}

void MenuBar::install(const std::vector<core::Submenu>& menus) {
    // The string parameter is the item id that on_item_activate reads. The action map keeps its
    // own reference, so the local one is dropped; the same holds for every action added below.
    GSimpleAction* item = g_simple_action_new(ITEM_ACTION, G_VARIANT_TYPE_STRING);
    g_signal_connect(item, "activate", G_CALLBACK(on_item_activate), this);
    g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(item));
    g_object_unref(item);
    for (const StandardAction& standard : STANDARD_ACTIONS) {
        GSimpleAction* action = g_simple_action_new(standard.name, nullptr);
        g_signal_connect(action, "activate", G_CALLBACK(on_standard_activate), this);
        g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(action));
        g_object_unref(action);
    }
    // Check items get a separate stateful action that starts unchecked; the core sets the true
    // mark later through set_checked.
    for (const core::Submenu& submenu : menus) {
        for (const core::MenuItem& entry : submenu.items) {
            if (entry.kind != core::MenuItemKind::Action || !entry.check)
                continue;
            GSimpleAction* action = g_simple_action_new_stateful(
                check_action_name(entry.id).c_str(), nullptr, g_variant_new_boolean(FALSE));
            g_signal_connect(action, "activate", G_CALLBACK(on_check_activate), this);
            g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(action));
            g_object_unref(action);
        }
    }
    // Each submenu becomes one bar entry under its title. The bar holds its own reference, so
    // `built` is released right away.
    GMenu* bar = g_menu_new();
    for (const core::Submenu& submenu : menus) {
        GMenu* built = build_submenu(submenu);
        g_menu_append_submenu(bar, submenu.title.c_str(), G_MENU_MODEL(built));
        g_object_unref(built);
    }
    gtk_application_set_menubar(app_, G_MENU_MODEL(bar));
    g_object_unref(bar);
    // Setting the menu bar installs each item's "accel" attribute alone: the aliases come after.
    set_item_accels(app_, menus);
}

// Separators of the model become sections, which GTK draws as separators.
GMenu* MenuBar::build_submenu(const core::Submenu& submenu) {
    // Starts with an open section; each separator closes it. For example, items A, separator, B
    // give two sections, [A] and [B], and two separators in a row give an empty section between
    // them.
    GMenu* menu = g_menu_new();
    GMenu* section = g_menu_new();
    auto close_section = [&] {
        g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
        g_object_unref(section);
        section = g_menu_new();
    };
    for (const core::MenuItem& item : submenu.items) {
        switch (item.kind) {
            case core::MenuItemKind::Separator:
                close_section();
                break;
            case core::MenuItemKind::Standard:
                // A Standard-kind item with no standard value is skipped.
                if (item.standard)
                    add_standard(section, *item.standard);
                break;
            case core::MenuItemKind::Action: {
                if (item.check) {
                    // A stateful action without target: GTK draws the item with a check mark.
                    const std::string action = "app." + check_action_name(item.id);
                    GMenuItem* entry = g_menu_item_new(item.label.c_str(), action.c_str());
                    g_menu_append_item(section, entry);
                    g_object_unref(entry);
                    break;
                }
                // The floating target is consumed by g_menu_item_set_action_and_target_value, so
                // it is not unrefed here.
                GVariant* target = g_variant_new_string(item.id.c_str());
                GMenuItem* entry = g_menu_item_new(item.label.c_str(), nullptr);
                g_menu_item_set_action_and_target_value(
                    entry, (std::string("app.") + ITEM_ACTION).c_str(), target);
                const auto accel =
                    item.accelerator ? gtk_accelerator(*item.accelerator) : std::nullopt;
                // The attribute only shows the shortcut in the menu. The key binding itself and
                // its aliases come from set_item_accels.
                if (accel)
                    g_menu_item_set_attribute(entry, "accel", "s", accel->c_str());
                g_menu_append_item(section, entry);
                g_object_unref(entry);
                break;
            }
        }
    }
    // The last section is appended even when empty, e.g. for a submenu ending in a separator.
    // close_section then opens one more section, which is released unused.
    close_section();
    g_object_unref(section);
    return menu;
}

// Unlike action items, standard items get both the displayed attribute and the key binding here.
// About and Maximize have no accelerator, so they get neither.
void MenuBar::add_standard(GMenu* section, core::StandardItem item) {
    const StandardAction* standard = standard_action(item);
    if (standard == nullptr)
        return;
    const std::string action = std::string("app.") + standard->name;
    GMenuItem* entry = g_menu_item_new(standard->label, action.c_str());
    if (standard->accel != nullptr) {
        g_menu_item_set_attribute(entry, "accel", "s", standard->accel);
        const gchar* accels[] = {standard->accel, nullptr};
        gtk_application_set_accels_for_action(app_, action.c_str(), accels);
    }
    g_menu_append_item(section, entry);
    g_object_unref(entry);
}

// `parameter` is the string target set in build_submenu, i.e. the item's id.
void MenuBar::on_item_activate(GSimpleAction* /*action*/, GVariant* parameter, gpointer self) {
    auto* bar = static_cast<MenuBar*>(self);
    bar->events_.on_menu_item(g_variant_get_string(parameter, nullptr));
}

// Looks up "check-<id>"; an unknown id, or an action that is not a GSimpleAction, is ignored. The
// floating boolean is consumed by set_state.
void MenuBar::set_checked(std::string_view id, bool checked) {
    GAction* action = g_action_map_lookup_action(G_ACTION_MAP(app_), check_action_name(id).c_str());
    if (action != nullptr && G_IS_SIMPLE_ACTION(action))
        g_simple_action_set_state(G_SIMPLE_ACTION(action), g_variant_new_boolean(checked));
}

// The check mark is not toggled here: the core does what the item says and then sets the mark
// to what is true (set_checked).
void MenuBar::on_check_activate(GSimpleAction* action, GVariant* /*parameter*/, gpointer self) {
    // The name is "check-<id>", so dropping the prefix's length leaves the id.
    const std::string_view name = g_action_get_name(G_ACTION(action));
    static_cast<MenuBar*>(self)->events_.on_menu_item(name.substr(CHECK_ACTION_PREFIX.size()));
}

// The cases are tried in order: editing commands, then find and print on the active view, then
// quit, which needs no window, then the window items. Without an active view, the first two cases
// do nothing.
void MenuBar::on_standard_activate(GSimpleAction* action, GVariant* /*parameter*/, gpointer self) {
    auto* bar = static_cast<MenuBar*>(self);
    const StandardAction* standard = standard_action(g_action_get_name(G_ACTION(action)));
    if (standard == nullptr)
        return;
    if (standard->editing != nullptr) {
        if (WebKitWebView* view = bar->shell_.active_view()) {
            webkit_web_view_execute_editing_command(view, standard->editing);
        }
        return;
    }
    if (standard->item == core::StandardItem::FindInPage ||
        standard->item == core::StandardItem::Print) {
        if (WebKitWebView* view = bar->shell_.active_view())
            carry_out_on_page(standard->item, view);
        return;
    }
    if (standard->item == core::StandardItem::Quit) {
        bar->events_.on_quit_request();
        return;
    }
    GtkWindow* window = bar->shell_.front_window();
    if (window == nullptr)
        return;
    switch (standard->item) {
        case core::StandardItem::About:
            show_about(window);
            break;
        case core::StandardItem::ToggleFullScreen:
            toggle_full_screen(window);
            break;
        case core::StandardItem::Minimize:
            gtk_window_iconify(window);
            break;
        case core::StandardItem::Maximize:
            // Maximize toggles: a maximised window is restored, any other one is maximised.
            if (gtk_window_is_maximized(window)) {
                gtk_window_unmaximize(window);
            } else {
                gtk_window_maximize(window);
            }
            break;
        case core::StandardItem::CloseWindow:
            gtk_window_close(window);
            break;
        default:
            break;
    }
}

}  // namespace orva::gtk
