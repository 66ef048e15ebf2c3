// The application's status icon (a StatusNotifierItem through libayatana-appindicator3), shown
// only while a status-icon host of the desktop is there: the org.kde.StatusNotifierWatcher name
// is owned on the session bus and says a host is registered. Its menu: "Ouvrir ORVA Agenda", the
// unread count when there is one, "Quitter"; its icon turns to the attention icon while items
// are unread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include <gtk/gtk.h>

namespace orva::gtk {

class StatusIcon {
  public:
    struct Actions {
        std::function<void()> open;
        std::function<void()> quit;
    };
    // `icon_theme_dir`: the bundle's icon folder, where the host finds the icons; empty when
    // there is none (the icon theme of the desktop is searched then).
    StatusIcon(Actions actions, std::filesystem::path icon_theme_dir);
    ~StatusIcon();
    StatusIcon(const StatusIcon&) = delete;
    StatusIcon& operator=(const StatusIcon&) = delete;

    // Whether the icon shows: a host is there and the icon was made for it.
    bool shown() const { return indicator_ != nullptr; }
    void set_unread(uint64_t unread);

  private:
    void appear();
    void disappear();
    void ask_host(GDBusConnection* bus);
    void update();

    static void on_watcher_appeared(GDBusConnection* bus, const gchar* name, const gchar* owner,
                                    gpointer self);
    static void on_watcher_vanished(GDBusConnection* bus, const gchar* name, gpointer self);
    static void on_host_answer(GObject* source, GAsyncResult* result, gpointer self);
    static void on_host_registered(GDBusConnection* bus, const gchar* sender, const gchar* path,
                                   const gchar* interface, const gchar* signal,
                                   GVariant* parameters, gpointer self);

    Actions actions_;
    std::filesystem::path icon_theme_dir_;
    guint watch_ = 0;
    guint subscription_ = 0;
    GDBusConnection* bus_ = nullptr;  // while the watcher is there
    GCancellable* cancellable_ = nullptr;
    GObject* indicator_ = nullptr;  // the AppIndicator
    GtkWidget* menu_ = nullptr;     // a full reference
    GtkWidget* unread_item_ = nullptr;
    uint64_t unread_ = 0;
};

}  // namespace orva::gtk
