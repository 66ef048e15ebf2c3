#include "gtk/web_window.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "gtk/context_menu.h"
#include "gtk/engine_settings.h"
#include "gtk/find_bar.h"
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include "core/identity.h"
#include "core/load_failure.h"
#include "desktop/closing.h"
#include "gtk/download_watch.h"
#include "gtk/drawing_mode.h"
#include "gtk/frame_facts.h"
#include "gtk/key_routing.h"
#include "gtk/local_assets.h"
#include "gtk/permissions.h"
#include "gtk/script_bridge.h"

namespace orva::gtk {
namespace {

// The script world in which the shell asks the top document about its frames: page scripts
// cannot change what it sees there.
constexpr const char* SHELL_WORLD = "orva-shell";
// How many navigations a view remembers for telling downloads apart.
constexpr std::size_t REMEMBERED_NAVIGATIONS = 16;

// A navigation refused for now, waiting for the facts that tell whether its frame was the top one.
struct PendingAttribution {
    WebKitWebView* view;  // referenced
    shell::ShellEvents* events;
    shell::NavigationRequest request;
};

void on_frame_facts_ready(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingAttribution> pending(static_cast<PendingAttribution*>(data));
    std::optional<FrameFacts> facts;
    if (JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
        if (jsc_value_is_string(value)) {
            gchar* text = jsc_value_to_string(value);
            facts = parse_frame_facts(text);
            g_free(text);
        }
        g_object_unref(value);
    }
    if (taken_as_main_frame(facts, pending->request.user_gesture)) {
        pending->request.main_frame = true;
        // The navigation itself was already refused; this call carries out its action.
        static_cast<void>(pending->events->on_navigation(pending->request));
    }
    g_object_unref(pending->view);
}

void find_menu_bar(GtkWidget* child, gpointer found) {
    if (GTK_IS_MENU_BAR(child))
        *static_cast<GtkWidget**>(found) = child;
}

// The natural height of the menu bar a GtkApplicationWindow shows above its content.
gint menu_bar_height(GtkWidget* window) {
    GtkWidget* bar = nullptr;
    gtk_container_forall(GTK_CONTAINER(window), find_menu_bar, &bar);
    gint minimum = 0;
    gint natural = 0;
    if (bar != nullptr)
        gtk_widget_get_preferred_height(bar, &minimum, &natural);
    return natural;
}

// What the engine's error says about a failed load.
core::LoadFailureKind failure_kind(const GError* error) {
    using core::LoadFailureKind;
    if (error == nullptr)
        return LoadFailureKind::Other;
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        return error->code == WEBKIT_NETWORK_ERROR_CANCELLED ? LoadFailureKind::Cancelled
                                                             : LoadFailureKind::Other;
    }
    if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR ||
        error->domain == WEBKIT_DOWNLOAD_ERROR) {
        return LoadFailureKind::Interrupted;
    }
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return LoadFailureKind::Cancelled;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
        return LoadFailureKind::Timeout;
    if (error->domain == G_TLS_ERROR)
        return LoadFailureKind::Tls;
    if (error->domain == G_IO_ERROR || error->domain == G_RESOLVER_ERROR)
        return LoadFailureKind::Connect;
    return LoadFailureKind::Other;
}

// Test builds write what becomes of the main-frame loads of platform windows to standard error
// for the end-to-end tests: failed or committed (the failure page told apart), the test
// certificate accepted or refused, an empty document committed in place of the page.
void trace_load([[maybe_unused]] shell::ViewKind kind, [[maybe_unused]] const char* what,
                [[maybe_unused]] const char* uri, [[maybe_unused]] const char* detail,
                [[maybe_unused]] const std::string& label) {
#ifdef ORVA_TEST_ENGINE
    if (kind == shell::ViewKind::Platform) {
        std::fprintf(stderr, "web-window: %s %s%s%s [%s]\n", what, uri != nullptr ? uri : "",
                     *detail != '\0' ? ": " : "", detail, label.c_str());
    }
#endif
}

