// One window of the shell: a GtkApplicationWindow holding one WebKitWebView, set up for the
// local launcher page or for platform pages. Its callbacks turn toolkit events into plain values
// for the core and carry out the core's verdicts.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/shell.h"

namespace orva::gtk {

class WebWindow {
  public:
    // Builds the window and its web view (not yet shown, nothing loaded). `destroyed` is called
    // once when the toolkit destroys the window; the owner may delete this object from it.
    WebWindow(GtkApplication* app, WebKitWebContext* context, const shell::WindowSpec& spec,
              shell::ShellEvents& events, std::function<void(const std::string&)> destroyed);
    ~WebWindow();
    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;

    GtkWindow* window() const { return GTK_WINDOW(window_); }
    WebKitWebView* view() const { return view_; }
    const std::string& label() const { return label_; }
    shell::ViewKind kind() const { return kind_; }
    // Destroys the window without a close request.
    void destroy();
    // Whether the latest navigation of this view to `url` (a redirect counting as the navigation
    // it continues) followed a user action. False when no recent navigation went there.
    bool started_by_user(const std::string& url) const;

  private:
    void build_view(WebKitWebContext* context, const shell::WindowSpec& spec);
    void connect_signals();
    void decide_navigation(WebKitNavigationPolicyDecision* decision);
    void remember_navigation(const std::string& url, bool user_gesture, bool redirect);

    static gboolean on_window_delete_event(GtkWidget* widget, GdkEvent* event, gpointer self);
    static void on_window_destroy(GtkWidget* widget, gpointer self);
    static gboolean on_window_focus_in_event(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean on_view_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer self);
    static GtkWidget* on_view_create(WebKitWebView* view, WebKitNavigationAction* action,
                                     gpointer self);
    static gboolean on_view_load_failed_with_tls_errors(WebKitWebView* view, gchar* uri,
                                                        GTlsCertificate* certificate,
                                                        GTlsCertificateFlags errors, gpointer self);

    std::string label_;
    shell::ViewKind kind_;
    url::Origin platform_origin_;
    shell::ShellEvents& events_;
    std::function<void(const std::string&)> destroyed_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    // The latest navigations of the view, newest last, with whether a user action led to them:
    // a download they turn into is told apart from one a page starts by itself.
    std::deque<std::pair<std::string, bool>> recent_navigations_;
};

}  // namespace orva::gtk
