#include "gtk/gtk_shell.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/downloads.h"
#include "gtk/desktop_services.h"
#include "gtk/download_watch.h"
#include "gtk/drawing_mode.h"

namespace orva::gtk {
namespace {

shell::Status no_window(std::string_view label) {
    return base::unexpected("Fenêtre « " + std::string(label) + " » introuvable.");
}

gboolean run_posted(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

void on_view_first_size(GtkWidget* view, GdkRectangle* /*allocation*/, gpointer data) {
    const std::string url = *static_cast<std::string*>(data);
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_view_first_size),
                                         data);  // frees `data`
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
}

// Loads `url` in `view` at the view's first size allocation, which follows its window's showing.
void load_once_sized(WebKitWebView* view, const std::string& url) {
    g_signal_connect_data(
        view, "size-allocate", G_CALLBACK(on_view_first_size), new std::string(url),
        [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); },
        static_cast<GConnectFlags>(0));
}

}  // namespace

GtkShell::GtkShell(GtkApplication* app, WebKitWebContext* context)
    : app_(app),
      context_(context),
      notifier_([this](const std::string& label, const std::string& token) {
          if (events_ == nullptr)
              return;
          activation_ = token;
          events_->on_notification_activated(label);
          activation_.reset();
      }) {
    g_signal_connect(context_, "download-started", G_CALLBACK(on_context_download_started), this);
}

GtkShell::~GtkShell() {
    g_signal_handlers_disconnect_by_data(context_, this);
    drop_prepared();
    // Windows still open at exit go without a close request.
    auto windows = std::move(windows_);
    windows.clear();
}

WebWindow* GtkShell::find(std::string_view label) const {
    const auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second.get();
}

void GtkShell::forget(const std::string& label) {
    windows_.erase(label);
    std::erase(order_, label);
}

// GTK's active window of the application is the one most recently focused, hidden ones included:
// a window made hidden after the one the user works in (the launcher made behind the platform
// window) would take that place without ever having the focus.
GtkWindow* GtkShell::front_window() const {
    GList* windows = gtk_application_get_windows(app_);  // most recently focused first
    for (GList* item = windows; item != nullptr; item = item->next) {
        if (gtk_window_is_active(GTK_WINDOW(item->data)) != FALSE)
            return GTK_WINDOW(item->data);
    }
    for (GList* item = windows; item != nullptr; item = item->next) {
        if (gtk_widget_get_visible(GTK_WIDGET(item->data)) != FALSE)
            return GTK_WINDOW(item->data);
    }
    return nullptr;
}

WebKitWebView* GtkShell::active_view() const {
    GtkWindow* active = front_window();
    for (const auto& [label, window] : windows_) {
        if (window->window() == active)
            return window->view();
    }
    return nullptr;
}

shell::Status GtkShell::create_window(const shell::WindowSpec& spec) {
    if (events_ == nullptr)
        return base::unexpected(std::string("Interface non initialisée."));
    if (find(spec.label) != nullptr) {
        return base::unexpected("La fenêtre « " + spec.label + " » existe déjà.");
    }
    const core::DrawingMode drawing =
        spec.kind == shell::ViewKind::Local ? core::launcher_drawing_mode() : platform_drawing();
    auto [view, process_runs] = take_or_build_view(spec, drawing);
    auto window = std::make_unique<WebWindow>(app_, view, spec, *events_,
                                              [this](const std::string& label) { forget(label); });
    g_object_unref(view);  // the window holds it
    WebWindow& created = *window;
    windows_.emplace(spec.label, std::move(window));
    order_.push_back(spec.label);
    GtkWidget* toplevel = GTK_WIDGET(created.window());
    if (!spec.visible) {
        // Everything inside is shown, so that showing the window later shows it whole.
        gtk_widget_show_all(gtk_bin_get_child(GTK_BIN(toplevel)));
        webkit_web_view_load_uri(created.view(), spec.url.c_str());
    } else if (process_runs) {
        // A view whose web process already runs (prepared, or a pop-up in its opener's process)
        // would have its page laid out, and its load handlers run, before the view has the
        // window's size whenever this thread is busy at that moment: the window is shown, and
        // the page loads once the view has its size (drawn without compositing, showing the
        // window after the load has started would also cancel it).
        gtk_widget_show_all(toplevel);
        load_once_sized(created.view(), spec.url);
    } else {
        webkit_web_view_load_uri(created.view(), spec.url.c_str());
        gtk_widget_show_all(toplevel);
    }
    // Read while the launcher's web process starts, rather than when the platform window opens.
    static_cast<void>(platform_drawing());
    return {};
}

