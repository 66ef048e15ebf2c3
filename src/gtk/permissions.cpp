/*
 * Sends each engine permission request of a web view through the core's decision. The signal
 * handler builds a request from the request's kind, the origin of the view's current document and
 * the window's platform origin, then allows it, denies it or opens a modal question. Each question
 * is a heap OpenQuestion tied to its dialog and its view by signal handlers. Whichever comes first
 * calls finish: the dialog's answer, its destruction, a committed load, the view's destruction or
 * the end of its web process. finish answers the engine once and frees the question; answers go
 * into one in-memory store for the whole process.
 */
#include "gtk/permissions.h"

#include <string>

#include "core/permissions.h"

namespace orva::gtk {
namespace {

// The answers of this run, shared by every window; never written anywhere.
core::PermissionMemory& memory() {
    // A function-local static, built on first use, so every window and every question reads and
    // writes the same answers.
    static core::PermissionMemory answers;
    return answers;
}

// Passed to each view's permission-request handler; the signal connection owns it, and
// free_view_permissions deletes it when the connection is dropped.
struct ViewPermissions {
    GtkWindow* window;
    url::Origin platform_origin;
};

// One question on screen, until the user answers or its page goes away.
struct OpenQuestion {
    // Held from ask until finish answers and unreferences it, so the request can still be answered
    // after the signal emission that brought it.
    WebKitPermissionRequest* request;  // referenced
    WebKitWebView* view;               // weak: the handlers below are removed with it
    GtkWidget* dialog;
    core::PermissionRequest decided;
    // Set at the start of finish, before any call that could emit another of this question's
    // signals, so a re-entrant call returns without answering twice.
    bool done = false;
};

// Display capture is tested first, so a screen request never counts as microphone or camera. A
// user-media request asking neither audio nor video is Other, and so is any request type not
// listed here.
core::PermissionKind kind_of(WebKitPermissionRequest* request) {
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        if (webkit_user_media_permission_is_for_display_device(media))
            return core::PermissionKind::ScreenCapture;
        const bool audio = webkit_user_media_permission_is_for_audio_device(media);
        const bool video = webkit_user_media_permission_is_for_video_device(media);
        if (audio && video)
            return core::PermissionKind::MicrophoneAndCamera;
        if (audio)
            return core::PermissionKind::Microphone;
        if (video)
            return core::PermissionKind::Camera;
        return core::PermissionKind::Other;
    }
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request))
        return core::PermissionKind::Notifications;
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request))
        return core::PermissionKind::Geolocation;
    return core::PermissionKind::Other;
}

// The origin of the document shown by the view. The engine does not say which frame asks; the
// engine's own permissions policy keeps capture away from frames of other origins unless the
// page delegates it to them.
url::Origin requester_of(WebKitWebView* view) {
    // A view with no URI yet, or one that does not parse, gives a default-constructed Origin,
    // which the core then judges like any other.
    const char* uri = webkit_web_view_get_uri(view);
    if (uri == nullptr)
        return {};
    auto parsed = url::parse_url(uri);
    return parsed ? parsed->origin() : url::Origin{};
}

void on_dialog_response(GtkDialog* dialog, gint response, gpointer data);
void on_dialog_destroy(GtkWidget* dialog, gpointer data);
void on_page_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
void on_page_gone(GtkWidget* view, gpointer data);
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data);

// Answers the engine once, keeps the user's choice, closes the dialog and frees the question.
void finish(OpenQuestion* question, core::PermissionAnswer answer) {
    if (question->done)
        return;
    question->done = true;
    // The engine is allowed only when record_permission_answer returns true, and denied for every
    // other result.
    if (record_permission_answer(memory(), question->decided, answer)) {
        webkit_permission_request_allow(question->request);
    } else {
        webkit_permission_request_deny(question->request);
    }
    g_object_unref(question->request);
    // Handlers come off the view and the dialog before the dialog is destroyed, so its destroy
    // handler and any later view signal cannot reach the deleted question.
    g_signal_handlers_disconnect_by_data(question->view, question);
    g_signal_handlers_disconnect_by_data(question->dialog, question);
    gtk_widget_destroy(question->dialog);
    delete question;
}

