/*
 * Gives the application its desktop services: it opens URLs in an external program, sends
 * notifications over the session bus, and sets the launcher badge. A notification takes two
 * asynchronous bus calls. GetCapabilities decides whether the text must be escaped, and Notify
 * returns the server's id. A heap-allocated Pending carries the request from one callback to the
 * next. The returned ids go into a bounded deque, and the signal subscription matches clicks
 * against those ids. The notifier's cancellable is shared by reference with every Pending.
 * Cancelling it in the destructor makes late callbacks drop their work instead of touching a
 * notifier that is gone.
 */
#include "gtk/desktop_services.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/identity.h"
#include "gtk/drawing_mode.h"
#include "gtk/notification_text.h"

#include <gio/gio.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace orva::gtk {

void launch_url_opener(std::string_view url) {
    // Copied into a std::string because a string_view need not end in a null character, and argv
    // needs one.
    const std::string argument(url);
    gchar* argv[] = {const_cast<gchar*>(URL_OPENER), const_cast<gchar*>(argument.c_str()), nullptr};
    const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                G_SPAWN_STDERR_TO_DEV_NULL);
    // Drops the compositing switch when this process set it, so the opened program chooses its own
    // drawing. The array is freed once the spawn call has returned.
    gchar** environment = environment_for_programs();
    // Without G_SPAWN_DO_NOT_REAP_CHILD the child is not left behind as a zombie.
    static_cast<void>(
        g_spawn_async(nullptr, argv, environment, flags, nullptr, nullptr, nullptr, nullptr));
    g_strfreev(environment);
}

namespace {

constexpr const char* NOTIFICATIONS_NAME = "org.freedesktop.Notifications";
constexpr const char* NOTIFICATIONS_PATH = "/org/freedesktop/Notifications";
constexpr const char* APP_ICON = "orva-agenda";
constexpr gint BUS_TIMEOUT_MS = 5000;

// The action every notification carries: a click on the notification itself.
constexpr const char* DEFAULT_ACTION = "default";
// Identifier and label go together as one pair of the Notify actions list, so the server shows the
// label and reports the identifier on a click.
constexpr const char* DEFAULT_ACTION_LABEL = "Ouvrir";
// How many posted notifications are remembered for their clicks.
constexpr std::size_t REMEMBERED_NOTIFICATIONS = 64;

void post_notification(GDBusConnection* bus, const std::string& title, const std::string& body,
                       GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
    // The desktop-entry hint ties the notification to the application's .desktop file.
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(std::string(core::APP_ID).c_str()));
    const gchar* actions[] = {DEFAULT_ACTION, DEFAULT_ACTION_LABEL, nullptr};
    // In the Notify arguments, replaces-id 0 asks for a new notification rather than replacing
    // one, and the timeout -1 leaves the expiry to the server. NO_AUTO_START does not start a
    // notification server when none is running.
    g_dbus_connection_call(
        bus, NOTIFICATIONS_NAME, NOTIFICATIONS_PATH, NOTIFICATIONS_NAME, "Notify",
        g_variant_new("(susss^asa{sv}i)", std::string(core::APP_TITLE).c_str(), 0U, APP_ICON,
                      title.c_str(), body.c_str(), actions, &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, BUS_TIMEOUT_MS, cancellable, done,
        data);
}

}  // namespace

// Carries one send across its two bus calls. It holds its own reference to the cancellable, so the
// callbacks can still check for cancellation after the notifier is destroyed.
struct Notifier::Pending {
    Notifier* notifier;
    GCancellable* cancellable;  // referenced: cancelled when the notifier goes
    std::string label;
    std::string title;
    std::string body;
    ~Pending() { g_object_unref(cancellable); }
};

Notifier::Notifier(Activated activated)
    : activated_(std::move(activated)),
      bus_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)),
      cancellable_(g_cancellable_new()) {
    // With no session bus, send does nothing and subscription_ stays 0, so the destructor skips
    // the unsubscribe.
    if (bus_ == nullptr)
        return;
    // The bus delivers only the signals of the name's owner: no other client can click for it.
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_, NOTIFICATIONS_NAME, NOTIFICATIONS_NAME, nullptr, NOTIFICATIONS_PATH, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_server_signal, this, nullptr);
}

Notifier::~Notifier() {
    // Cancelled before the unref: every pending callback holds its own reference and sees the
    // cancellation, so it never reaches the notifier.
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    if (bus_ != nullptr) {
        g_dbus_connection_signal_unsubscribe(bus_, subscription_);
        g_object_unref(bus_);
    }
}