#ifdef ORVA_TEST_TRUST_CA_FILE
GTlsCertificate* test_trusted_ca() {
    static GTlsCertificate* ca = g_tls_certificate_new_from_file(ORVA_TEST_TRUST_CA_FILE, nullptr);
    return ca;
}
#endif

}  // namespace

WebKitWebView* build_web_view(WebKitWebContext* context, const shell::WindowSpec& spec,
                              core::DrawingMode drawing, WebKitWebView* related) {
    WebKitUserContentManager* manager = nullptr;
    if (spec.kind == shell::ViewKind::Local) {
        manager = create_bridge_content_manager();
    } else {
        manager = webkit_user_content_manager_new();
        WebKitUserScript* script =
            webkit_user_script_new(spec.init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, script);
        webkit_user_script_unref(script);
    }
    // A related view runs in the web process of the view it names (its web context too) and keeps
    // its own scripts and signals. It takes that view's settings from the start: a page created
    // in a running web process with other drawing settings than the pages already there never
    // loads.
    auto* view =
        related != nullptr
            ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                           "settings", webkit_web_view_get_settings(related),
                                           "user-content-manager", manager, nullptr))
            : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                           "user-content-manager", manager, nullptr));
    configure_view(view, spec.kind);
    apply_drawing_mode(view, drawing);
    g_object_unref(manager);  // the view holds it
    if (spec.kind == shell::ViewKind::Platform)
        webkit_web_view_set_zoom_level(view, spec.zoom);
    return view;
}

WebWindow::WebWindow(GtkApplication* app, WebKitWebView* view, const shell::WindowSpec& spec,
                     shell::ShellEvents& events, std::function<void(const std::string&)> destroyed)
    : label_(spec.label),
      kind_(spec.kind),
      platform_origin_(spec.platform_origin),
      events_(events),
      destroyed_(std::move(destroyed)) {
    window_ = gtk_application_window_new(app);
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window_), TRUE);
    gtk_window_set_title(GTK_WINDOW(window_), spec.title.c_str());
    // The label as the window's role: window managers and sessions tell the windows apart by it.
    gtk_window_set_role(GTK_WINDOW(window_), label_.c_str());
    // The sizes given are those of the page: the menu bar comes on top of them. The window makes
    // its menu bar when it is realised.
    gtk_widget_realize(window_);
    gtk_window_set_default_size(GTK_WINDOW(window_), static_cast<gint>(spec.width),
                                static_cast<gint>(spec.height) + menu_bar_height(window_));
    view_ = view;
    if (kind_ == shell::ViewKind::Local)
        connect_bridge(webkit_web_view_get_user_content_manager(view_), view_, label_, events_);
    gtk_widget_set_size_request(GTK_WIDGET(view_), static_cast<gint>(spec.min_width),
                                static_cast<gint>(spec.min_height));
    if (kind_ == shell::ViewKind::Platform) {
        attach_find_bar(window_, view_);
    } else {
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    }
    if (spec.maximized)
        gtk_window_maximize(GTK_WINDOW(window_));
    watch_ = std::make_unique<PageWatch>(GTK_WINDOW(window_), view_, label_, kind_, events_);
    connect_signals();
}

WebWindow::~WebWindow() {
    destroy();
}

