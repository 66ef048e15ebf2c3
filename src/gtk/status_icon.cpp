/*
 * Shows the tray icon only while the session bus has a status notifier watcher with a registered
 * host. The constructor watches the watcher's name. When the name appears, the icon keeps the bus,
 * subscribes to the host-registered signal and asks the watcher's property; either route calls
 * appear, which builds the indicator and its menu once. When the name vanishes or the object is
 * destroyed, disappear cancels the pending query, drops the subscription and the bus, and tears
 * down the indicator and menu. update applies the unread count to the menu item and the
 * indicator's status.
 */
#include "gtk/status_icon.h"

#include <string>
#include <utility>

#include <libayatana-appindicator/app-indicator.h>

#include "core/background.h"
#include "core/identity.h"

namespace orva::gtk {
namespace {

constexpr const char* WATCHER_NAME = "org.kde.StatusNotifierWatcher";
constexpr const char* WATCHER_PATH = "/StatusNotifierWatcher";
constexpr const char* ICON_NAME = "orva-agenda";
constexpr const char* ATTENTION_ICON_NAME = "orva-agenda-unread";

AppIndicator* as_indicator(GObject* object) {
    return reinterpret_cast<AppIndicator*>(object);  // NOLINT: the library's own instance type
}

GtkWidget* menu_item(const char* label, void (*activate)(GtkMenuItem*, gpointer), gpointer data) {
    GtkWidget* item = gtk_menu_item_new_with_label(label);
    g_signal_connect(item, "activate", G_CALLBACK(activate), data);
    gtk_widget_show(item);
    return item;
}

}  // namespace

StatusIcon::StatusIcon(Actions actions, std::filesystem::path icon_theme_dir)
    : actions_(std::move(actions)), icon_theme_dir_(std::move(icon_theme_dir)) {
    // `this` is passed without ownership; the destructor unwatches first, so no watch handler runs
    // on a destroyed object.
    watch_ = g_bus_watch_name(G_BUS_TYPE_SESSION, WATCHER_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
                              on_watcher_appeared, on_watcher_vanished, this, nullptr);
}

StatusIcon::~StatusIcon() {
    if (watch_ != 0)
        g_bus_unwatch_name(watch_);
    disappear();
}

// Kept even while hidden, so appear shows the current count when a host arrives later.
void StatusIcon::set_unread(uint64_t unread) {
    unread_ = unread;
    update();
}

// The watcher is there: it may already have a host, or get one later.
void StatusIcon::on_watcher_appeared(GDBusConnection* bus, const gchar* /*name*/,
                                     const gchar* /*owner*/, gpointer self) {
    auto* icon = static_cast<StatusIcon*>(self);
    // The name may appear again after vanishing or change owner, so the previous bus,
    // subscription, pending query and indicator are dropped first.
    icon->disappear();
    icon->bus_ = G_DBUS_CONNECTION(g_object_ref(bus));
    // A fresh cancellable for this appearance, so disappear can cancel the property query while it
    // is still in flight.
    icon->cancellable_ = g_cancellable_new();
    // Subscribed before asking, so a host that registers between the query and its answer still
    // triggers appear; appear ignores a second call.
    icon->subscription_ = g_dbus_connection_signal_subscribe(
        bus, WATCHER_NAME, WATCHER_NAME, "StatusNotifierHostRegistered", WATCHER_PATH, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_host_registered, icon, nullptr);
    icon->ask_host(bus);
}

void StatusIcon::on_watcher_vanished(GDBusConnection* /*bus*/, const gchar* /*name*/,
                                     gpointer self) {
    static_cast<StatusIcon*>(self)->disappear();
}

void StatusIcon::on_host_registered(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                                    const gchar* /*path*/, const gchar* /*interface*/,
                                    const gchar* /*signal*/, GVariant* /*parameters*/,
                                    gpointer self) {
    static_cast<StatusIcon*>(self)->appear();
}

void StatusIcon::ask_host(GDBusConnection* bus) {
    // Reads the watcher's IsStatusNotifierHostRegistered property through the standard Properties
    // interface; the reply is a single variant wrapped in a tuple.
    g_dbus_connection_call(
        bus, WATCHER_NAME, WATCHER_PATH, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", WATCHER_NAME, "IsStatusNotifierHostRegistered"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_, on_host_answer, this);
}

void StatusIcon::on_host_answer(GObject* source, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    // Any failure leaves the icon hidden, including a cancel from disappear. `self` is touched
    // only after a reply arrives.
    if (reply == nullptr) {
        // Cancelled: the icon may be gone already.
        g_error_free(error);
        return;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    // Anything other than a boolean true counts as no host, including a variant of another type.
    const bool registered =
        g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    if (registered)
        static_cast<StatusIcon*>(self)->appear();
}

void StatusIcon::appear() {
    // The indicator is built at most once per appearance, and never before the watcher has been
    // seen.
    if (indicator_ != nullptr || bus_ == nullptr)
        return;
    const std::string id(core::APP_ID);
    AppIndicator* indicator =
        icon_theme_dir_.empty()
            ? app_indicator_new(id.c_str(), ICON_NAME, APP_INDICATOR_CATEGORY_COMMUNICATIONS)
            : app_indicator_new_with_path(id.c_str(), ICON_NAME,
                                          APP_INDICATOR_CATEGORY_COMMUNICATIONS,
                                          icon_theme_dir_.c_str());
    app_indicator_set_title(indicator, std::string(core::APP_TITLE).c_str());
    app_indicator_set_attention_icon_full(indicator, ATTENTION_ICON_NAME, "Éléments non lus");
    menu_ = gtk_menu_new();
    // The menu's floating reference is sunk so this object owns it; disappear both destroys the
    // widget and drops that reference.
    g_object_ref_sink(menu_);
    // Captureless lambdas turned into plain function pointers for menu_item. They reach the
    // actions through the self pointer and do nothing when an action is empty.
    const auto open = +[](GtkMenuItem* /*item*/, gpointer self) {
        if (const auto& action = static_cast<StatusIcon*>(self)->actions_.open)
            action();
    };
    const auto quit = +[](GtkMenuItem* /*item*/, gpointer self) {
        if (const auto& action = static_cast<StatusIcon*>(self)->actions_.quit)
            action();
    };
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_),
                          menu_item(std::string(core::OPEN_LABEL).c_str(), open, this));
    // Left insensitive and hidden here; update gives it its label and shows it only when there is
    // one.
    unread_item_ = gtk_menu_item_new_with_label("");
    gtk_widget_set_sensitive(unread_item_, FALSE);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), unread_item_);
    GtkWidget* separator = gtk_separator_menu_item_new();
    gtk_widget_show(separator);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), separator);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), menu_item("Quitter", quit, this));
    app_indicator_set_menu(indicator, GTK_MENU(menu_));
    indicator_ = G_OBJECT(indicator);
    update();
}