void Notifier::send(std::string_view label, std::string_view title, std::string_view body) {
    if (bus_ == nullptr)
        return;
    // Label, title and body are copied, because the views may not outlive this call while the
    // reply comes later.
    auto* pending = new Pending{this, G_CANCELLABLE(g_object_ref(cancellable_)), std::string(label),
                                std::string(title), std::string(body)};
    g_dbus_connection_call(bus_, NOTIFICATIONS_NAME, NOTIFICATIONS_PATH, NOTIFICATIONS_NAME,
                           "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, BUS_TIMEOUT_MS, cancellable_,
                           on_capabilities_ready, pending);
}

void Notifier::on_capabilities_ready(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes ownership back from the bus call, so every early return frees the request.
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GDBusConnection* bus = G_DBUS_CONNECTION(source);
    // Finished even when cancelled, so that a reply that did arrive is released.
    GVariant* reply = g_dbus_connection_call_finish(bus, result, nullptr);
    if (g_cancellable_is_cancelled(pending->cancellable)) {
        if (reply != nullptr)
            g_variant_unref(reply);
        return;
    }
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
    const std::string title = markup ? escape_markup(pending->title) : pending->title;
    const std::string body = markup ? escape_markup(pending->body) : pending->body;
    // Read before release(): the order in which call arguments are evaluated is unspecified, and
    // pending may already be empty when the cancellable is read.
    GCancellable* cancellable = pending->cancellable;
    post_notification(bus, title, body, cancellable, on_notify_ready, pending.release());
}

void Notifier::on_notify_ready(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    // Without an id the notification cannot be matched to a click, so nothing is remembered.
    if (reply == nullptr)
        return;
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    // Only the Pending's own cancellable is read here, because the notifier and its cancellable
    // may already have been destroyed.
    if (!g_cancellable_is_cancelled(pending->cancellable))
        pending->notifier->remember(id, std::move(pending->label));
}

void Notifier::remember(uint32_t id, std::string label) {
    ids_.emplace_back(id, std::move(label));
    // Keeps at most 64 ids. For example, the 65th post evicts the oldest one, and a click on that
    // notification is then ignored.
    if (ids_.size() > REMEMBERED_NOTIFICATIONS)
        ids_.pop_front();
}

void Notifier::on_server_signal(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                                const gchar* /*path*/, const gchar* /*interface*/,
                                const gchar* signal, GVariant* parameters, gpointer self) {
    auto* notifier = static_cast<Notifier*>(self);
    // Only signals with a uint id and a string pass this check; signals with other parameters are
    // dropped before any lookup.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)")))
        return;
    guint32 id = 0;
    const gchar* text = nullptr;
    // "&s" borrows the string from parameters, so text is valid only during this callback and is
    // copied wherever it is kept.
    g_variant_get(parameters, "(u&s)", &id, &text);
    const auto ours = std::find_if(notifier->ids_.begin(), notifier->ids_.end(),
                                   [id](const auto& entry) { return entry.first == id; });
    if (ours == notifier->ids_.end())
        return;
    const std::string_view name(signal);
    if (name == "ActivationToken") {
        // The token is stored under the id until the matching ActionInvoked arrives. A later token
        // for the same id replaces it.
        notifier->tokens_.insert_or_assign(id, text);
        return;
    }
    if (name != "ActionInvoked" || std::string_view(text) != DEFAULT_ACTION)
        return;
    std::string token;
    if (const auto found = notifier->tokens_.find(id); found != notifier->tokens_.end()) {
        // Each token is used for a single click and then erased; a click that arrives without a
        // token gives an empty string.
        token = std::move(found->second);
        notifier->tokens_.erase(found);
    }
    // Copied out of ids_, so the callback gets a string that does not live inside the deque it
    // might change.
    const std::string label = ours->second;
    notifier->activated_(label, token);
}

guint32 click_time([[maybe_unused]] GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    // gdk_x11_get_server_time makes a round trip to the X server for its current time, which
    // stands in for the click time.
    if (surface != nullptr && GDK_IS_X11_WINDOW(surface))
        return gdk_x11_get_server_time(surface);
#endif
    // On other backends GDK_CURRENT_TIME is 0, which means "now" to the toolkit.
    return GDK_CURRENT_TIME;
}

void emit_launcher_badge(std::optional<uint64_t> count) {
    // Takes a fresh reference to the session bus on each call and releases it at the end.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr)
        return;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    // No count is sent as 0 with count-visible false, which hides the badge. A count of 3 is sent
    // as 3 with count-visible true.
    g_variant_builder_add(&properties, "{sv}", "count",
                          g_variant_new_int64(static_cast<gint64>(count.value_or(0))));
    g_variant_builder_add(&properties, "{sv}", "count-visible",
                          g_variant_new_boolean(count.has_value()));
    // A null destination broadcasts the signal to every listener on the bus.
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
