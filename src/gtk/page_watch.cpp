#include "gtk/page_watch.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/identity.h"
#include "desktop/page_accidents.h"
#include "gtk/key_routing.h"

namespace orva::gtk {
namespace {

core::MonotonicTime now() {
    return std::chrono::steady_clock::now();
}

// Test builds write what the page's user is shown to standard error, for the end-to-end tests.
void trace([[maybe_unused]] const char* what, [[maybe_unused]] const std::string& label) {
#ifdef ORVA_TEST_ENGINE
    std::fprintf(stderr, "page-watch: %s [%s]\n", what, label.c_str());
#endif
}

#ifdef ORVA_TEST_ENGINE
// Test builds: the texts the engine's credential dialog shows (its labels, those of its buttons
// and check boxes included), written once the engine has put the dialog into the web view, with
// the label of the window (its role).
void collect_texts(GtkWidget* widget, gpointer texts) {
    if (!gtk_widget_get_visible(widget))
        return;
    if (GTK_IS_LABEL(widget)) {
        const char* text = gtk_label_get_text(GTK_LABEL(widget));
        if (text != nullptr && *text != '\0')
            static_cast<std::vector<std::string>*>(texts)->emplace_back(text);
    }
    // The view's dialog is one of its internal children, which only forall walks.
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), collect_texts, texts);
}

std::string window_label(WebKitWebView* view) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    const char* role =
        GTK_IS_WINDOW(toplevel) ? gtk_window_get_role(GTK_WINDOW(toplevel)) : nullptr;
    return role != nullptr ? role : "";
}

gboolean on_credential_dialog_idle(gpointer data) {
    auto* view = static_cast<WebKitWebView*>(data);
    std::vector<std::string> texts;
    gtk_container_forall(GTK_CONTAINER(view), collect_texts, &texts);
    std::string line;
    for (const auto& text : texts)
        line += (line.empty() ? "" : " | ") + text;
    std::fprintf(stderr, "auth-dialog: %s [%s]\n", line.c_str(), window_label(view).c_str());
    g_object_unref(view);
    return G_SOURCE_REMOVE;
}

// Leaves the request to the engine's own dialog (returns FALSE), and reads that dialog once the
// engine has made it.
gboolean on_view_authenticate(WebKitWebView* view, WebKitAuthenticationRequest* request,
                              gpointer /*watch*/) {
    std::fprintf(stderr, "authenticate: %s%s [%s]\n",
                 webkit_authentication_request_is_for_proxy(request) != FALSE ? "proxy" : "server",
                 webkit_authentication_request_is_retry(request) != FALSE ? ", again" : "",
                 window_label(view).c_str());
    g_idle_add(on_credential_dialog_idle, g_object_ref(view));
    return FALSE;
}
#endif

guint milliseconds_until(core::MonotonicTime due) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - now()).count();
    return left > 0 ? static_cast<guint>(left) : 0U;
}

}  // namespace

PageWatch::PageWatch(GtkWindow* window, WebKitWebView* view, std::string label,
                     shell::ViewKind kind, shell::ShellEvents& events)
    : window_(window), view_(view), label_(std::move(label)), kind_(kind), events_(events) {
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_view_web_process_terminated),
                     this);
    g_signal_connect(view_, "notify::is-web-process-responsive",
                     G_CALLBACK(on_view_notify_responsive), this);
    g_signal_connect(view_, "print", G_CALLBACK(on_view_print), this);
#ifdef ORVA_TEST_ENGINE
    g_signal_connect(view_, "authenticate", G_CALLBACK(on_view_authenticate), this);
#endif
}

PageWatch::~PageWatch() {
    *alive_ = false;
    detach();
}

void PageWatch::detach() {
    if (view_ == nullptr)
        return;
    close_question();
    g_signal_handlers_disconnect_by_data(view_, this);
    view_ = nullptr;
    window_ = nullptr;
}

void PageWatch::reload(bool substitute) {
    if (view_ == nullptr)
        return;
    // A page that no longer answers would never read the request: its process ends first, and
    // the address loads again once it has gone.
    if (!process_ended_ && webkit_web_view_get_is_web_process_responsive(view_) == FALSE) {
        end_and_reload();
        return;
    }
    if (process_ended_ || substitute) {
        load_address();
    } else {
        webkit_web_view_reload(view_);
    }
}

void PageWatch::load_address() {
    const char* uri = webkit_web_view_get_uri(view_);
    if (uri != nullptr && *uri != '\0') {
        // A copy: the view's address may change while it loads.
        const std::string address(uri);
        webkit_web_view_load_uri(view_, address.c_str());
    } else {
        webkit_web_view_reload(view_);
    }
}