void WebWindow::destroy() {
    if (window_ == nullptr)
        return;
    clear_attention();
    if (empty_title_timeout_ != 0)
        g_source_remove(std::exchange(empty_title_timeout_, 0U));
    dismiss_leave_dialog();
    watch_->detach();
    GtkWidget* window = std::exchange(window_, nullptr);
    g_signal_handlers_disconnect_by_data(window, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    view_ = nullptr;
    gtk_widget_destroy(window);
}

void WebWindow::ask_page_to_close() {
    close_asked_ = true;
    // A page whose web process no longer answers, or has ended, cannot ask anything: it goes as
    // if it agreed.
    if (!webkit_web_view_get_is_web_process_responsive(view_) || watch_->process_ended()) {
        on_view_close(view_, this);
        return;
    }
    webkit_web_view_try_close(view_);
}

void WebWindow::reload() {
    watch_->reload(substitute_shown_);
}

void WebWindow::show_substitute_page(const std::string& html, const std::string& url) {
    substitute_pending_ = true;
    webkit_web_view_load_alternate_html(view_, html.c_str(), url.c_str(), url.c_str());
}

void WebWindow::dismiss_leave_dialog() {
    if (leave_dialog_ == nullptr)
        return;
    GtkWidget* dialog = std::exchange(leave_dialog_, nullptr);
    g_signal_handlers_disconnect_by_data(dialog, this);
    gtk_widget_destroy(dialog);
    WebKitScriptDialog* request = std::exchange(leave_request_, nullptr);
    webkit_script_dialog_confirm_set_confirmed(request, FALSE);
    webkit_script_dialog_close(request);
    webkit_script_dialog_unref(request);
}

// Every signal of the window and its view, connected before the first load.
void WebWindow::connect_signals() {
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_window_delete_event), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(on_window_key_press_event), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_window_destroy), this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_window_focus_in_event), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_view_decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(on_view_create), this);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(on_view_user_input), this);
    g_signal_connect(view_, "key-press-event", G_CALLBACK(on_view_user_input), this);
    handle_permission_requests(view_, GTK_WINDOW(window_), platform_origin_);
    filter_context_menus(view_, platform_origin_,
                         [this](const std::string& url) { remember_offered_download(url); });
    if (kind_ == shell::ViewKind::Platform)
        g_signal_connect(view_, "notify::title", G_CALLBACK(on_view_notify_title), this);
    g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
    g_signal_connect(view_, "script-dialog", G_CALLBACK(on_view_script_dialog), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(on_view_load_failed), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_view_load_changed), this);
#ifdef ORVA_TEST_TRUST_CA_FILE
    g_signal_connect(view_, "load-failed-with-tls-errors",
                     G_CALLBACK(on_view_load_failed_with_tls_errors), this);
#endif
}

gboolean WebWindow::on_window_delete_event(GtkWidget* /*widget*/, GdkEvent* /*event*/,
                                           gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    switch (window->events_.on_close_request(window->label_)) {
        case shell::CloseVerdict::Allow:
            return FALSE;
        case shell::CloseVerdict::Prevent:
            return TRUE;
        case shell::CloseVerdict::AskPage:
            window->ask_page_to_close();
            return TRUE;
    }
    return TRUE;
}

gboolean WebWindow::on_window_key_press_event(GtkWidget* widget, GdkEvent* event, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    const bool page_answers = window->view_ != nullptr && !window->watch_->process_ended() &&
                              webkit_web_view_get_is_web_process_responsive(window->view_) != FALSE;
    return route_key_press(GTK_WINDOW(widget), reinterpret_cast<GdkEventKey*>(event), page_answers);
}

void WebWindow::on_window_destroy(GtkWidget* /*widget*/, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    window->clear_attention();
    if (window->empty_title_timeout_ != 0)
        g_source_remove(std::exchange(window->empty_title_timeout_, 0U));
    window->dismiss_leave_dialog();
    window->watch_->detach();
    window->window_ = nullptr;
    window->view_ = nullptr;
    const std::string label = window->label_;
    window->destroyed_(label);  // may delete `window`
}

gboolean WebWindow::on_window_focus_in_event(GtkWidget* /*widget*/, GdkEvent* /*event*/,
                                             gpointer self) {
    static_cast<WebWindow*>(self)->clear_attention();
    return FALSE;
}

// Counted before the engine sees the event, so that what the page does with it carries its number.
gboolean WebWindow::on_view_user_input(GtkWidget* /*widget*/, GdkEvent* /*event*/, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    ++window->user_actions_;
    window->watch_->on_user_input();
    return FALSE;
}

gboolean WebWindow::on_view_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
            window->decide_navigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            break;
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            // The web view never opens a window itself; the core may open one later.
            webkit_policy_decision_ignore(decision);
            if (window->kind_ == shell::ViewKind::Platform) {
                window->report_new_window(webkit_navigation_policy_decision_get_navigation_action(
                    WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
            }
            break;
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            decide_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
            break;
        default:
            webkit_policy_decision_ignore(decision);
            break;
    }
    return TRUE;
}

