// URL records: serialisation into a Url and back, the component getters and origins.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "url/url.h"
#include "url/url_internal.h"

namespace orva::url {
namespace detail {

std::optional<uint16_t> default_port(std::string_view scheme) {
    // Only these five schemes have a default port. "file" is special but gets nullopt.
    if (scheme == "http" || scheme == "ws") {
        return 80;
    }
    if (scheme == "https" || scheme == "wss") {
        return 443;
    }
    if (scheme == "ftp") {
        return 21;
    }
    return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
    // The comparison is exact and case-sensitive, so "HTTP" does not count as special here.
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
           scheme == "ftp" || scheme == "file";
}

bool is_normalized_windows_drive_letter(std::string_view s) {
    // For example, "C:" is true, while "C|" and "C:x" are false.
    return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

}  // namespace detail

using namespace detail;

namespace {

// Starts at 1. A relaxed fetch_add is enough because only the uniqueness of each id matters, not
// any ordering with other memory.
std::atomic<uint64_t> next_opaque_origin_id{1};

Origin new_opaque_origin() {
    Origin origin;
    origin.opaque = true;
    origin.opaque_id = next_opaque_origin_id.fetch_add(1, std::memory_order_relaxed);
    return origin;
}

}  // namespace

UrlRecord UrlParser::record_of(const Url& u) {
    UrlRecord r;
    r.scheme = std::string(u.scheme());
    r.username = std::string(u.username());
    r.password = std::string(u.password());
    // Copies the flag as stored, so it can be true while the password text is empty.
    r.password_token = u.has_password_;
    if (u.has_host_) {
        r.host = u.hostname();
    }
    r.port = u.port_;
    r.query = u.query_;
    r.fragment = u.fragment_;
    // Splits the pathname back into segments. For example, "/a/b/" gives "a", "b", "", and "/"
    // gives a single empty segment, while an empty path gives none.
    const std::string path = u.pathname();
    if (u.opaque_path_) {
        r.opaque = true;
        r.opaque_path = path;
    } else if (!path.empty()) {
        // A non-opaque path always starts with "/"; its segments never hold a "/".
        std::size_t start = 1;
        while (true) {
            const std::size_t slash = path.find('/', start);
            if (slash == std::string::npos) {
                r.path.push_back(path.substr(start));
                break;
            }
            r.path.push_back(path.substr(start, slash - start));
            start = slash + 1;
        }
    }
    return r;
}

// Writes href_ piece by piece and records each component's start and end offsets as it goes, so
// every getter is a substring of href_. Components that are absent get an empty range placed right
// after "scheme:".
Url UrlParser::build(const UrlRecord& r) {
    Url u;
    std::string& out = u.href_;
    out = r.scheme;
    u.scheme_end_ = out.size();
    out += ':';
    u.username_start_ = u.username_end_ = u.password_start_ = u.password_end_ = out.size();
    u.has_host_ = r.host.has_value();
    u.has_password_ = r.password_token;
    if (r.host) {
        out += "//";
        u.username_start_ = out.size();
        // Userinfo and '@' are written only when the username or password is non-empty, and ':' is
        // written only for a non-empty password. For example, username "u" with an empty password
        // gives "u@host".
        if (!r.username.empty() || !r.password.empty()) {
            out += r.username;
            u.username_end_ = out.size();
            u.password_start_ = u.password_end_ = out.size();
            if (!r.password.empty()) {
                out += ':';
                u.password_start_ = out.size();
                out += r.password;
                u.password_end_ = out.size();
            }
            out += '@';
        } else {
            // Without userinfo, every credential offset collapses onto the host start.
            u.username_end_ = u.password_start_ = u.password_end_ = out.size();
        }
        u.host_start_ = out.size();
        out += *r.host;
        u.host_end_ = out.size();
        // host_end_ is set before the port is appended, so hostname() never includes ":port".
        if (r.port) {
            out += ':';
            out += std::to_string(*r.port);
        }
    } else {
        u.host_start_ = u.host_end_ = out.size();
    }
    u.port_ = r.port;
    u.opaque_path_ = r.opaque;
    if (r.opaque) {
        u.path_start_ = out.size();
        out += r.opaque_path;
    } else {
        // Without a host, a path whose first segment is empty would start with "//", which reads
        // as an authority. Adding "/." before path_start_ keeps it out of pathname(), so path {"",
        // "x"} under scheme "web" gives "web:/.//x".
        if (!r.host && r.path.size() > 1 && r.path[0].empty()) {
            out += "/.";
        }
        u.path_start_ = out.size();
        for (const std::string& segment : r.path) {
            out += '/';
            out += segment;
        }
    }
    u.path_end_ = out.size();
    // A present but empty query still writes "?", and a present but empty fragment still writes
    // "#".
    if (r.query) {
        out += '?';
        out += *r.query;
    }
    if (r.fragment) {
        out += '#';
        out += *r.fragment;
    }
    // These are kept apart from href_ so that search() and hash() can tell an absent component
    // from an empty one.
    u.query_ = r.query;
    u.fragment_ = r.fragment;
    return u;
}

std::string_view Url::scheme() const {
    return std::string_view(href_).substr(0, scheme_end_);
}

std::string Url::protocol() const {
    return std::string(scheme()) + ":";
}

std::string_view Url::username() const {
    return std::string_view(href_).substr(username_start_, username_end_ - username_start_);
}

std::string_view Url::password() const {
    return std::string_view(href_).substr(password_start_, password_end_ - password_start_);
}

bool Url::has_password() const {
    return has_password_;
}

std::string Url::hostname() const {
    return href_.substr(host_start_, host_end_ - host_start_);
}

std::string Url::host() const {
    if (!has_host_) {
        return "";
    }
    std::string out = hostname();
    if (port_) {
        out += ':';
        out += std::to_string(*port_);
    }
    return out;
}

bool Url::has_host() const {
    return has_host_;
}

std::optional<uint16_t> Url::port() const {
    return port_;
}

std::string Url::pathname() const {
    return href_.substr(path_start_, path_end_ - path_start_);
}

bool Url::has_opaque_path() const {
    return opaque_path_;
}

std::string Url::search() const {
    return query_ && !query_->empty() ? "?" + *query_ : "";
}

std::string Url::hash() const {
    return fragment_ && !fragment_->empty() ? "#" + *fragment_ : "";
}

bool Url::is_special() const {
    return is_special_scheme(scheme());
}

// A blob URL takes the origin of the URL parsed from its path, but only when that inner URL is
// http or https. "file" and all non-special schemes fall through to a fresh opaque origin.
Origin Url::origin() const {
    const std::string_view s = scheme();
    if (s == "blob") {
        auto inner = parse_url(pathname());
        if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) {
            return inner->origin();
        }
        return new_opaque_origin();
    }
    if (s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp") {
        Origin origin;
        origin.opaque = false;
        origin.scheme = std::string(s);
        origin.host = hostname();
        origin.port = port_;
        return origin;
    }
    return new_opaque_origin();
}

bool Origin::operator==(const Origin& other) const {
    // Opaque origins are equal only when their ids match. Because every call to new_opaque_origin
    // draws a new id, two origin() calls on the same file URL compare unequal.
    if (opaque || other.opaque) {
        return opaque && other.opaque && opaque_id == other.opaque_id;
    }
    return scheme == other.scheme && host == other.host && port == other.port;
}

std::string Origin::serialize() const {
    if (opaque) {
        return "null";
    }
    std::string out = scheme + "://" + host;
    if (port) {
        out += ':';
        out += std::to_string(*port);
    }
    return out;
}

}  // namespace orva::url
