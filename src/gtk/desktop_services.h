// Operating-system services of the desktop: the URL opener, notifications and the launcher
// badge. Every failure is ignored: these are conveniences.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <gtk/gtk.h>

namespace orva::gtk {

inline constexpr const char* URL_OPENER = "xdg-open";

// Starts the desktop's URL opener with `url` as its single argument (no command interpreter,
// found on PATH), without waiting for it.
void launch_url_opener(std::string_view url);

// Notifications through org.freedesktop.Notifications on the session bus, from the application
// (its name, icon and desktop entry), each with a default action and no sound or grouping. The
// server's capabilities are asked first: when it reads bodies as markup, or cannot tell, "&", "<"
// and ">" of the title and body are escaped. A click on one of them (the server's ActionInvoked
// "default" for an id it gave one of ours) reports the window it was posted for.
class Notifier {
  public:
    // `activated(label, token)` runs on the main loop when the user clicks a notification posted
    // for window `label`; `token` is the activation token the server sent with the click
    // (Wayland), or empty.
    using Activated = std::function<void(const std::string& label, const std::string& token)>;
    explicit Notifier(Activated activated);
    ~Notifier();
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    void send(std::string_view label, std::string_view title, std::string_view body);

  private:
    struct Pending;
    static void on_capabilities_ready(GObject* source, GAsyncResult* result, gpointer data);
    static void on_notify_ready(GObject* source, GAsyncResult* result, gpointer data);
    static void on_server_signal(GDBusConnection* bus, const gchar* sender, const gchar* path,
                                 const gchar* interface, const gchar* signal, GVariant* parameters,
                                 gpointer self);
    void remember(uint32_t id, std::string label);

    Activated activated_;
    GDBusConnection* bus_ = nullptr;
    GCancellable* cancellable_ = nullptr;
    guint subscription_ = 0;
    // The ids the server gave our notifications, oldest first, with their windows.
    std::deque<std::pair<uint32_t, std::string>> ids_;
    std::map<uint32_t, std::string> tokens_;
};

// The time of a click on a notification, which has just reached us over the bus: the X server's
// time now on X11; the toolkit's current time elsewhere.
guint32 click_time(GtkWindow* window);

// The launcher badge through the com.canonical.Unity.LauncherEntry signal: the count, or none.
void emit_launcher_badge(std::optional<uint64_t> count);

}  // namespace orva::gtk