// The engine does not tell which frame a navigation targets. The core first decides as for a
// sub-frame, which allows or refuses without any action; a refused navigation that would start
// an action in the top frame is then attributed from the top document's frame facts, and only
// then is the core asked again as for the main frame.
void WebWindow::decide_navigation(WebKitNavigationPolicyDecision* decision) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // The engine counts a navigation as the user's when a click or a key started it, the page's
    // own handler of that click included; timers, redirects and scripts alone never are.
    shell::NavigationRequest request{label_,
                                     kind_,
                                     uri != nullptr ? uri : "",
                                     kind_ == shell::ViewKind::Local,
                                     platform_origin_,
                                     webkit_navigation_action_is_user_gesture(action) != FALSE};
    remember_navigation(request.url, request.user_gesture,
                        webkit_navigation_action_is_redirect(action) != FALSE);
    const auto verdict = events_.on_navigation(request);
    if (verdict == shell::NavigationVerdict::Allow) {
        webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
        return;
    }
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    if (kind_ == shell::ViewKind::Local)
        return;
    auto* pending = new PendingAttribution{WEBKIT_WEB_VIEW(g_object_ref(view_)), &events_, request};
    static const std::string frame_facts_script = injected_script(FRAME_FACTS_SCRIPT_PATH);
    webkit_web_view_evaluate_javascript(view_, frame_facts_script.c_str(),
                                        static_cast<gssize>(frame_facts_script.size()), SHELL_WORLD,
                                        nullptr, nullptr, on_frame_facts_ready, pending);
}

// window.open comes here directly; links and forms with a target come through the new-window
// policy decision, refused there. Either way no web view is returned: no window opens here.
GtkWidget* WebWindow::on_view_create(WebKitWebView* /*view*/, WebKitNavigationAction* action,
                                     gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    if (window->kind_ == shell::ViewKind::Platform)
        window->report_new_window(action);
    return nullptr;
}

// ---- Pop-ups, titles and attention ----

void WebWindow::report_new_window(WebKitNavigationAction* action) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    events_.on_new_window({label_, uri != nullptr ? uri : "", platform_origin_,
                           webkit_navigation_action_is_user_gesture(action) != FALSE,
                           user_actions_});
}

// Reports the page title when it differs from the one last reported.
void WebWindow::report_title() {
    if (empty_title_timeout_ != 0)
        g_source_remove(std::exchange(empty_title_timeout_, 0U));
    const char* title = webkit_web_view_get_title(view_);
    const std::string text = title != nullptr ? title : "";
    if (text == reported_title_)
        return;
    reported_title_ = text;
    events_.on_title_changed(label_, text);
}

// The engine empties the title when a new page commits and reads the page's own title later,
// sometimes after the load has ended: an empty title counts only once it has stayed empty for a
// moment, so that a page keeping its title through a navigation is no change (its unread items
// are not announced again).
void WebWindow::on_view_notify_title(GObject* view, GParamSpec* /*spec*/, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
    if (title != nullptr && *title != '\0') {
        window->report_title();
        return;
    }
    if (window->empty_title_timeout_ == 0) {
        window->empty_title_timeout_ =
            g_timeout_add(EMPTY_TITLE_GRACE_MS, on_empty_title_timeout, window);
    }
}

gboolean WebWindow::on_empty_title_timeout(gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    window->empty_title_timeout_ = 0;
    window->report_title();
    return G_SOURCE_REMOVE;
}

void WebWindow::request_attention(shell::AttentionKind kind) {
    if (window_ == nullptr)
        return;
#ifdef GDK_WINDOWING_WAYLAND
    if (GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(window_))) {
        // The compositor decides through its activation protocol: most mark the window as
        // wanting attention rather than raising it. There is no informational kind there.
        if (kind == shell::AttentionKind::Critical)
            gtk_window_present_with_time(GTK_WINDOW(window_), GDK_CURRENT_TIME);
        return;
    }
