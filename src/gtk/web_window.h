// One window of the shell: a GtkApplicationWindow holding one WebKitWebView, set up for the
// local launcher page or for platform pages. Its callbacks turn toolkit events into plain values
// for the core and carry out the core's verdicts.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/drawing_policy.h"
#include "gtk/page_watch.h"
#include "shell/shell.h"

namespace orva::gtk {

// Builds the web view of a window for `spec`, drawn in `drawing` mode: its user content manager
// (the bridge's for the launcher, the initialisation script for platform pages), settings and
// zoom. `related`, when given, is the web view of an open platform window whose web process the
// new view shares. The reference returned is floating.
WebKitWebView* build_web_view(WebKitWebContext* context, const shell::WindowSpec& spec,
                              core::DrawingMode drawing, WebKitWebView* related);

class WebWindow {
  public:
    // Builds the window around `view` (from build_web_view; not yet shown, nothing loaded by
    // the window). `destroyed` is called once when the toolkit destroys the window; the owner
    // may delete this object from it.
    WebWindow(GtkApplication* app, WebKitWebView* view, const shell::WindowSpec& spec,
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
    // Asks for the user's attention: the urgency hint until the window gets the focus, or, for
    // the informational kind, at most INFORMATIONAL_ATTENTION_SECONDS. On Wayland, which has no
    // urgency hint, the critical kind asks the compositor to activate the window instead.
    void request_attention(shell::AttentionKind kind);

    static constexpr guint INFORMATIONAL_ATTENTION_SECONDS = 5;
    // How long a page title must stay empty before it counts as a change.
    static constexpr guint EMPTY_TITLE_GRACE_MS = 1000;
    // Asks the page whether it may go; its answer reaches ShellEvents::on_page_close or
    // ShellEvents::on_page_kept.
    void ask_page_to_close();
    // Loads the page again through the view (see PageWatch::reload).
    void reload();
    // Shows `html` as the page of `url` in place of a page that could not load.
    void show_substitute_page(const std::string& html, const std::string& url);
    // True while the committed page is the one given to show_substitute_page.
    bool shows_substitute_page() const { return substitute_shown_; }
    // Whether the latest navigation of this view to `url` (a redirect counting as the navigation
    // it continues) followed a user action. False when no recent navigation went there.
    bool started_by_user(const std::string& url) const;

  private:
    void connect_signals();
    void decide_navigation(WebKitNavigationPolicyDecision* decision);
    void handle_dropped_page();
    void remember_navigation(const std::string& url, bool user_gesture, bool redirect);
    // A download the context menu offers is the user's, like a click on the link.
    void remember_offered_download(const std::string& url);

    // Closes the leave dialog still open, keeping the page (the window is going).
    void dismiss_leave_dialog();

    static gboolean on_window_delete_event(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean on_window_key_press_event(GtkWidget* widget, GdkEvent* event, gpointer self);
    static void on_window_destroy(GtkWidget* widget, gpointer self);
    static gboolean on_window_focus_in_event(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean on_view_user_input(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean on_view_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer self);
    static GtkWidget* on_view_create(WebKitWebView* view, WebKitNavigationAction* action,
                                     gpointer self);
    // Pop-ups, titles and attention.
    void report_new_window(WebKitNavigationAction* action);
    void clear_attention();
    void report_title();
    static void on_view_notify_title(GObject* view, GParamSpec* spec, gpointer self);
    static gboolean on_empty_title_timeout(gpointer self);
    static gboolean on_attention_timeout(gpointer self);

    static void on_view_close(WebKitWebView* view, gpointer self);
    static gboolean on_view_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog,
                                          gpointer self);
    static void on_leave_dialog_response(GtkDialog* dialog, gint response, gpointer self);
    static gboolean on_view_load_failed(WebKitWebView* view, WebKitLoadEvent event,
                                        gchar* failing_uri, GError* error, gpointer self);
    static void on_view_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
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
    guint attention_timeout_ = 0;        // source clearing an informational urgency hint, or 0
    std::string reported_title_;         // the page title last reported to the core
    guint empty_title_timeout_ = 0;      // source reporting an empty title that stayed, or 0
    bool close_asked_ = false;           // a request to close waits for the page's answer
    GtkWidget* leave_dialog_ = nullptr;  // the page's leave dialog, while it is open
    WebKitScriptDialog* leave_request_ = nullptr;  // the engine's request behind it (referenced)
    bool substitute_pending_ = false;              // show_substitute_page asked, not yet committed
    bool substitute_shown_ = false;
    unsigned dropped_pages_ = 0;  // empty documents committed in place of the page, in a row
    // The latest navigations of the view, newest last, with whether a user action led to them:
    // a download they turn into is told apart from one a page starts by itself.
    std::deque<std::pair<std::string, bool>> recent_navigations_;
    // Its web process's end, a page that no longer answers, its print dialogs.
    std::unique_ptr<PageWatch> watch_;
    // Clicks and key presses in the view so far: the number of the latest user action.
    uint64_t user_actions_ = 0;
};

}  // namespace orva::gtk
