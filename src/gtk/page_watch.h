// What a window's page may do to its user besides showing itself, watched for each web view: its
// web process ending (reported to the core, which reloads or shows its page), its reload through
// the view, a page that no longer answers (the question "La page ne répond pas." after a while,
// never modal), and the print dialogs a page opens (one at a time, paced without the user).
// Credentials a server or proxy asks for are left to the engine's own dialog in the view; test
// builds write what that dialog shows to standard error.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/page_accidents.h"
#include "shell/shell.h"

namespace orva::gtk {

class PageWatch {
  public:
    // Watches `view` of the window `window` labelled `label`. Both must outlive this object or
    // be released by `detach` first.
    PageWatch(GtkWindow* window, WebKitWebView* view, std::string label, shell::ViewKind kind,
              shell::ShellEvents& events);
    ~PageWatch();
    PageWatch(const PageWatch&) = delete;
    PageWatch& operator=(const PageWatch&) = delete;

    // Loads the page again through the view: a new load of its address when its web process has
    // gone or it shows a substitute page (`substitute`), after ending its process when it no
    // longer answers, else the view's reload.
    void reload(bool substitute);
    // Disconnects from the view and closes the question, when the window goes.
    void detach();
    // A load committed: the page has a web process again.
    void on_committed() { process_ended_ = false; }
    // The user clicked or typed in the page (its window counts these for all that needs them).
    void on_user_input() { last_input_ = std::chrono::steady_clock::now(); }
    // True from the end of the page's web process until a new page commits.
    bool process_ended() const { return process_ended_; }

  private:
    void schedule_question();
    void close_question();
    void show_question();
    void load_address();
    // Ends the web process of a page that no longer answers and loads its address again.
    void end_and_reload();

    static void on_view_web_process_terminated(WebKitWebView* view,
                                               WebKitWebProcessTerminationReason reason,
                                               gpointer self);
    static void on_view_notify_responsive(GObject* view, GParamSpec* spec, gpointer self);
    static gboolean on_question_timeout(gpointer self);
    static void on_question_response(GtkDialog* dialog, gint response, gpointer self);
    static gboolean on_view_print(WebKitWebView* view, WebKitPrintOperation* operation,
                                  gpointer self);

    GtkWindow* window_;
    WebKitWebView* view_;
    std::string label_;
    shell::ViewKind kind_;
    shell::ShellEvents& events_;
    bool process_ended_ = false;
    // The shell ended the web process itself to reload a page that no longer answers.
    bool reload_after_end_ = false;
    core::UnresponsivePage unresponsive_;
    guint question_timeout_ = 0;
    GtkWidget* question_ = nullptr;
    bool print_dialog_open_ = false;
    std::optional<core::MonotonicTime> last_print_;
    std::optional<core::MonotonicTime> last_input_;
    // False once this object is gone: the print dialog runs a loop of its own, during which the
    // window may close.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orva::gtk