#endif
    const bool critical_pending =
        gtk_window_get_urgency_hint(GTK_WINDOW(window_)) != FALSE && attention_timeout_ == 0;
    if (kind == shell::AttentionKind::Informational && critical_pending)
        return;  // a call still waits for the user: its hint stays until the focus comes
    clear_attention();
    gtk_window_set_urgency_hint(GTK_WINDOW(window_), TRUE);
    if (kind == shell::AttentionKind::Informational) {
        attention_timeout_ =
            g_timeout_add_seconds(INFORMATIONAL_ATTENTION_SECONDS, on_attention_timeout, this);
    }
}

void WebWindow::clear_attention() {
    if (attention_timeout_ != 0)
        g_source_remove(std::exchange(attention_timeout_, 0U));
    if (window_ != nullptr)
        gtk_window_set_urgency_hint(GTK_WINDOW(window_), FALSE);
}

gboolean WebWindow::on_attention_timeout(gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    window->attention_timeout_ = 0;
    window->clear_attention();
    return G_SOURCE_REMOVE;
}

// The page agreed to go after a try-close, or its script closed its window.
void WebWindow::on_view_close(WebKitWebView* /*view*/, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    const bool asked = std::exchange(window->close_asked_, false);
    if (window->events_.on_page_close(window->label_, asked) == shell::CloseVerdict::Allow &&
        window->window_ != nullptr) {
        gtk_widget_destroy(window->window_);  // may delete `window`
    }
}

// The page's beforeunload handler asks whether to leave: the application's own French dialog,
// whose answer the core learns when the user stays.
gboolean WebWindow::on_view_script_dialog(WebKitWebView* /*view*/, WebKitScriptDialog* dialog,
                                          gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    if (webkit_script_dialog_get_dialog_type(dialog) !=
            WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM ||
        window->leave_dialog_ != nullptr) {
        return FALSE;
    }
    GtkWidget* box = gtk_message_dialog_new(
        GTK_WINDOW(window->window_),
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", desktop::LEAVE_TITLE.data());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s",
                                             desktop::LEAVE_DETAIL.data());
    gtk_window_set_title(GTK_WINDOW(box), std::string(core::APP_TITLE).c_str());
    gtk_dialog_add_button(GTK_DIALOG(box), with_mnemonic(desktop::LEAVE_STAY).c_str(),
                          GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(box), with_mnemonic(desktop::LEAVE_GO).c_str(),
                          GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_CANCEL);
    window->leave_dialog_ = box;
    window->leave_request_ = webkit_script_dialog_ref(dialog);
    g_signal_connect(box, "response", G_CALLBACK(on_leave_dialog_response), window);
    gtk_widget_show_all(box);
    gtk_window_present(GTK_WINDOW(box));
    return TRUE;
}

void WebWindow::on_leave_dialog_response(GtkDialog* dialog, gint response, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    const bool leave = response == GTK_RESPONSE_ACCEPT;
    window->leave_dialog_ = nullptr;
    WebKitScriptDialog* request = std::exchange(window->leave_request_, nullptr);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    if (!leave) {
        window->close_asked_ = false;
        window->events_.on_page_kept(window->label_);
    }
    // Answering may close the page at once (its window included): nothing of `window` after.
    webkit_script_dialog_confirm_set_confirmed(request, leave ? TRUE : FALSE);
    webkit_script_dialog_close(request);
    webkit_script_dialog_unref(request);
}

gboolean WebWindow::on_view_load_failed(WebKitWebView* /*view*/, WebKitLoadEvent /*event*/,
                                        gchar* failing_uri, GError* error, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    trace_load(window->kind_, "load failed", failing_uri, error != nullptr ? error->message : "",
               window->label_);
    const shell::LoadFailure failure{window->label_, window->kind_,
                                     failing_uri != nullptr ? failing_uri : "",
                                     failure_kind(error)};
    return window->events_.on_load_failed(failure) ? TRUE : FALSE;
}