void GtkShell::prepare_window(const shell::WindowSpec& spec) {
    drop_prepared();
    if (spec.kind != shell::ViewKind::Platform || find(spec.label) != nullptr)
        return;
    Prepared prepared{.spec = spec};
    prepared.view = WEBKIT_WEB_VIEW(
        g_object_ref_sink(build_web_view(context_, spec, platform_drawing(), nullptr)));
    // An empty document of its own starts the web process, which the window's first page then
    // uses: nothing is asked of any server, and the document leaves no history entry behind.
    webkit_web_view_load_html(prepared.view, "", "about:blank");
    prepared.expiry = g_timeout_add_seconds(
        PREPARED_SECONDS,
        [](gpointer self) {
            auto* shell = static_cast<GtkShell*>(self);
            shell->prepared_->expiry = 0;
            shell->drop_prepared();
            return G_SOURCE_REMOVE;
        },
        this);
    prepared_ = std::move(prepared);
}

void GtkShell::drop_prepared() {
    if (!prepared_)
        return;
    if (prepared_->expiry != 0)
        g_source_remove(prepared_->expiry);
    g_object_unref(prepared_->view);
    prepared_.reset();
}

std::pair<WebKitWebView*, bool> GtkShell::take_or_build_view(const shell::WindowSpec& spec,
                                                             core::DrawingMode drawing) {
    if (prepared_) {
        const shell::WindowSpec& ready = prepared_->spec;
        if (ready.label == spec.label && ready.kind == spec.kind &&
            ready.platform_origin == spec.platform_origin &&
            ready.init_script == spec.init_script &&
            ready.share_process_with == spec.share_process_with) {
            WebKitWebView* view = std::exchange(prepared_->view, nullptr);
            g_source_remove(prepared_->expiry);
            prepared_.reset();
            webkit_web_view_set_zoom_level(view, spec.zoom);
            return {view, true};
        }
        // Prepared for this window with another set-up (the active server changed): of no use.
        if (ready.label == spec.label)
            drop_prepared();
    }
    WebKitWebView* related = nullptr;
    if (spec.kind == shell::ViewKind::Platform && !spec.share_process_with.empty()) {
        const WebWindow* opener = find(spec.share_process_with);
        if (opener != nullptr && opener->kind() == shell::ViewKind::Platform)
            related = opener->view();
    }
    return {WEBKIT_WEB_VIEW(g_object_ref_sink(build_web_view(context_, spec, drawing, related))),
            related != nullptr};
}

core::DrawingMode GtkShell::platform_drawing() {
    if (!platform_drawing_)
        platform_drawing_ = decide_platform_drawing();
    return *platform_drawing_;
}

bool GtkShell::exists(std::string_view label) const {
    return find(label) != nullptr;
}

shell::Status GtkShell::show(std::string_view label) {
    WebWindow* window = find(label);
    if (window == nullptr)
        return no_window(label);
    gtk_widget_show(GTK_WIDGET(window->window()));
    return {};
}

shell::Status GtkShell::hide(std::string_view label) {
    WebWindow* window = find(label);
    if (window == nullptr)
        return no_window(label);
    gtk_widget_hide(GTK_WIDGET(window->window()));
    return {};
}

