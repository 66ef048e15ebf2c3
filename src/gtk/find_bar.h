// The find bar above a platform page: a search field and the count of matches, driven by the web
// view's find controller.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace orva::gtk {

// Puts `view` into `window` below a find bar that stays hidden until open_find_bar.
void attach_find_bar(GtkWidget* window, WebKitWebView* view);

// Shows the find bar of `view` (when it has one) and puts the focus in its field, its text
// selected.
void open_find_bar(WebKitWebView* view);

}  // namespace orva::gtk