void on_dialog_response(GtkDialog* /*dialog*/, gint response, gpointer data) {
    auto* question = static_cast<OpenQuestion*>(data);
    switch (response) {
        // These are the responses of the two buttons added in ask.
        case GTK_RESPONSE_ACCEPT:
            finish(question, core::PermissionAnswer::Allowed);
            break;
        case GTK_RESPONSE_REJECT:
            finish(question, core::PermissionAnswer::Refused);
            break;
        default:  // Escape, or the dialog closed
            finish(question, core::PermissionAnswer::Dismissed);
            break;
    }
}

// A dialog destroyed by something other than finish, such as its parent window going
// (GTK_DIALOG_DESTROY_WITH_PARENT), counts as dismissed.
void on_dialog_destroy(GtkWidget* /*dialog*/, gpointer data) {
    finish(static_cast<OpenQuestion*>(data), core::PermissionAnswer::Dismissed);
}

// Only a committed load ends the question: the view now shows another document, so the answer
// would no longer belong to the page that asked. Earlier load events are ignored.
void on_page_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED)
        finish(static_cast<OpenQuestion*>(data), core::PermissionAnswer::PageGone);
}

void on_page_gone(GtkWidget* /*view*/, gpointer data) {
    finish(static_cast<OpenQuestion*>(data), core::PermissionAnswer::PageGone);
}

void on_web_process_terminated(WebKitWebView* /*view*/,
                               WebKitWebProcessTerminationReason /*reason*/, gpointer data) {
    finish(static_cast<OpenQuestion*>(data), core::PermissionAnswer::PageGone);
}

void ask(WebKitWebView* view, GtkWindow* window, WebKitPermissionRequest* request,
         const core::PermissionRequest& decided) {
    const std::string question_text =
        core::permission_question(decided.kind, decided.requester.host);
    GtkWidget* dialog = gtk_message_dialog_new(
        window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question_text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), std::string(core::PERMISSION_DIALOG_TITLE).c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(core::PERMISSION_REFUSE).c_str(),
                          GTK_RESPONSE_REJECT);
    gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(core::PERMISSION_ALLOW).c_str(),
                          GTK_RESPONSE_ACCEPT);
    // Enter alone never grants anything.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
    // The question copies `decided`, and `done` starts false. The question lives only through its
    // signal connections until finish deletes it.
    auto* question =
        new OpenQuestion{WEBKIT_PERMISSION_REQUEST(g_object_ref(request)), view, dialog, decided};
    g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), question);
    g_signal_connect(dialog, "destroy", G_CALLBACK(on_dialog_destroy), question);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_page_load_changed), question);
    g_signal_connect(view, "destroy", G_CALLBACK(on_page_gone), question);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                     question);
    gtk_widget_show(dialog);
}

// Returns TRUE in all three cases, so the engine takes the request as handled. In the Ask case the
// answer comes later, from finish.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer data) {
    const auto* handler = static_cast<const ViewPermissions*>(data);
    const core::PermissionRequest decided{
        .kind = kind_of(request),
        .requester = requester_of(view),
        .platform = handler->platform_origin,
    };
    switch (core::decide_permission(decided, memory())) {
        case core::PermissionDecision::Allow:
            webkit_permission_request_allow(request);
            break;
        case core::PermissionDecision::Refuse:
            webkit_permission_request_deny(request);
            break;
        case core::PermissionDecision::Ask:
            ask(view, handler->window, request, decided);
            break;
    }
    return TRUE;
}

void free_view_permissions(gpointer data, GClosure* /*closure*/) {
    delete static_cast<ViewPermissions*>(data);
}

}  // namespace

void handle_permission_requests(WebKitWebView* view, GtkWindow* window,
                                const url::Origin& platform_origin) {
    // The ViewPermissions is freed by free_view_permissions when this connection is dropped, which
    // at the latest happens when the view is finalized.
    g_signal_connect_data(view, "permission-request", G_CALLBACK(on_permission_request),
                          new ViewPermissions{window, platform_origin}, free_view_permissions,
                          static_cast<GConnectFlags>(0));
}

}  // namespace orva::gtk
