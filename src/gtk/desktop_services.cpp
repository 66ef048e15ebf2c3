#include "gtk/desktop_services.h"

#include <memory>
#include <string>
#include <vector>

#include "core/identity.h"
#include "gtk/notification_text.h"

#include <gio/gio.h>

namespace orva::gtk {

void launch_url_opener(std::string_view url) {
    const std::string argument(url);
    gchar* argv[] = {const_cast<gchar*>(URL_OPENER), const_cast<gchar*>(argument.c_str()), nullptr};
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                G_SPAWN_STDERR_TO_DEV_NULL);
    // Without G_SPAWN_DO_NOT_REAP_CHILD the child is not left behind as a zombie.
    static_cast<void>(
        g_spawn_async(nullptr, argv, nullptr, flags, nullptr, nullptr, nullptr, nullptr));
}

namespace {

constexpr const char* NOTIFICATIONS_NAME = "org.freedesktop.Notifications";
constexpr const char* NOTIFICATIONS_PATH = "/org/freedesktop/Notifications";
constexpr const char* APP_ICON = "orva-agenda";
constexpr gint BUS_TIMEOUT_MS = 5000;

struct PendingNotification {
    std::string title;
    std::string body;
};

void post_notification(GDBusConnection* bus, const std::string& title, const std::string& body) {
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(std::string(core::APP_ID).c_str()));
    g_dbus_connection_call(
        bus, NOTIFICATIONS_NAME, NOTIFICATIONS_PATH, NOTIFICATIONS_NAME, "Notify",
        g_variant_new("(susssasa{sv}i)", std::string(core::APP_TITLE).c_str(), 0U, APP_ICON,
                      title.c_str(), body.c_str(), nullptr, &hints, -1),
        nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, BUS_TIMEOUT_MS, nullptr, nullptr, nullptr);
}

void on_capabilities_ready(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingNotification> pending(static_cast<PendingNotification*>(data));
    GDBusConnection* bus = G_DBUS_CONNECTION(source);
    GVariant* reply = g_dbus_connection_call_finish(bus, result, nullptr);
    // Without an answer the server may still read markup: escaping is the safe side.
    bool markup = true;
    if (reply != nullptr) {
        GVariant* list = g_variant_get_child_value(reply, 0);
        gsize count = 0;
        const gchar** names = g_variant_get_strv(list, &count);
        markup = reads_body_markup(std::vector<std::string>(names, names + count));
        g_free(names);
        g_variant_unref(list);
        g_variant_unref(reply);
    }
    if (markup) {
        post_notification(bus, escape_markup(pending->title), escape_markup(pending->body));
    } else {
        post_notification(bus, pending->title, pending->body);
    }
    g_object_unref(bus);
}

}  // namespace

void send_notification(std::string_view title, std::string_view body) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr)
        return;
    // The connection is released once the notification is sent.
    g_dbus_connection_call(
        bus, NOTIFICATIONS_NAME, NOTIFICATIONS_PATH, NOTIFICATIONS_NAME, "GetCapabilities", nullptr,
        G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, BUS_TIMEOUT_MS, nullptr,
        on_capabilities_ready, new PendingNotification{std::string(title), std::string(body)});
}

void emit_launcher_badge(std::optional<uint64_t> count) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr)
        return;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "count",
                          g_variant_new_int64(static_cast<gint64>(count.value_or(0))));
    g_variant_builder_add(&properties, "{sv}", "count-visible",
                          g_variant_new_boolean(count.has_value()));
    g_dbus_connection_emit_signal(
        bus, nullptr, "/org/orva/agenda/desktop/LauncherEntry", "com.canonical.Unity.LauncherEntry",
        "Update",
        g_variant_new("(sa{sv})",
                      ("application://" + std::string(core::APP_ID) + ".desktop").c_str(),
                      &properties),
        nullptr);
    g_object_unref(bus);
}

}  // namespace orva::gtk
