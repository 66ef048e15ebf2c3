// The URL parser of the application (WHATWG URL Standard): parsing with and without a base,
// serialisation, components, origins, host parsing, percent-encoding and
// application/x-www-form-urlencoded. It is the only URL code of the project.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace orva::url {

// Why a parse failed. Callers turn it into their own sentence; `what` is for tests and tools.
struct UrlError {
    std::string what;
    bool operator==(const UrlError&) const = default;
};

// An origin: a tuple (scheme, host, port) or an opaque origin. Two opaque origins are equal only
// when they are the same origin (same id); an opaque origin never equals a tuple origin.
struct Origin {
    bool opaque = true;
    std::string scheme;            // tuple only, e.g. "https"
    std::string host;              // tuple only, serialised host, e.g. "[::1]" or "example.org"
    std::optional<uint16_t> port;  // tuple only; absent for the scheme's default port
    uint64_t opaque_id = 0;        // opaque only: unique per opaque origin created

    bool operator==(const Origin& other) const;
    // "https://example.org:8443", or "null" for an opaque origin.
    std::string serialize() const;
};

// A parsed URL record. Getters follow the URL Standard's API (the names of `URL` in browsers).
class Url {
  public:
    // Full serialisation, e.g. "https://agenda.example.org/".
    const std::string& href() const { return href_; }
    // Scheme without ":", lower case ("https").
    std::string_view scheme() const;
    // Scheme followed by ":" ("https:").
    std::string protocol() const;
    std::string_view username() const;
    std::string_view password() const;
    // True when the URL has a password component, even an empty one ("https://a:@x/").
    bool has_password() const;
    // Serialised host and port ("example.org:8443"); "" without host.
    std::string host() const;
    // Serialised host ("[::1]", "192.168.0.1", "xn--nxa.example"); "" without host.
    std::string hostname() const;
    bool has_host() const;
    // The port when it is not the scheme's default port.
    std::optional<uint16_t> port() const;
    // The path ("/a/b"); for an opaque path, the path text itself.
    std::string pathname() const;
    bool has_opaque_path() const;
    // Query and fragment: absent is different from empty ("https://x/?" has an empty query).
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }
    // "?query" or "" (empty and absent queries both give ""); same for "#fragment".
    std::string search() const;
    std::string hash() const;
    bool is_special() const;
    Origin origin() const;

    bool operator==(const Url& other) const { return href_ == other.href_; }

  private:
    friend struct UrlParser;
    std::string href_;
    // Offsets into href_ of each component, filled by the parser.
    std::size_t scheme_end_ = 0;  // index of ':'
    std::size_t username_start_ = 0, username_end_ = 0;
    std::size_t password_start_ = 0, password_end_ = 0;  // password_start_ == end when absent
    std::size_t host_start_ = 0, host_end_ = 0;
    std::size_t path_start_ = 0, path_end_ = 0;
    bool has_host_ = false;
    bool has_password_ = false;
    bool opaque_path_ = false;
    std::optional<uint16_t> port_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

// Parses `input` (UTF-8) against an optional base URL. Leading and trailing C0 control or space
// characters are stripped and tab/newline removed, as the standard says. Fails with a UrlError
// when the standard's basic URL parser returns failure.
[[nodiscard]] base::Result<Url, UrlError> parse_url(std::string_view input,
                                                    const Url* base = nullptr);

// Host parser on its own (special-scheme rules unless `is_opaque`): returns the serialised host,
// e.g. "xn--nxa.example", "192.168.0.1", "[::1]". Domains go through UTS #46 non-transitional
// processing (libidn2). Fails for forbidden code points, bad IPv4/IPv6, IDNA errors.
[[nodiscard]] base::Result<std::string, UrlError> parse_host(std::string_view input,
                                                             bool is_opaque = false);

// The percent-encode sets of the standard.
enum class PercentEncodeSet {
    C0Control,
    Fragment,
    Query,
    SpecialQuery,
    Path,
    Userinfo,
    Component,
    FormUrlencoded,
};

// Percent-encodes every byte of `input` (UTF-8) that is in `set`, upper-case hex.
std::string percent_encode(std::string_view input, PercentEncodeSet set);
// Decodes %XX escapes (invalid escapes are kept as they stand); returns raw bytes.
std::string percent_decode(std::string_view input);

// application/x-www-form-urlencoded parsing: split on "&", skip empty pieces, split at the first
// "=", "+" becomes space, percent-decode, then UTF-8 decode without BOM with replacement (U+FFFD).
std::vector<std::pair<std::string, std::string>> parse_urlencoded(std::string_view input);
// application/x-www-form-urlencoded serialisation of name/value pairs.
std::string serialize_urlencoded(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace orva::url
