// HTTPS transport on libcurl: one fresh handle per request, nothing shared between requests.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "net/proxy.h"

namespace orva::net {

// Which certificate authorities a request trusts.
struct TrustAnchors {
    enum class Kind {
        BuiltIn,  // the public roots compiled into the program (the probe)
        System,   // the operating system's store (the update client)
        Pem,      // the PEM text below (tests hand a throw-away CA here)
    };
    Kind kind = Kind::BuiltIn;
    std::string pem;

    static TrustAnchors built_in() { return {Kind::BuiltIn, {}}; }
    static TrustAnchors system() { return {Kind::System, {}}; }
    static TrustAnchors from_pem(std::string pem) { return {Kind::Pem, std::move(pem)}; }
};

struct HttpRequest {
    std::string url;  // absolute https URL, already serialised by the URL parser; nothing else
    std::vector<std::pair<std::string, std::string>> headers;  // added or replacing defaults
    std::string user_agent;
    std::chrono::milliseconds timeout{10000};  // total: resolution, connect, TLS, request, body
    // Abandons the transfer (HttpErrorKind::Timeout) once fewer than `low_speed_bytes` bytes a
    // second have arrived during `low_speed_time`; 0 bytes: no such limit.
    std::size_t low_speed_bytes = 0;
    std::chrono::seconds low_speed_time{0};
    bool follow_redirects = false;
    std::size_t max_body =
        std::size_t{1024} * 1024;  // a longer body is an error (HttpErrorKind::BodyTooLarge)
    TrustAnchors trust = TrustAnchors::built_in();
    // The way out: empty asks GLib's proxy resolver for `url` (lookup_proxy), within `timeout`;
    // a route forces it (tests). libcurl's own reading of the proxy variables is never used.
    std::optional<ProxyRoute> proxy;
    // Polled during the transfer (about once a second at least, more often while data flows);
    // returning true abandons it with HttpErrorKind::Cancelled. Empty: never cancelled.
    std::function<bool()> cancelled;
};

enum class HttpErrorKind {
    ClientUnavailable,  // the handle could not be set up, or the trust anchors were unusable
    Timeout,            // the total time limit ran out, or a connection timed out
    Connect,            // name resolution, TCP connection or TLS handshake (certificates too)
    Transfer,           // anything else before the answer was complete
    BodyTooLarge,       // the body exceeded max_body
    Cancelled,          // HttpRequest::cancelled asked to stop
    // The proxy: its name did not resolve, it refused the TCP connection or the tunnel (the
    // refusal's status in HttpError::proxy_status, 407 when it asks for credentials), or the
    // resolver gave no usable answer (HttpError::proxy then direct).
    Proxy,
};

struct HttpError {
    HttpErrorKind kind = HttpErrorKind::Transfer;
    std::string detail;  // the transport's own text, for logs and English error chains
    // True when the status line and headers had arrived before the failure.
    bool answered = false;
    int status = 0;
    std::chrono::milliseconds latency{0};
    ProxyRoute proxy;      // the route taken (or tried)
    int proxy_status = 0;  // the proxy's answer to CONNECT when it refused the tunnel, else 0
    bool operator==(const HttpError&) const = default;
};

struct HttpResponse {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
    std::string body;
    // From just before the exchange began (name resolution, connection and TLS handshake
    // included) until the final status line and headers arrived, rounded down.
    std::chrono::milliseconds latency{0};
    ProxyRoute proxy;  // the route taken
    bool operator==(const HttpResponse&) const = default;
};

// Performs one GET with a new handle (no shared connection, cookie, cache or TLS session), through
// the request's proxy route (a redirect followed keeps the first route).
// Only https is spoken, redirects included (at most 10 when followed). Any status is an answer,
// not an error. BuiltIn and Pem anchors replace the system store entirely. Blocking: callers run
// it on the executor, never on the user-interface thread.
[[nodiscard]] base::Result<HttpResponse, HttpError> http_get(const HttpRequest& request);

}  // namespace orva::net