shell::Status GtkShell::focus(std::string_view label) {
    WebWindow* window = find(label);
    if (window == nullptr)
        return no_window(label);
    if (!activation_) {
        gtk_window_present(window->window());
    } else if (!activation_->empty()) {
        // A notification click: the compositor lets the window take the focus with its token.
        gtk_window_set_startup_id(window->window(), activation_->c_str());
        gtk_window_present(window->window());
    } else {
        gtk_window_present_with_time(window->window(), click_time(window->window()));
    }
    gtk_widget_grab_focus(GTK_WIDGET(window->view()));
    return {};
}

shell::Status GtkShell::unminimize(std::string_view label) {
    WebWindow* window = find(label);
    if (window == nullptr)
        return no_window(label);
    gtk_window_deiconify(window->window());
    return {};
}

shell::Outcome<bool> GtkShell::is_focused(std::string_view label) const {
    WebWindow* window = find(label);
    if (window == nullptr)
        return base::unexpected(no_window(label).error());
    return gtk_window_is_active(window->window()) != FALSE;
}

shell::Outcome<bool> GtkShell::is_visible(std::string_view label) const {
    WebWindow* window = find(label);
    if (window == nullptr)
        return base::unexpected(no_window(label).error());
    return gtk_widget_get_visible(GTK_WIDGET(window->window())) != FALSE;
}

shell::Outcome<bool> GtkShell::is_maximized(std::string_view label) const {
    WebWindow* window = find(label);
    if (window == nullptr)
        return base::unexpected(no_window(label).error());
    return gtk_window_is_maximized(window->window()) != FALSE;
}

// The page's size (the web view's allocation, below the menu bar), in device pixels.
shell::Outcome<shell::PhysicalSize> GtkShell::inner_size(std::string_view label) const {
    WebWindow* window = find(label);
    if (window == nullptr)
        return base::unexpected(no_window(label).error());
    GtkAllocation page{};
    gtk_widget_get_allocation(GTK_WIDGET(window->view()), &page);
    const double scale = gtk_widget_get_scale_factor(GTK_WIDGET(window->view()));
    return shell::PhysicalSize{page.width * scale, page.height * scale};
}

shell::Outcome<double> GtkShell::scale_factor(std::string_view label) const {
    WebWindow* window = find(label);
    if (window == nullptr)
        return base::unexpected(no_window(label).error());
    return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window->window())));
}

shell::Status GtkShell::set_title(std::string_view label, std::string_view title) {
    WebWindow* window = find(label);
    if (window == nullptr)
        return no_window(label);
    gtk_window_set_title(window->window(), std::string(title).c_str());
    return {};
}

shell::Status GtkShell::set_zoom(std::string_view label, double zoom) {
    WebWindow* window = find(label);
    if (window == nullptr)
        return no_window(label);
    webkit_web_view_set_zoom_level(window->view(), zoom);
    return {};
}

