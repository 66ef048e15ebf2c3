/*
 * Serves requests of the local content scheme from the embedded assets. Each request's URI is
 * resolved to an asset and answered with 200 and its content type, or with a plain-text 404. Every
 * response carries the local content security policy and a nosniff header. Registration also marks
 * the scheme as local and secure in the context's security manager.
 */
#include "gtk/uri_scheme.h"

#include <string>

#include "core/deep_link.h"
#include "gtk/local_assets.h"

namespace orva::gtk {
namespace {

// The 404 text is a string literal, so it too outlives the stream that reads it in place.
void finish(WebKitURISchemeRequest* request, std::string_view body, const std::string& type,
            int status, const char* reason) {
    // The assets live for the whole run: the stream reads them in place.
    GInputStream* stream =
        g_memory_input_stream_new_from_data(body.data(), static_cast<gssize>(body.size()), nullptr);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    // With its own headers, a response takes its type from them, not from the field above.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", type.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy",
                                std::string(LOCAL_CONTENT_SECURITY_POLICY).c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    // Both local references are dropped once the request has been finished with the response.
    g_object_unref(response);
    g_object_unref(stream);
}

void on_local_scheme_request(WebKitURISchemeRequest* request, gpointer /*user_data*/) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // A null URI is looked up as an empty string.
    const EmbeddedAsset* asset = resolve_local_request(uri != nullptr ? uri : "");
    if (asset == nullptr) {
        finish(request, "Not found", "text/plain; charset=utf-8", 404, "Not Found");
        return;
    }
    finish(request, asset->data, content_type(*asset), 200, "OK");
}

}  // namespace

void register_local_scheme(WebKitWebContext* context) {
    const std::string scheme(core::LOCAL_CONTENT_SCHEME);
    // No user data or destroy notify is passed: the handler keeps no state of its own.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_local_scheme_request,
                                           nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_local(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
}

}  // namespace orva::gtk