void PageWatch::on_view_web_process_terminated(WebKitWebView* /*view*/,
                                               WebKitWebProcessTerminationReason /*reason*/,
                                               gpointer self) {
    auto* watch = static_cast<PageWatch*>(self);
    watch->process_ended_ = true;
    watch->unresponsive_.reload();
    watch->close_question();
    if (std::exchange(watch->reload_after_end_, false)) {
        watch->load_address();
        return;
    }
    trace("web process ended", watch->label_);
    watch->events_.on_web_process_ended(watch->label_, watch->kind_);
}

// ---- A page that no longer answers ----

void PageWatch::on_view_notify_responsive(GObject* /*view*/, GParamSpec* /*spec*/, gpointer self) {
    auto* watch = static_cast<PageWatch*>(self);
    if (webkit_web_view_get_is_web_process_responsive(watch->view_) != FALSE) {
        watch->unresponsive_.answers_again();
        watch->close_question();
        return;
    }
    watch->unresponsive_.stopped_answering(now());
    watch->schedule_question();
}

void PageWatch::schedule_question() {
    if (question_timeout_ != 0)
        g_source_remove(std::exchange(question_timeout_, 0U));
    if (const auto due = unresponsive_.due())
        question_timeout_ = g_timeout_add(milliseconds_until(*due), on_question_timeout, this);
}

gboolean PageWatch::on_question_timeout(gpointer self) {
    auto* watch = static_cast<PageWatch*>(self);
    watch->question_timeout_ = 0;
    if (webkit_web_view_get_is_web_process_responsive(watch->view_) == FALSE &&
        watch->unresponsive_.ask_now(now())) {
        watch->show_question();
    } else {
        watch->schedule_question();
    }
    return G_SOURCE_REMOVE;
}

// Transient for its window but not modal: the menu, Ctrl+W and Ctrl+Q keep working.
void PageWatch::show_question() {
    if (question_ != nullptr || window_ == nullptr)
        return;
    GtkWidget* box =
        gtk_message_dialog_new(window_, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                               GTK_BUTTONS_NONE, "%s", desktop::UNRESPONSIVE_TITLE.data());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s",
                                             desktop::UNRESPONSIVE_DETAIL.data());
    gtk_window_set_title(GTK_WINDOW(box), std::string(core::APP_TITLE).c_str());
    gtk_dialog_add_button(GTK_DIALOG(box), with_mnemonic(desktop::UNRESPONSIVE_WAIT).c_str(),
                          GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(box), with_mnemonic(desktop::UNRESPONSIVE_RELOAD).c_str(),
                          GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_ACCEPT);
    question_ = box;
    g_signal_connect(box, "response", G_CALLBACK(on_question_response), this);
    gtk_widget_show_all(box);
    gtk_window_present(GTK_WINDOW(box));
    trace("unresponsive question shown", label_);
}

void PageWatch::close_question() {
    if (question_timeout_ != 0)
        g_source_remove(std::exchange(question_timeout_, 0U));
    if (question_ == nullptr)
        return;
    GtkWidget* box = std::exchange(question_, nullptr);
    g_signal_handlers_disconnect_by_data(box, this);
    gtk_widget_destroy(box);
    trace("unresponsive question closed", label_);
}

void PageWatch::on_question_response(GtkDialog* /*dialog*/, gint response, gpointer self) {
    auto* watch = static_cast<PageWatch*>(self);
    watch->close_question();
    if (response != GTK_RESPONSE_ACCEPT) {
        // "Attendre", Escape or the title-bar button: asked again later if still stuck.
        watch->unresponsive_.wait(now());
        watch->schedule_question();
        return;
    }
    watch->end_and_reload();
}

void PageWatch::end_and_reload() {
    unresponsive_.reload();
    close_question();
    // The page is loaded again once its process has gone; this end is not the page's doing.
    reload_after_end_ = true;
    trace("unresponsive page reloaded", label_);
    webkit_web_view_terminate_web_process(view_);
}

// ---- Print dialogs a page opens ----

gboolean PageWatch::on_view_print(WebKitWebView* view, WebKitPrintOperation* operation,
                                  gpointer self) {
    auto* watch = static_cast<PageWatch*>(self);
    if (!core::may_open_print_dialog(watch->print_dialog_open_, watch->last_print_,
                                     watch->last_input_, now())) {
        trace("print refused", watch->label_);
        return TRUE;
    }
    watch->last_print_ = now();
    watch->print_dialog_open_ = true;
    trace("print dialog", watch->label_);
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    const std::shared_ptr<bool> alive = watch->alive_;
    g_object_ref(view);
    webkit_print_operation_run_dialog(operation,
                                      GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr);
    g_object_unref(view);
    if (*alive)
        watch->print_dialog_open_ = false;
    return TRUE;
}

}  // namespace orva::gtk
