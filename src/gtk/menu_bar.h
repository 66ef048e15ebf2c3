// The menu bar of every window, built from the core's menu model: one application action per
// item, with its accelerator. Chosen items go to the core by id; the standard items act on the
// window that has the focus.
#pragma once

#include <string_view>
#include <vector>

#include <gtk/gtk.h>

#include "desktop/menu.h"
#include "gtk/gtk_shell.h"
#include "shell/shell.h"

namespace orva::gtk {

// The GTK accelerator of a standard item ("<Control>q"), or nullptr when it has none.
const char* standard_accelerator(core::StandardItem item);

class MenuBar {
  public:
    MenuBar(GtkApplication* app, GtkShell& shell, shell::ShellEvents& events);
    MenuBar(const MenuBar&) = delete;
    MenuBar& operator=(const MenuBar&) = delete;

    // Registers the actions and accelerators of `menus` and makes them the application's menu
    // bar, shown in every window.
    void install(const std::vector<core::Submenu>& menus);
    // Sets the check mark of the check item `id`; nothing when there is no such item.
    void set_checked(std::string_view id, bool checked);

  private:
    GMenu* build_submenu(const core::Submenu& submenu);
    void add_standard(GMenu* section, core::StandardItem item);

    static void on_item_activate(GSimpleAction* action, GVariant* parameter, gpointer self);
    static void on_standard_activate(GSimpleAction* action, GVariant* parameter, gpointer self);
    static void on_check_activate(GSimpleAction* action, GVariant* parameter, gpointer self);

    GtkApplication* app_;
    GtkShell& shell_;
    shell::ShellEvents& events_;
};

}  // namespace orva::gtk
