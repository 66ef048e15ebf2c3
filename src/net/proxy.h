// The way out of the machine for one request: straight to the server, or through the proxy the
// desktop's settings name (GLib's proxy resolver: environment, GNOME or KDE settings, PAC files
// through glib-networking), as the web views see it.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orva::net {

// The longest resolver answer read; a longer one is not a usable proxy.
inline constexpr std::size_t MAX_PROXY_URI = 2048;
// What the resolver answers for "no proxy".
inline constexpr std::string_view DIRECT_PROXY_URI = "direct://";

struct ProxyRoute {
    // The proxy as libcurl takes it (CURLOPT_PROXY): scheme, optional credentials, host and port,
    // e.g. "socks5h://proxy.example:1080". Empty: a direct connection.
    std::string curl_proxy;
    // The proxy as the user may be shown it: host and port, no credentials. Empty when direct.
    std::string shown;

    bool direct() const { return curl_proxy.empty(); }
    static ProxyRoute direct_route() { return {}; }
    bool operator==(const ProxyRoute&) const = default;
};

// Turns one answer of the resolver (an URI such as "http://user:pw@10.0.0.1:3128",
// "socks://proxy:1080" or "direct://") into a route. http and https proxies keep their scheme;
// socks and socks5 become socks5h (the proxy resolves the name, as GLib's SOCKS5 client does);
// socks4a and socks4 stay. A missing port is the scheme's usual one (80, 443, 1080). Errors, with
// the reason: unknown scheme, longer than MAX_PROXY_URI, control characters or spaces, no host,
// bad port. Pure.
[[nodiscard]] base::Result<ProxyRoute, std::string> parse_proxy_uri(std::string_view uri);

// The route of the resolver's answer, a list in order of preference: the first entry that
// parse_proxy_uri accepts. Error when none does (an empty list included): no direct connection is
// tried unless the resolver names it. Pure.
[[nodiscard]] base::Result<ProxyRoute, std::string> choose_proxy(
    const std::vector<std::string>& answers);

// Asks GLib's default proxy resolver for `url` and chooses among its answers. The lookup runs on
// the calling thread (with a main context of its own: call it off the user-interface thread) and
// is abandoned after `limit`, or as soon as `cancelled` (polled every 100 ms; may be empty)
// returns true. Errors: the resolver's own message, "proxy lookup timed out", "proxy lookup
// cancelled", or choose_proxy's.
[[nodiscard]] base::Result<ProxyRoute, std::string> lookup_proxy(
    const std::string& url, std::chrono::milliseconds limit,
    const std::function<bool()>& cancelled);

}  // namespace orva::net