void StatusIcon::disappear() {
    if (cancellable_ != nullptr) {
        g_cancellable_cancel(cancellable_);
        g_clear_object(&cancellable_);
    }
    if (subscription_ != 0 && bus_ != nullptr)
        g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    subscription_ = 0;
    g_clear_object(&bus_);
    if (indicator_ != nullptr) {
        // Set to passive before the reference is dropped, so the host stops showing the icon.
        app_indicator_set_status(as_indicator(indicator_), APP_INDICATOR_STATUS_PASSIVE);
        g_clear_object(&indicator_);
    }
    if (menu_ != nullptr) {
        gtk_widget_destroy(menu_);
        g_object_unref(menu_);
        menu_ = nullptr;
        // unread_item_ belonged to the destroyed menu, so it is cleared with it; update and appear
        // check indicator_ before using it.
        unread_item_ = nullptr;
    }
}

void StatusIcon::update() {
    if (indicator_ == nullptr)
        return;
    // With no label the item hides and the status returns to active; with a label, the status
    // switches to attention and the attention icon shows.
    const auto label = core::unread_label(unread_);
    gtk_menu_item_set_label(GTK_MENU_ITEM(unread_item_), label ? label->c_str() : "");
    gtk_widget_set_visible(unread_item_, label.has_value());
    app_indicator_set_status(as_indicator(indicator_),
                             label ? APP_INDICATOR_STATUS_ATTENTION : APP_INDICATOR_STATUS_ACTIVE);
}

}  // namespace orva::gtk
