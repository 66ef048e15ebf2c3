/*
 * Adds a search bar above a web view and drives the engine's find controller from it.
 * attach_find_bar packs the hidden bar and the view into one column and hangs a FindBar on the
 * view, which frees it with the view. Each text change resets the position and starts a new search
 * together with an asynchronous match count. The count arrives through counted-matches and is
 * stepped by Enter or Ctrl+G. Escape and the close button end the search and give the focus back
 * to the page.
 */
#include "gtk/find_bar.h"

#include <cstdio>
#include <string>

#include "core/find_in_page.h"

namespace orva::gtk {
namespace {

constexpr const char* FIND_BAR_KEY = "orva-find-bar";
constexpr auto FIND_OPTIONS =
    static_cast<guint32>(WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND);

struct FindBar {
    WebKitWebView* view;
    // The extra reference is dropped in free_find_bar.
    WebKitFindController* finder;  // referenced
    GtkWidget* bar;
    GtkWidget* entry;
    GtkWidget* count;
    // Holds the match count and the current match. It is reset on every text change and filled in
    // when counted-matches arrives.
    core::FindPosition position;
};

WebKitFindController* controller(const FindBar* find) {
    return find->finder;
}

const char* search_text(const FindBar* find) {
    return gtk_entry_get_text(GTK_ENTRY(find->entry));
}

void show_count(FindBar* find) {
    // The label depends on both the position and whether any text has been typed.
    const std::string label = core::find_count_label(find->position, *search_text(find) != '\0');
    gtk_label_set_text(GTK_LABEL(find->count), label.c_str());
#ifdef ORVA_TEST_ENGINE
    // Test builds: the end-to-end tests read what the bar shows here.
    std::fprintf(stderr, "find-bar: [%s]\n", label.c_str());
#endif
}

void on_counted_matches(WebKitFindController* /*controller*/, guint count, gpointer data) {
    auto* find = static_cast<FindBar*>(data);
    find->position = core::find_counted(count);
    show_count(find);
}

void on_search_changed(GtkSearchEntry* /*entry*/, gpointer data) {
    auto* find = static_cast<FindBar*>(data);
    // Until the new count arrives, the count is 0, so step does nothing.
    find->position = {};
    const char* text = search_text(find);
    if (*text == '\0') {
        // An empty entry ends the search, which clears the page's highlights.
        webkit_find_controller_search_finish(controller(find));
        show_count(find);
        return;
    }
    // G_MAXUINT leaves the number of matches uncapped. The count arrives later through
    // on_counted_matches.
    webkit_find_controller_count_matches(controller(find), text, FIND_OPTIONS, G_MAXUINT);
    webkit_find_controller_search(controller(find), text, FIND_OPTIONS, G_MAXUINT);
}

void step(FindBar* find, bool forward) {
    // No step happens with no matches, or before the count of the current text has come back.
    if (find->position.count == 0)
        return;
    if (forward) {
        webkit_find_controller_search_next(controller(find));
    } else {
        webkit_find_controller_search_previous(controller(find));
    }
    // The position moves in step with the engine's own move, including wrapping, since the search
    // wraps around.
    find->position = core::find_step(find->position, forward);
    show_count(find);
}

void close_bar(FindBar* find) {
    webkit_find_controller_search_finish(controller(find));
    gtk_widget_hide(find->bar);
    // Gives the keyboard back to the page once the bar is hidden.
    gtk_widget_grab_focus(GTK_WIDGET(find->view));
#ifdef ORVA_TEST_ENGINE
    std::fprintf(stderr, "find-bar: closed\n");
#endif
}

// Escape closes; Enter and Ctrl+G go to the next match, with Shift to the previous one.
gboolean on_entry_key_press(GtkWidget* /*entry*/, GdkEventKey* event, gpointer data) {
    auto* find = static_cast<FindBar*>(data);
    // The default mask leaves out lock keys such as Num Lock, so Ctrl+G still matches while one of
    // them is on.
    const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    const bool shift = (modifiers & GDK_SHIFT_MASK) != 0;
    const bool control = (modifiers & GDK_CONTROL_MASK) != 0;
    switch (event->keyval) {
        case GDK_KEY_Escape:
            close_bar(find);
            return TRUE;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            // For example, Shift+Enter calls step(find, false) and moves to the previous match.
            // TRUE keeps the entry from handling the key itself.
            step(find, !shift);
            return TRUE;
        case GDK_KEY_g:
        case GDK_KEY_G:
            if (control) {
                step(find, !shift);
                return TRUE;
            }
            // A plain g falls through to the entry as typed text.
            return FALSE;
        default:
            return FALSE;
    }
}

void on_close_clicked(GtkButton* /*button*/, gpointer data) {
    close_bar(static_cast<FindBar*>(data));
}

void free_find_bar(gpointer data) {
    auto* find = static_cast<FindBar*>(data);
    // The controller is referenced and may outlive this struct, so its handlers for this FindBar
    // are removed before the struct is deleted.
    g_signal_handlers_disconnect_by_data(find->finder, find);
    g_object_unref(find->finder);
    delete find;
}

}  // namespace

void attach_find_bar(GtkWidget* window, WebKitWebView* view) {
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(bar), 4);
    GtkWidget* entry = gtk_search_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry), core::FIND_PLACEHOLDER);
    gtk_entry_set_width_chars(GTK_ENTRY(entry), 30);
    GtkWidget* count = gtk_label_new("");
    GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_MENU);
    gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
    gtk_widget_set_tooltip_text(close, "Fermer la recherche");
    gtk_box_pack_start(GTK_BOX(bar), entry, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), count, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(bar), close, FALSE, FALSE, 0);
    // Shows the children first, so that a later gtk_widget_show of the bar alone makes all of them
    // visible.
    gtk_widget_show_all(bar);
    gtk_widget_hide(bar);
    gtk_widget_set_no_show_all(bar, TRUE);  // the window's show_all leaves it hidden
    gtk_box_pack_start(GTK_BOX(column), bar, FALSE, FALSE, 0);
    // Only the view expands, so the bar keeps its natural height above it.
    gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), column);

    auto* find = new FindBar{
        view,  WEBKIT_FIND_CONTROLLER(g_object_ref(webkit_web_view_get_find_controller(view))),
        bar,   entry,
        count, {}};
    // The FindBar is owned by the view and freed with it; open_find_bar finds it under this key.
    g_object_set_data_full(G_OBJECT(view), FIND_BAR_KEY, find, free_find_bar);
    g_signal_connect(entry, "search-changed", G_CALLBACK(on_search_changed), find);
    g_signal_connect(entry, "key-press-event", G_CALLBACK(on_entry_key_press), find);
    g_signal_connect(close, "clicked", G_CALLBACK(on_close_clicked), find);
    g_signal_connect(controller(find), "counted-matches", G_CALLBACK(on_counted_matches), find);
}

void open_find_bar(WebKitWebView* view) {
    auto* find = static_cast<FindBar*>(g_object_get_data(G_OBJECT(view), FIND_BAR_KEY));
    // Views without an attached bar ignore the request.
    if (find == nullptr)
        return;
    gtk_widget_show(find->bar);
    gtk_widget_grab_focus(find->entry);  // selects the text already there
#ifdef ORVA_TEST_ENGINE
    std::fprintf(stderr, "find-bar: opened\n");
#endif
}

}  // namespace orva::gtk
