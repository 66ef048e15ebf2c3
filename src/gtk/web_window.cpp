#include "gtk/web_window.h"

#include <memory>
#include <optional>
#include <utility>

#include "gtk/download_watch.h"
#include "gtk/frame_facts.h"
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
    bool user_gesture;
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
    if (taken_as_main_frame(facts, pending->user_gesture)) {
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

#ifdef ORVA_TEST_TRUST_CA_FILE
GTlsCertificate* test_trusted_ca() {
    static GTlsCertificate* ca = g_tls_certificate_new_from_file(ORVA_TEST_TRUST_CA_FILE, nullptr);
    return ca;
}
#endif

}  // namespace

WebWindow::WebWindow(GtkApplication* app, WebKitWebContext* context, const shell::WindowSpec& spec,
                     shell::ShellEvents& events, std::function<void(const std::string&)> destroyed)
    : label_(spec.label),
      kind_(spec.kind),
      platform_origin_(spec.platform_origin),
      events_(events),
      destroyed_(std::move(destroyed)) {
    window_ = gtk_application_window_new(app);
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window_), TRUE);
    gtk_window_set_title(GTK_WINDOW(window_), spec.title.c_str());
    // The sizes given are those of the page: the menu bar comes on top of them. The window makes
    // its menu bar when it is realised.
    gtk_widget_realize(window_);
    gtk_window_set_default_size(GTK_WINDOW(window_), static_cast<gint>(spec.width),
                                static_cast<gint>(spec.height) + menu_bar_height(window_));
    build_view(context, spec);
    gtk_widget_set_size_request(GTK_WIDGET(view_), static_cast<gint>(spec.min_width),
                                static_cast<gint>(spec.min_height));
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    if (spec.maximized)
        gtk_window_maximize(GTK_WINDOW(window_));
    connect_signals();
}

WebWindow::~WebWindow() {
    destroy();
}

void WebWindow::destroy() {
    if (window_ == nullptr)
        return;
    GtkWidget* window = std::exchange(window_, nullptr);
    g_signal_handlers_disconnect_by_data(window, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    view_ = nullptr;
    gtk_widget_destroy(window);
}

void WebWindow::build_view(WebKitWebContext* context, const shell::WindowSpec& spec) {
    WebKitUserContentManager* manager = nullptr;
    if (kind_ == shell::ViewKind::Local) {
        manager = create_bridge_content_manager();
    } else {
        manager = webkit_user_content_manager_new();
        WebKitUserScript* script =
            webkit_user_script_new(spec.init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, script);
        webkit_user_script_unref(script);
    }
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                         "user-content-manager", manager, nullptr));
    if (kind_ == shell::ViewKind::Local)
        connect_bridge(manager, view_, label_, events_);
    g_object_unref(manager);  // the view holds it
    if (kind_ == shell::ViewKind::Platform)
        webkit_web_view_set_zoom_level(view_, spec.zoom);
}

// Every signal of the window and its view, connected before the first load.
void WebWindow::connect_signals() {
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_window_delete_event), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_window_destroy), this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_window_focus_in_event), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_view_decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(on_view_create), this);
#ifdef ORVA_TEST_TRUST_CA_FILE
    g_signal_connect(view_, "load-failed-with-tls-errors",
                     G_CALLBACK(on_view_load_failed_with_tls_errors), this);
#endif
}

gboolean WebWindow::on_window_delete_event(GtkWidget* /*widget*/, GdkEvent* /*event*/,
                                           gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    const auto verdict = window->events_.on_close_request(window->label_);
    return verdict == shell::CloseVerdict::Prevent ? TRUE : FALSE;
}

void WebWindow::on_window_destroy(GtkWidget* /*widget*/, gpointer self) {
    auto* window = static_cast<WebWindow*>(self);
    window->window_ = nullptr;
    window->view_ = nullptr;
    const std::string label = window->label_;
    window->destroyed_(label);  // may delete `window`
}

gboolean WebWindow::on_window_focus_in_event(GtkWidget* widget, GdkEvent* /*event*/,
                                             gpointer /*self*/) {
    gtk_window_set_urgency_hint(GTK_WINDOW(widget), FALSE);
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
            webkit_policy_decision_ignore(decision);  // no pop-up windows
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
    shell::NavigationRequest request{label_, kind_, uri != nullptr ? uri : "",
                                     kind_ == shell::ViewKind::Local, platform_origin_};
    remember_navigation(request.url, webkit_navigation_action_is_user_gesture(action) != FALSE,
                        webkit_navigation_action_is_redirect(action) != FALSE);
    const auto verdict = events_.on_navigation(request);
    if (verdict == shell::NavigationVerdict::Allow) {
        webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
        return;
    }
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    if (kind_ == shell::ViewKind::Local)
        return;
    auto* pending =
        new PendingAttribution{WEBKIT_WEB_VIEW(g_object_ref(view_)), &events_, request,
                               webkit_navigation_action_is_user_gesture(action) != FALSE};
    webkit_web_view_evaluate_javascript(view_, FRAME_FACTS_SCRIPT.data(),
                                        static_cast<gssize>(FRAME_FACTS_SCRIPT.size()), SHELL_WORLD,
                                        nullptr, nullptr, on_frame_facts_ready, pending);
}

void WebWindow::remember_navigation(const std::string& url, bool user_gesture, bool redirect) {
    if (redirect && !recent_navigations_.empty())
        user_gesture = user_gesture || recent_navigations_.back().second;
    recent_navigations_.emplace_back(url, user_gesture);
    if (recent_navigations_.size() > REMEMBERED_NAVIGATIONS)
        recent_navigations_.pop_front();
}

bool WebWindow::started_by_user(const std::string& url) const {
    for (auto it = recent_navigations_.rbegin(); it != recent_navigations_.rend(); ++it) {
        if (it->first == url)
            return it->second;
    }
    return false;
}

GtkWidget* WebWindow::on_view_create(WebKitWebView* /*view*/, WebKitNavigationAction* /*action*/,
                                     gpointer /*self*/) {
    return nullptr;  // no pop-up windows
}

// Test builds only: a certificate that chains to the test authority is accepted for its host,
// and the page is loaded again.
gboolean WebWindow::on_view_load_failed_with_tls_errors(WebKitWebView* view, gchar* uri,
                                                        GTlsCertificate* certificate,
                                                        GTlsCertificateFlags /*errors*/,
                                                        gpointer /*self*/) {
#ifdef ORVA_TEST_TRUST_CA_FILE
    GTlsCertificate* ca = test_trusted_ca();
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (ca == nullptr || parsed == nullptr) {
        if (parsed != nullptr)
            g_uri_unref(parsed);
        return FALSE;
    }
    const bool trusted = g_tls_certificate_verify(certificate, nullptr, ca) == 0;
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
    return FALSE;
#endif
}

}  // namespace orva::gtk
