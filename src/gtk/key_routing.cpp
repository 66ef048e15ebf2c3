/*
 * Routes a window's key presses between menu accelerators and the page, and prefixes menu labels
 * with a mnemonic underscore. The keys that act before the page are parsed once, from the standard
 * menu items flagged that way.
 */
#include "gtk/key_routing.h"

#include <utility>
#include <vector>

#include "core/menu_model.h"
#include "gtk/menu_bar.h"

namespace orva::gtk {
namespace {

using Key = std::pair<guint, GdkModifierType>;

// The keys of the menu's standard items that act before the page, parsed once.
const std::vector<Key>& keys_before_the_page() {
    static const std::vector<Key> keys = [] {
        std::vector<Key> found;
        for (const auto& submenu : core::build_menu_bar()) {
            for (const auto& item : submenu.items) {
                if (!item.standard || !core::acts_before_the_page(*item.standard))
                    continue;
                if (const char* accel = standard_accelerator(*item.standard)) {
                    Key key{0, GdkModifierType{}};
                    gtk_accelerator_parse(accel, &key.first, &key.second);
                    if (key.first != 0)
                        found.push_back(key);
                }
            }
        }
        return found;
    }();
    return keys;
}

}  // namespace

std::string with_mnemonic(std::string_view label) {
    std::string text;
    text.reserve(label.size() + 1);
    text.push_back('_');
    text.append(label);
    return text;
}

bool acts_before_the_page(const GdkEventKey* event) {
    // Only default modifiers count, so lock keys don't block a match; the keyval is lowered so
    // that a letter raised by Shift still matches.
    const auto modifiers =
        static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
    const guint keyval = gdk_keyval_to_lower(event->keyval);
    for (const auto& [key, mods] : keys_before_the_page()) {
        if (keyval == key && modifiers == mods)
            return true;
    }
    return false;
}

gboolean route_key_press(GtkWindow* window, GdkEventKey* event, bool page_answers) {
    // If the page doesn't answer, or the key acts before the page, accelerators go first;
    // otherwise the focused widget comes first, then accelerators, then bindings.
    if ((!page_answers || acts_before_the_page(event)) && gtk_window_activate_key(window, event))
        return TRUE;
    if (gtk_window_propagate_key_event(window, event))
        return TRUE;
    if (gtk_window_activate_key(window, event))
        return TRUE;
    gtk_bindings_activate_event(G_OBJECT(window), event);
    // The event is reported handled whatever the outcome.
    return TRUE;
}

}  // namespace orva::gtk
