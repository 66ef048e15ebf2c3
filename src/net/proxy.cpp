/*
 * Turns the desktop proxy resolver's answers into a proxy setting for libcurl. lookup_proxy runs
 * GLib's asynchronous lookup on a private main context and spins it until the finish callback
 * fires. A Lookup record is shared with three callbacks: finish, deadline and cancellation poll.
 * The answers then go to choose_proxy, which takes the first one parse_proxy_uri accepts.
 * parse_proxy_uri checks the scheme against SCHEMES, splits off credentials, checks host and port,
 * and rebuilds a libcurl URI plus a display string without credentials.
 */
#include "net/proxy.h"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>

namespace orva::net {
namespace {

// Maps a resolver scheme to libcurl's scheme and to the port used when the URI names none.
struct SchemeRule {
    std::string_view scheme;       // as the resolver names it
    std::string_view curl_scheme;  // as libcurl takes it
    std::uint16_t default_port;
};

constexpr std::array<SchemeRule, 6> SCHEMES{{
    {"http", "http", 80},
    {"https", "https", 443},
    // GLib's SOCKS5 client hands the host name to the proxy: so does libcurl's socks5h.
    {"socks", "socks5h", 1080},
    {"socks5", "socks5h", 1080},
    {"socks4a", "socks4a", 1080},
    {"socks4", "socks4", 1080},
}};

constexpr std::string_view SCHEME_SEPARATOR = "://";

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool is_host_character(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_';
}

bool is_bracketed_host_character(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
}

// Accepts 1 to 65535 as plain decimal digits. For example, "00080" gives 80; "99999" and "80x" are
// refused; "000080" fails the five-character cap.
std::optional<std::uint16_t> parse_port(std::string_view text) {
    unsigned value = 0;
    if (text.empty() || text.size() > 5) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// The URI is cut to its first 200 characters so a long answer cannot bloat the message.
base::Unexpected<std::string> refuse(std::string_view uri, std::string_view reason) {
    return base::unexpected(std::string(reason) + ": " +
                            std::string(uri.substr(0, std::min<std::size_t>(uri.size(), 200))));
}

}  // namespace

base::Result<ProxyRoute, std::string> parse_proxy_uri(std::string_view uri) {
    if (uri.size() > MAX_PROXY_URI) {
        return base::unexpected(std::string("proxy URI too long"));
    }
    // Spaces, C0 controls and DEL are refused before any splitting, so no later step ever sees
    // them.
    if (std::any_of(uri.begin(), uri.end(), [](char c) {
            return static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) == 0x7f;
        })) {
        return refuse(uri, "control character or space in proxy URI");
    }
    if (equal_ignoring_case(uri, DIRECT_PROXY_URI)) {
        return ProxyRoute::direct_route();
    }
    const auto separator = uri.find(SCHEME_SEPARATOR);
    if (separator == std::string_view::npos) {
        return refuse(uri, "proxy URI without scheme");
    }
    const std::string_view scheme = uri.substr(0, separator);
    const auto rule = std::find_if(SCHEMES.begin(), SCHEMES.end(), [&](const SchemeRule& r) {
        return equal_ignoring_case(r.scheme, scheme);
    });
    if (rule == SCHEMES.end()) {
        return refuse(uri, "unsupported proxy scheme");
    }

    std::string_view rest = uri.substr(separator + SCHEME_SEPARATOR.size());
    if (rest.ends_with('/')) {
        rest.remove_suffix(1);
    }
    std::string_view credentials;
    // rfind keeps any earlier '@' inside the credentials. For example, "a@b:pw@h:1" gives
    // credentials "a@b:pw" and host part "h:1".
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) {
        credentials = rest.substr(0, at);
        rest = rest.substr(at + 1);
    }
    std::string_view host;
    std::string_view port_text;
    // Bracketed IPv6 host. The check close < 3 demands at least two characters inside, as in
    // "[::]", and the brackets stay in the host, so shown reads "[::1]:1080".
    if (rest.starts_with('[')) {
        const auto close = rest.find(']');
        if (close == std::string_view::npos || close < 3 ||
            !std::all_of(rest.begin() + 1, rest.begin() + static_cast<std::ptrdiff_t>(close),
                         is_bracketed_host_character)) {
            return refuse(uri, "bad proxy host");
        }
        host = rest.substr(0, close + 1);
        rest = rest.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) {
            return refuse(uri, "bad proxy host");
        }
        port_text = rest.empty() ? std::string_view() : rest.substr(1);
    } else {
        // Without a colon the whole rest is the host. A trailing colon, as in "proxy:", is refused
        // rather than read as the default port.
        const auto colon = rest.find(':');
        host = rest.substr(0, colon);
        if (host.empty() || !std::all_of(host.begin(), host.end(), is_host_character)) {
            return refuse(uri, "bad proxy host");
        }
        port_text = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (colon != std::string_view::npos && port_text.empty()) {
            return refuse(uri, "bad proxy port");
        }
    }
    std::uint16_t port = rule->default_port;
    if (!port_text.empty()) {
        const auto parsed = parse_port(port_text);
        if (!parsed) {
            return refuse(uri, "bad proxy port");
        }
        port = *parsed;
    }

    ProxyRoute route;
    // The host keeps the case it was written in; credentials never enter shown.
    route.shown = std::string(host) + ":" + std::to_string(port);
    route.curl_proxy = std::string(rule->curl_scheme) + std::string(SCHEME_SEPARATOR);
    if (!credentials.empty()) {
        route.curl_proxy += std::string(credentials) + "@";
    }
    route.curl_proxy += route.shown;
    return route;
}

