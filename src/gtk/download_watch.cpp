/*
 * Decides whether each response is shown, downloaded or refused, and follows every download to its
 * end. watch_download attaches a DownloadWatch to the download object, so the watch is freed with
 * that object. Three signals share the watch. decide-destination asks the core for a verdict and a
 * path, "failed" only raises a flag, and "finished" reports the single end. The flags refused and
 * reported keep an end from being reported after a refusal or reported twice.
 */
#include "gtk/download_watch.h"

#include <optional>
#include <string>
#include <string_view>

#include "core/downloads.h"
#include "gtk/web_window.h"

namespace orva::gtk {
namespace {

constexpr const char* WATCH_KEY = "orva-download-watch";

// events is a stored pointer, so the ShellEvents passed to watch_download must outlive the
// download.
struct DownloadWatch {
    shell::ShellEvents* events;
    std::string label;
    shell::ViewKind kind;
    bool user_action;
    std::string url{};
    std::string written{};  // the file the engine writes, once the core has answered
    bool refused = false;
    bool failed = false;
    bool reported = false;
};

// Gives an empty string when the download has no request or the request has no URI.
std::string request_uri(WebKitDownload* download) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    return uri != nullptr ? uri : "";
}

gboolean on_download_decide_destination(WebKitDownload* download, gchar* suggested_filename,
                                        gpointer data) {
    auto* watch = static_cast<DownloadWatch*>(data);
    // Stored so that the finish can report the same address.
    watch->url = request_uri(download);
    const shell::DownloadAnswer answer = watch->events->on_download_requested(
        {watch->label, watch->kind, watch->url,
         suggested_filename != nullptr ? suggested_filename : "", watch->user_action});
    if (answer.verdict == shell::DownloadVerdict::Refuse) {
        // Set before the cancel, so the finish the engine may still report is not passed to the
        // core.
        watch->refused = true;
        webkit_download_cancel(download);
        // TRUE tells the engine that the destination has been handled and no other handler decides
        // it.
        return TRUE;
    }
    // The engine writes into a new private folder, where nothing is there to replace or follow;
    // the core moves the file to its place once it is whole.
    webkit_download_set_allow_overwrite(download, FALSE);
    watch->written = answer.written.string();
    gchar* uri = g_filename_to_uri(watch->written.c_str(), nullptr, nullptr);
    // refused stays false on this path, so any end reported afterwards still reaches the core with
    // the written path.
    if (uri == nullptr) {
        webkit_download_cancel(download);
        return TRUE;
    }
    webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
}

// Whether the engine, reporting a finish, received the whole body the response announced.
bool received_whole_body(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    // With no response there is no announced length to compare, so the body counts as whole.
    if (response == nullptr)
        return true;
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* encoding =
        headers != nullptr ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
    // Compares the announced length, together with any content encoding, against the bytes
    // actually received.
    return core::download_complete(
        webkit_uri_response_get_content_length(response),
        encoding != nullptr ? std::optional<std::string_view>(encoding) : std::nullopt,
        webkit_download_get_received_data_length(download));
}

void on_download_failed(WebKitDownload* /*download*/, GError* /*error*/, gpointer data) {
    static_cast<DownloadWatch*>(data)->failed = true;
}

// Comes after "failed" for a failed download: one end is reported either way.
void on_download_finished(WebKitDownload* download, gpointer data) {
    auto* watch = static_cast<DownloadWatch*>(data);
    // Ensures the core sees at most one end per download, and none after a refusal.
    if (watch->refused || watch->reported)
        return;
    watch->reported = true;
    // Fills in the address when decide-destination never ran, for example when the download ended
    // before a name was suggested.
    if (watch->url.empty())
        watch->url = request_uri(download);
    // A connection closed early ends the body for the engine, which then reports a finish.
    const bool success = !watch->failed && received_whole_body(download);
    watch->events->on_download_finished({watch->label, watch->url, success, watch->written});
}

void free_watch(gpointer data) {
    delete static_cast<DownloadWatch*>(data);
}

}  // namespace

void decide_response(WebKitResponsePolicyDecision* decision) {
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    SoupMessageHeaders* headers =
        response != nullptr ? webkit_uri_response_get_http_headers(response) : nullptr;
    const char* disposition =
        headers != nullptr ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    const bool can_show = webkit_response_policy_decision_is_mime_type_supported(decision) != FALSE;
    // A missing response, header or URI becomes an empty string or nullopt before it reaches the
    // core.
    const char* uri = response != nullptr ? webkit_uri_response_get_uri(response) : nullptr;
    const auto verdict = core::decide_response(
        uri != nullptr ? uri : "",
        disposition != nullptr ? std::optional<std::string_view>(disposition) : std::nullopt,
        can_show);
    // The three verdicts map one-to-one onto use, download and ignore.
    switch (verdict) {
        case core::ResponseVerdict::Show:
            webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
            break;
        case core::ResponseVerdict::Download:
            webkit_policy_decision_download(WEBKIT_POLICY_DECISION(decision));
            break;
        case core::ResponseVerdict::Refuse:
            webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
            break;
    }
}

void watch_download(WebKitDownload* download, const WebWindow& window, shell::ShellEvents& events) {
    // The label and the user-action verdict are taken now, from the request URI, so later changes
    // to the window do not affect this download.
    auto* watch = new DownloadWatch{&events, window.label(), window.kind(),
                                    window.started_by_user(request_uri(download))};
    // Ties the watch's lifetime to the download object; the signal handlers below receive the same
    // pointer and end with the object.
    g_object_set_data_full(G_OBJECT(download), WATCH_KEY, watch, free_watch);
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_download_decide_destination),
                     watch);
    g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), watch);
    g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), watch);
}

}  // namespace orva::gtk