void WebWindow::on_view_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event,
                                     gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    if (event == WEBKIT_LOAD_COMMITTED) {
        window->substitute_shown_ = std::exchange(window->substitute_pending_, false);
        trace_load(window->kind_,
                   window->substitute_shown_ ? "failure page committed" : "page committed",
                   webkit_web_view_get_uri(window->view_), "", window->label_);
        window->watch_->on_committed();
        if (window->substitute_shown_)
            window->dropped_pages_ = 0;
        else
            window->handle_dropped_page();
    }
    if (event == WEBKIT_LOAD_FINISHED && window->kind_ == shell::ViewKind::Platform) {
        enable_spell_checking_soon(webkit_web_view_get_context(window->view_));
        window->events_.on_page_loaded(window->label_);
    }
}

// The engine may commit an empty document in place of the page asked for, when a certificate
// failure cut the load short: the window would stay blank with the page's address. The page is
// loaded again once; a second in a row is reported as a failed load.
void WebWindow::handle_dropped_page() {
    const char* asked = webkit_web_view_get_uri(view_);
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view_);
    const char* committed = resource != nullptr ? webkit_web_resource_get_uri(resource) : nullptr;
    const std::string url = asked != nullptr ? asked : "";
    switch (core::decide_dropped_page(url, committed != nullptr ? committed : "", dropped_pages_)) {
        case core::DroppedPageAction::None:
            dropped_pages_ = 0;
            return;
        case core::DroppedPageAction::LoadAgain:
            ++dropped_pages_;
            trace_load(kind_, "empty document in place of", url.c_str(), "loading again", label_);
            webkit_web_view_load_uri(view_, url.c_str());
            return;
        case core::DroppedPageAction::ShowFailure:
            ++dropped_pages_;
            trace_load(kind_, "empty document in place of", url.c_str(), "failed load", label_);
            (void)events_.on_load_failed(
                shell::LoadFailure{label_, kind_, url, core::LoadFailureKind::Other});
            return;
    }
}

void WebWindow::remember_navigation(const std::string& url, bool user_gesture, bool redirect) {
    if (redirect && !recent_navigations_.empty())
        user_gesture = user_gesture || recent_navigations_.back().second;
    recent_navigations_.emplace_back(url, user_gesture);
    if (recent_navigations_.size() > REMEMBERED_NAVIGATIONS)
        recent_navigations_.pop_front();
}

void WebWindow::remember_offered_download(const std::string& url) {
    remember_navigation(url, true, false);
}

bool WebWindow::started_by_user(const std::string& url) const {
    // The latest navigation to `url` decides.
    const auto latest =
        std::find_if(recent_navigations_.rbegin(), recent_navigations_.rend(),
                     [&url](const auto& navigation) { return navigation.first == url; });
    return latest != recent_navigations_.rend() && latest->second;
}

// Test builds only: a certificate that chains to the test authority is accepted for its host,
// and the page is loaded again.
gboolean WebWindow::on_view_load_failed_with_tls_errors(WebKitWebView* view, gchar* uri,
                                                        GTlsCertificate* certificate,
                                                        GTlsCertificateFlags /*errors*/,
                                                        gpointer self) {
#ifdef ORVA_TEST_TRUST_CA_FILE
    const auto* window = static_cast<const WebWindow*>(self);
    GTlsCertificate* ca = test_trusted_ca();
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (ca == nullptr || parsed == nullptr) {
        if (parsed != nullptr)
            g_uri_unref(parsed);
        return FALSE;
    }
    const bool trusted = g_tls_certificate_verify(certificate, nullptr, ca) == 0;
    trace_load(window->kind_, "certificate of", uri, trusted ? "allowed, loading again" : "refused",
               window->label_);
    if (trusted) {
        webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view),
                                                          certificate, g_uri_get_host(parsed));
        webkit_web_view_load_uri(view, uri);
    }
    g_uri_unref(parsed);
    return trusted ? TRUE : FALSE;
#else
    static_cast<void>(view);
    static_cast<void>(uri);
    static_cast<void>(certificate);
    static_cast<void>(self);
    return FALSE;
#endif
}

}  // namespace orva::gtk