shell::Status GtkShell::evaluate_script(std::string_view label, std::string_view script) {
    WebWindow* window = find(label);
    if (window == nullptr)
        return no_window(label);
    webkit_web_view_evaluate_javascript(window->view(), script.data(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return {};
}

shell::Status GtkShell::navigate(std::string_view label, std::string_view url) {
    WebWindow* window = find(label);
    if (window == nullptr)
        return no_window(label);
    webkit_web_view_load_uri(window->view(), std::string(url).c_str());
    return {};
}

shell::Status GtkShell::reload(std::string_view label) {
    WebWindow* window = find(label);
    if (window == nullptr)
        return no_window(label);
    window->reload();
    return {};
}

shell::Outcome<std::string> GtkShell::current_url(std::string_view label) const {
    WebWindow* window = find(label);
    if (window == nullptr)
        return base::unexpected(no_window(label).error());
    const char* uri = webkit_web_view_get_uri(window->view());
    if (uri == nullptr)
        return base::unexpected(std::string("Adresse de la page inconnue."));
    return std::string(uri);
}

shell::Outcome<url::Origin> GtkShell::platform_origin(std::string_view label) const {
    WebWindow* window = find(label);
    if (window == nullptr)
        return base::unexpected(no_window(label).error());
    return window->platform_origin();
}

shell::Status GtkShell::close(std::string_view label) {
    WebWindow* window = find(label);
    if (window == nullptr)
        return no_window(label);
    window->destroy();
    forget(std::string(label));
    return {};
}

shell::Status GtkShell::ask_page_to_close(std::string_view label) {
    WebWindow* window = find(label);
    if (window == nullptr)
        return no_window(label);
    window->ask_page_to_close();
    return {};
}

std::vector<std::string> GtkShell::labels() const {
    return order_;
}

void GtkShell::quit() {
    g_application_quit(G_APPLICATION(app_));
}

void GtkShell::stay_without_windows(bool stay) {
    if (stay == held_)
        return;
    held_ = stay;
    if (stay)
        g_application_hold(G_APPLICATION(app_));
    else
        g_application_release(G_APPLICATION(app_));
}

bool GtkShell::has_status_icon() const {
    return status_icon_ != nullptr && status_icon_->shown();
}

shell::Status GtkShell::show_substitute_page(std::string_view label, std::string_view html,
                                             std::string_view url) {
    WebWindow* window = find(label);
    if (window == nullptr)
        return no_window(label);
    window->show_substitute_page(std::string(html), std::string(url));
    return {};
}

shell::Outcome<bool> GtkShell::shows_substitute_page(std::string_view label) const {
    WebWindow* window = find(label);
    if (window == nullptr)
        return base::unexpected(no_window(label).error());
    return window->shows_substitute_page();
}

void GtkShell::open_on_desktop(std::string_view url) {
    launch_url_opener(url);
}

void GtkShell::notify(std::string_view label, std::string_view title, std::string_view body) {
    notifier_.send(label, title, body);
}

void GtkShell::set_badge(std::optional<uint64_t> count) {
    emit_launcher_badge(count);
    if (status_icon_ != nullptr)
        status_icon_->set_unread(count.value_or(0));
}

void GtkShell::request_attention(std::string_view label, shell::AttentionKind kind) {
    if (WebWindow* window = find(label))
        window->request_attention(kind);
}

// The new program starts once this one has left the event loop and given up its bus name, so
// that it becomes the primary instance instead of handing its arguments back to this one.
shell::Status GtkShell::restart(std::string_view executable) {
    if (!g_file_test(std::string(executable).c_str(), G_FILE_TEST_IS_EXECUTABLE)) {
        return base::unexpected("Programme introuvable : " + std::string(executable));
    }
    restart_executable_ = std::string(executable);
    g_application_quit(G_APPLICATION(app_));
    return {};
}

// ---- Downloads ----

WebWindow* GtkShell::find_view(WebKitWebView* view) const {
    for (const auto& [label, window] : windows_) {
        if (view != nullptr && window->view() == view)
            return window.get();
    }
    return nullptr;
}

// Every download of the context: one started by the web view of one of our windows is followed
// and reported through that window; any other is cancelled.
void GtkShell::on_context_download_started(WebKitWebContext* /*context*/, WebKitDownload* download,
                                           gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    WebWindow* window = shell->find_view(webkit_download_get_web_view(download));
    if (window == nullptr || shell->events_ == nullptr) {
        webkit_download_cancel(download);
        return;
    }
    watch_download(download, *window, *shell->events_);
}

std::optional<std::filesystem::path> GtkShell::download_folder() const {
    const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    const char* home = g_get_home_dir();
    const auto known = [](const char* path) {
        return path != nullptr && *path != '\0' ? std::optional<std::filesystem::path>(path)
                                                : std::nullopt;
    };
    return core::choose_download_folder(known(configured), known(home));
}

void post_to_main_loop(std::function<void()> task) {
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(task)),
                    free_posted);
}

void GtkShell::post_to_ui(std::function<void()> task) {
    post_to_main_loop(std::move(task));
}

void GtkShell::post_to_ui_after(std::chrono::milliseconds delay, std::function<void()> task) {
    g_timeout_add_full(G_PRIORITY_DEFAULT,
                       static_cast<guint>(std::max<long long>(delay.count(), 0)), run_posted,
                       new std::function<void()>(std::move(task)), free_posted);
}

}  // namespace orva::gtk
