#include "gtk/desktop_services.h"

#include "core/identity.h"

#include <string>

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

void send_notification(std::string_view title, std::string_view body) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr)
        return;
    const std::string summary(title);
    const std::string text(body);
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(std::string(core::APP_ID).c_str()));
    g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", "Notify",
                           g_variant_new("(susssasa{sv}i)", "ORVA Agenda", 0U, "orva-agenda",
                                         summary.c_str(), text.c_str(), nullptr, &hints, -1),
                           nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, nullptr,
                           nullptr);
    g_object_unref(bus);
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

void mark_urgent(GtkWindow* window) {
    gtk_window_set_urgency_hint(window, TRUE);
}

}  // namespace orva::gtk
