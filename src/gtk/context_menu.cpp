/*
 * Filters a web view's context menu before it is shown. Each stock item is put in a
 * desktop::ContextItem group; download items are also paired with their address from the hit test.
 * desktop::decide_context_item then says whether each item stays. filter_context_menus attaches
 * the per-view data to the view's context-menu signal. filter prunes submenus recursively and
 * tidies the separators, and the handler shows no menu when nothing is left.
 */
#include "gtk/context_menu.h"

#include <string>
#include <utility>

#include "desktop/context_menu.h"

namespace orva::gtk {
namespace {

using desktop::ContextItem;

#ifdef NDEBUG
// Handed to decide_context_item with every item, so the verdict may differ between debug and
// release builds.
constexpr bool RELEASE_BUILD = true;
#else
constexpr bool RELEASE_BUILD = false;
#endif

// The item's group, and the address it acts on from the hit test.
ContextItem item_of(WebKitContextMenuAction action) {
    // Any action not listed here falls to Unknown, and items with no stock action are classed as
    // Separator.
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION:
            return ContextItem::Separator;
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
            return ContextItem::OpenLink;
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
            return ContextItem::OpenInNewWindow;
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
            return ContextItem::Download;
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD:
        case WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD:
            return ContextItem::Copy;
        case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
        case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
        case WEBKIT_CONTEXT_MENU_ACTION_STOP:
        case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
            return ContextItem::Navigation;
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        case WEBKIT_CONTEXT_MENU_ACTION_CUT:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
        case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
        case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
        case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
        case WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU:
        case WEBKIT_CONTEXT_MENU_ACTION_BOLD:
        case WEBKIT_CONTEXT_MENU_ACTION_ITALIC:
        case WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE:
        case WEBKIT_CONTEXT_MENU_ACTION_OUTLINE:
            return ContextItem::Editing;
        case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
        case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
            return ContextItem::Spelling;
        case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS:
        case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP:
        case WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN:
        case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY:
        case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE:
        case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE:
            return ContextItem::Media;
        case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
            return ContextItem::Inspect;
        default:
            return ContextItem::Unknown;
    }
}

// Only the download actions get an address: the link, image or media URI from the hit test. Any
// other action, or a hit with no such URI, gives an empty string.
std::string target_of(WebKitContextMenuAction action, WebKitHitTestResult* hit) {
    const char* uri = nullptr;
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
            uri = webkit_hit_test_result_get_link_uri(hit);
            break;
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
            uri = webkit_hit_test_result_get_image_uri(hit);
            break;
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
            uri = webkit_hit_test_result_get_media_uri(hit);
            break;
        default:
            break;
    }
    return uri != nullptr ? uri : "";
}

bool is_separator(WebKitContextMenuItem* item) {
    return webkit_context_menu_item_is_separator(item) != FALSE;
}

// Removes the items the desktop does not keep, in submenus too, then the separators left at
// either end or next to another one, and submenus left empty.
struct ViewMenus {
    // Origin of the platform pages, handed to decide_context_item for each item.
    url::Origin platform_origin;
    // Called with its target for each download item that is kept. The call happens while the menu
    // is being filtered, not when the user chooses the item.
    std::function<void(const std::string&)> offer_download;
};

void filter(WebKitContextMenu* menu, WebKitHitTestResult* hit, const ViewMenus& view) {
    // Works on a copy of the item list, because removing items from the menu changes the list the
    // menu returns.
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* node = items; node != nullptr; node = node->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        // A submenu is filtered first and is dropped only if nothing is left in it; the submenu
        // item itself is never judged.
        if (WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item)) {
            filter(submenu, hit, view);
            if (webkit_context_menu_get_n_items(submenu) == 0)
                webkit_context_menu_remove(menu, item);
            continue;
        }
        const auto action = webkit_context_menu_item_get_stock_action(item);
        const std::string target = target_of(action, hit);
        if (desktop::decide_context_item(item_of(action), target, view.platform_origin,
                                         RELEASE_BUILD) == desktop::ContextVerdict::Remove) {
            webkit_context_menu_remove(menu, item);
        } else if (item_of(action) == desktop::ContextItem::Download) {
            view.offer_download(target);
        }
    }
    g_list_free(items);
    // The removals come before this pass so that the gaps they leave get tidied: a separator that
    // comes first, or right after another separator, is removed. For example, [sep, Copy, sep,
    // sep, Paste, sep] becomes [Copy, sep, Paste, sep], and the end check below then drops the
    // last sep.
    bool previous_separator = true;  // a separator first is removed
    items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* node = items; node != nullptr; node = node->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        const bool separator = is_separator(item);
        if (separator && previous_separator) {
            webkit_context_menu_remove(menu, item);
        } else {
            previous_separator = separator;
        }
    }
    g_list_free(items);
    // Runs of separators are already collapsed, so at most one separator can trail.
    const guint count = webkit_context_menu_get_n_items(menu);
    if (count > 0) {
        WebKitContextMenuItem* last = webkit_context_menu_get_item_at_position(menu, count - 1);
        if (is_separator(last))
            webkit_context_menu_remove(menu, last);
    }
}

gboolean on_context_menu(WebKitWebView* /*view*/, WebKitContextMenu* menu, GdkEvent* /*event*/,
                         WebKitHitTestResult* hit, gpointer data) {
    // data is the ViewMenus given at connection; submenus get the same cleanup through the
    // recursion in filter.
    filter(menu, hit, *static_cast<const ViewMenus*>(data));
    // No menu at all rather than an empty one.
    return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

// Destroy notifier of the connection: it frees the ViewMenus when the handler is disconnected or
// the view goes away.
void free_view_menus(gpointer data, GClosure* /*closure*/) {
    delete static_cast<ViewMenus*>(data);
}

}  // namespace

void filter_context_menus(WebKitWebView* view, const url::Origin& platform_origin,
                          std::function<void(const std::string&)> offer_download) {
    // Each call connects another handler with its own copy of the origin and the callback, and the
    // ViewMenus belongs to that connection.
    g_signal_connect_data(view, "context-menu", G_CALLBACK(on_context_menu),
                          new ViewMenus{platform_origin, std::move(offer_download)},
                          free_view_menus, static_cast<GConnectFlags>(0));
}

}  // namespace orva::gtk
