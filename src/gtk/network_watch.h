// Tells when the network is back: GLib's network monitor says the network is available again, or
// the machine wakes from sleep (logind's PrepareForSleep(false) on the system bus, when there is
// one). A burst of such events within a second is reported once.
#pragma once

#include <functional>

#include <gio/gio.h>

namespace orva::gtk {

class NetworkWatch {
  public:
    // `back` is called on the main loop's thread.
    explicit NetworkWatch(std::function<void()> back);
    ~NetworkWatch();
    NetworkWatch(const NetworkWatch&) = delete;
    NetworkWatch& operator=(const NetworkWatch&) = delete;

  private:
    void report_soon();
    static void on_network_changed(GNetworkMonitor* monitor, gboolean available, gpointer self);
    static void on_system_bus(GObject* source, GAsyncResult* result, gpointer self);
    static void on_prepare_for_sleep(GDBusConnection* connection, const gchar* sender,
                                     const gchar* path, const gchar* interface, const gchar* signal,
                                     GVariant* parameters, gpointer self);
    static gboolean on_report(gpointer self);

    std::function<void()> back_;
    GNetworkMonitor* monitor_ = nullptr;
    GCancellable* cancellable_ = nullptr;
    GDBusConnection* system_bus_ = nullptr;
    guint sleep_subscription_ = 0;
    guint report_ = 0;
};

}  // namespace orva::gtk