// Failures are joined with "; " in answer order; an empty list yields the bare message without
// parentheses.
base::Result<ProxyRoute, std::string> choose_proxy(const std::vector<std::string>& answers) {
    std::string reasons;
    for (const std::string& answer : answers) {
        auto route = parse_proxy_uri(answer);
        if (route) {
            return route;
        }
        reasons += reasons.empty() ? "" : "; ";
        reasons += route.error();
    }
    return base::unexpected("no usable proxy in the resolver's answer" +
                            (reasons.empty() ? std::string() : " (" + reasons + ")"));
}

namespace {

// The state of one lookup, shared with GLib's callbacks on this thread's own main context.
struct Lookup {
    // Set only by on_lookup_finished. The loop in lookup_proxy waits for it even after a cancel,
    // since GLib still calls the finish callback with a cancellation error.
    bool finished = false;
    bool timed_out = false;
    std::vector<std::string> answers;
    std::string error;
    GCancellable* cancellable = nullptr;
    // Points at the caller's function, which outlives the lookup; an empty function is never
    // called.
    const std::function<bool()>* cancelled = nullptr;
};

// Copies every URI before g_strfreev. On failure it keeps GError's message, or a fixed text when
// there is none.
void on_lookup_finished(GObject* source, GAsyncResult* result, gpointer data) {
    auto& lookup = *static_cast<Lookup*>(data);
    GError* error = nullptr;
    gchar** uris = g_proxy_resolver_lookup_finish(G_PROXY_RESOLVER(source), result, &error);
    if (uris != nullptr) {
        for (gchar** uri = uris; *uri != nullptr; ++uri) {
            lookup.answers.emplace_back(*uri);
        }
        g_strfreev(uris);
    } else {
        lookup.error = error != nullptr ? error->message : "proxy lookup failed";
        g_clear_error(&error);
    }
    lookup.finished = true;
}

// Only cancels the lookup; the loop still ends through on_lookup_finished. Returning
// G_SOURCE_REMOVE makes it fire once.
gboolean on_lookup_deadline(gpointer data) {
    auto& lookup = *static_cast<Lookup*>(data);
    lookup.timed_out = true;
    g_cancellable_cancel(lookup.cancellable);
    return G_SOURCE_REMOVE;
}

// Runs every 100 ms for as long as the lookup lasts; the bool test skips an empty std::function.
gboolean on_lookup_poll(gpointer data) {
    auto& lookup = *static_cast<Lookup*>(data);
    if (lookup.cancelled != nullptr && *lookup.cancelled && (*lookup.cancelled)()) {
        g_cancellable_cancel(lookup.cancellable);
    }
    return G_SOURCE_CONTINUE;
}

// g_source_destroy detaches the source from its context; g_source_unref drops the reference
// g_timeout_source_new returned.
struct SourceDeleter {
    void operator()(GSource* source) const {
        g_source_destroy(source);
        g_source_unref(source);
    }
};

// The Lookup is passed without a destroy notifier. Both sources are owned by unique_ptrs in the
// inner block, so they are destroyed before the Lookup goes out of scope.
GSource* attach(GSource* source, GMainContext* context, GSourceFunc function, Lookup& lookup) {
    g_source_set_callback(source, function, &lookup, nullptr);
    g_source_attach(source, context);
    return source;
}

}  // namespace

base::Result<ProxyRoute, std::string> lookup_proxy(const std::string& url,
                                                   std::chrono::milliseconds limit,
                                                   const std::function<bool()>& cancelled) {
    GProxyResolver* resolver = g_proxy_resolver_get_default();
    if (resolver == nullptr) {
        return base::unexpected(std::string("no proxy resolver"));
    }
    // The answer arrives on the thread-default context of this thread, which only this call
    // iterates: the user-interface thread's context is never touched from here.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    Lookup lookup;
    lookup.cancellable = g_cancellable_new();
    lookup.cancelled = &cancelled;
    {
        // Clamped to [1, G_MAXINT]: a zero or negative limit fires after 1 ms, and a huge one
        // still fits a guint.
        const auto deadline_ms = static_cast<guint>(
            std::clamp<std::chrono::milliseconds::rep>(limit.count(), 1, G_MAXINT));
        std::unique_ptr<GSource, SourceDeleter> deadline(
            attach(g_timeout_source_new(deadline_ms), context, on_lookup_deadline, lookup));
        std::unique_ptr<GSource, SourceDeleter> poll(
            attach(g_timeout_source_new(100), context, on_lookup_poll, lookup));
        g_proxy_resolver_lookup_async(resolver, url.c_str(), lookup.cancellable, on_lookup_finished,
                                      &lookup);
        // Blocking iterations of the private context only; each pass dispatches the timers or the
        // finish callback.
        while (!lookup.finished) {
            g_main_context_iteration(context, TRUE);
        }
    }
    // Read before the cancellable is released.
    const bool was_cancelled = g_cancellable_is_cancelled(lookup.cancellable);
    g_object_unref(lookup.cancellable);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);

    // Any answers win over the timeout and cancel flags.
    if (!lookup.answers.empty()) {
        return choose_proxy(lookup.answers);
    }
    if (lookup.timed_out) {
        return base::unexpected(std::string("proxy lookup timed out"));
    }
    if (was_cancelled) {
        return base::unexpected(std::string("proxy lookup cancelled"));
    }
    // No answers and no error means the resolver returned an empty list, reported with
    // choose_proxy's empty-list message.
    return base::unexpected(lookup.error.empty() ? choose_proxy({}).error() : lookup.error);
}

}  // namespace orva::net
