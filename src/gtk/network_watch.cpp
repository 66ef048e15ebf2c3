/*
 * Calls `back` when the network seems to have come back: GLib's monitor reports the network
 * available again, or logind's PrepareForSleep(false) arrives on the system bus, which is fetched
 * asynchronously. Both paths go through report_soon, which starts a one-second timer only when
 * none is pending. A burst of events inside that second therefore yields a single call. The
 * destructor cancels the bus request, disconnects the handlers, unsubscribes, and removes any
 * pending timer.
 */
#include "gtk/network_watch.h"

#include <utility>

namespace orva::gtk {
namespace {

// Example: events at 0 ms and 300 ms start a single timer at 0 ms, and `back` runs once at about
// 1000 ms.
constexpr guint COALESCE_MS = 1000;
constexpr const char* LOGIN_SERVICE = "org.freedesktop.login1";
constexpr const char* LOGIN_PATH = "/org/freedesktop/login1";
constexpr const char* LOGIN_MANAGER = "org.freedesktop.login1.Manager";

}  // namespace

NetworkWatch::NetworkWatch(std::function<void()> back)
    : back_(std::move(back)),
      monitor_(G_NETWORK_MONITOR(g_object_ref(g_network_monitor_get_default()))),
      cancellable_(g_cancellable_new()) {
    g_signal_connect(monitor_, "network-changed", G_CALLBACK(on_network_changed), this);
    // The cancellable lets the destructor stop this request; on_system_bus then receives no
    // connection and returns without touching `this`.
    g_bus_get(G_BUS_TYPE_SYSTEM, cancellable_, on_system_bus, this);
}

NetworkWatch::~NetworkWatch() {
    // Cancelling first means a bus callback still pending sees failure instead of a destroyed
    // object.
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    g_signal_handlers_disconnect_by_data(monitor_, this);
    g_object_unref(monitor_);
    if (system_bus_ != nullptr) {
        g_dbus_connection_signal_unsubscribe(system_bus_, sleep_subscription_);
        g_object_unref(system_bus_);
    }
    if (report_ != 0)
        g_source_remove(report_);
}

void NetworkWatch::report_soon() {
    // A non-zero report_ means a timer is already pending, so this event joins it.
    if (report_ == 0)
        report_ = g_timeout_add(COALESCE_MS, on_report, this);
}

gboolean NetworkWatch::on_report(gpointer self) {
    auto* watch = static_cast<NetworkWatch*>(self);
    // Cleared before `back` runs, so an event raised during the call can start a new timer.
    watch->report_ = 0;
    watch->back_();
    return G_SOURCE_REMOVE;
}

void NetworkWatch::on_network_changed(GNetworkMonitor* /*monitor*/, gboolean available,
                                      gpointer self) {
    auto* watch = static_cast<NetworkWatch*>(self);
    // The signal also fires on loss or on a change of route; only the available case counts.
    if (available != FALSE)
        watch->report_soon();
}

// No system bus (a container, a test session): waking from sleep is not watched.
void NetworkWatch::on_system_bus(GObject* /*source*/, GAsyncResult* result, gpointer self) {
    GDBusConnection* bus = g_bus_get_finish(result, nullptr);
    if (bus == nullptr)
        return;  // also when cancelled: `self` may be gone
    auto* watch = static_cast<NetworkWatch*>(self);
    watch->system_bus_ = bus;
    // Only logind's own signals count: the bus matches the sender's well-known name.
    watch->sleep_subscription_ = g_dbus_connection_signal_subscribe(
        bus, LOGIN_SERVICE, LOGIN_MANAGER, "PrepareForSleep", LOGIN_PATH, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_prepare_for_sleep, watch, nullptr);
}

void NetworkWatch::on_prepare_for_sleep(GDBusConnection* /*connection*/, const gchar* /*sender*/,
                                        const gchar* /*path*/, const gchar* /*interface*/,
                                        const gchar* /*signal*/, GVariant* parameters,
                                        gpointer self) {
    // A reply with another signature is ignored. TRUE is the default, so only an explicit false,
    // the wake-up, reports.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
        return;
    gboolean going_to_sleep = TRUE;
    g_variant_get(parameters, "(b)", &going_to_sleep);
    if (going_to_sleep == FALSE)
        static_cast<NetworkWatch*>(self)->report_soon();
}

}  // namespace orva::gtk
