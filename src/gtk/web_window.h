// One window of the shell: a GtkApplicationWindow holding one WebKitWebView, set up for the
// local launcher page or for platform pages. Its callbacks turn toolkit events into plain values
// for the core and carry out the core's verdicts.
#pragma once

#include <functional>
#include <string>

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
    // The origin given at creation (platform views only).
    const url::Origin& platform_origin() const { return platform_origin_; }
    // Destroys the window without a close request.
    void destroy();

  private:
    void build_view(WebKitWebContext* context, const shell::WindowSpec& spec);
    void connect_signals();
    void decide_navigation(WebKitNavigationPolicyDecision* decision);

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
};

}  // namespace orva::gtk
