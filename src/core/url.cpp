// The basic URL parser state machine, URL serialisation, components and origins.
#include "core/url.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/url_internal.h"

namespace orva::core {

using namespace url_detail;

namespace {

// The value at() returns outside the input; it lies outside 0..255, so it never collides with a
// byte.
constexpr int END = -1;

// Shared by all threads and atomic, so concurrent origin() calls each receive a distinct id; ids
// start at 1.
std::atomic<uint64_t> next_opaque_origin_id{1};

// Each call yields an origin that compares equal only to itself, because opaque origins compare by
// this id.
Origin new_opaque_origin() {
    Origin origin;
    origin.opaque = true;
    origin.opaque_id = next_opaque_origin_id.fetch_add(1, std::memory_order_relaxed);
    return origin;
}

// Only these schemes drop an explicitly written port equal to their default; for file and
// non-special schemes any written port is kept.
std::optional<uint16_t> default_port(std::string_view scheme) {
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
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
           scheme == "ftp" || scheme == "file";
}

// Accepts "C:" and the older "C|" form; the path state rewrites the bar to a colon in a file URL's
// first segment.
bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

// True for "C:", "C:/x", "c|\x" and "C:?q"; false for "C:x" or "Cx", so a drive letter must stand
// as a whole segment.
bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) {
        return false;
    }
    return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) {
            return false;
        }
    }
    return true;
}

// "%2e" counts as a dot in any letter case, so "%2E" is a single-dot segment and "%2E%2e" a
// double-dot one.
bool is_single_dot_segment(std::string_view s) {
    return s == "." || equals_ignoring_ascii_case(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) {
    return s == ".." || equals_ignoring_ascii_case(s, ".%2e") ||
           equals_ignoring_ascii_case(s, "%2e.") || equals_ignoring_ascii_case(s, "%2e%2e");
}

// Leading and trailing C0 control or space removed, then every tab and newline.
std::string preprocess(std::string_view input) {
    std::size_t begin = 0, end = input.size();
    // Bytes 0x00 to 0x20 are stripped only at the two ends; interior spaces stay.
    while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) {
        ++begin;
    }
    while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) {
        --end;
    }
    std::string out;
    out.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        if (input[i] != '\t' && input[i] != '\n' && input[i] != '\r') {
            out += input[i];
        }
    }
    // Every state then works on the string returned by to_valid_utf8.
    return to_valid_utf8(out);
}

}  // namespace

// The URL record as the parser manipulates it; turned into a Url at the end.
struct UrlRecord {
    std::string scheme;
    std::string username;
    std::string password;
    // Set by the first ':' in the userinfo; any later colon is encoded into the password.
    bool password_token = false;
    std::optional<std::string> host;
    std::optional<uint16_t> port;
    std::vector<std::string> path;
    // When set, opaque_path holds the whole path and `path` stays unused.
    bool opaque = false;
    std::string opaque_path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    bool special() const { return is_special_scheme(scheme); }

    void shorten_path() {
        if (scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) {
            return;
        }
        if (!path.empty()) {
            path.pop_back();
        }
    }
};

struct UrlParser {
    enum class State {
        SchemeStart,
        Scheme,
        NoScheme,
        SpecialRelativeOrAuthority,
        PathOrAuthority,
        Relative,
        RelativeSlash,
        SpecialAuthoritySlashes,
        SpecialAuthorityIgnoreSlashes,
        Authority,
        Host,
        Port,
        File,
        FileSlash,
        FileHost,
        PathStart,
        Path,
        OpaquePath,
        Query,
        Fragment,
    };

    std::string input;
    // Signed because states step back with --p, down to -1, so the loop's increment revisits the
    // same position, or the first one, in the new state.
    std::ptrdiff_t p = 0;
    State state = State::SchemeStart;
    // Collects the scheme, userinfo or host text, port digits, or the current path segment until a
    // state consumes it.
    std::string buffer;
    // Whether an '@' has been seen in the authority; a later '@' re-encodes the earlier one.
    bool at_sign_seen = false;
    // Tracks an IPv6 literal so its colons are not taken as the port separator.
    bool inside_brackets = false;
    UrlRecord url;
    std::optional<UrlRecord> base;
    std::string error;

    // The byte at i as 0..255, or END for any index outside the input.
    int at(std::ptrdiff_t i) const {
        return (i >= 0 && static_cast<std::size_t>(i) < input.size())
                   ? static_cast<unsigned char>(input[static_cast<std::size_t>(i)])
                   : END;
    }
    std::string_view remaining() const {
        const auto next = static_cast<std::size_t>(p + 1);
        return next <= input.size() ? std::string_view(input).substr(next) : std::string_view();
    }
    // The input from the current position on, empty once p is past the end; used for drive-letter
    // lookahead.
    std::string_view from_pointer() const {
        const auto here = static_cast<std::size_t>(p);
        return here <= input.size() ? std::string_view(input).substr(here) : std::string_view();
    }
    bool fail(const char* why) {
        error = why;
        return false;
    }

    static UrlRecord record_of(const Url& u);
    static Url build(const UrlRecord& r);

    bool run();
    bool step(int c);
    bool scheme_start(int c);
    bool scheme(int c);
    bool no_scheme(int c);
    bool relative(int c);
    bool relative_slash(int c);
    bool authority(int c);
    bool host(int c);
    bool port(int c);
    bool file(int c);
    bool file_slash(int c);
    bool file_host(int c);
    bool path_start(int c);
    bool path(int c);
    bool opaque_path(int c);
    bool query(int c);
};

bool UrlParser::run() {
    const auto n = static_cast<std::ptrdiff_t>(input.size());
    // Each byte is fed once, then END at p == n; a state that steps back at END sees END again in
    // its new state, and the loop ends only after END is handled with p at or beyond n.
    for (p = 0;; ++p) {
        if (!step(at(p))) {
            return false;
        }
        if (p >= n) {
            return true;
        }
    }
}

bool UrlParser::step(int c) {
    switch (state) {
        case State::SchemeStart:
            return scheme_start(c);
        case State::Scheme:
            return scheme(c);
        case State::NoScheme:
            return no_scheme(c);
        case State::SpecialRelativeOrAuthority:
            // With a same-scheme base, "//" starts an authority; anything else, such as "http:foo"
            // against an http base, resolves against the base.
            if (c == '/' && at(p + 1) == '/') {
                state = State::SpecialAuthorityIgnoreSlashes;
                ++p;
            } else {
                state = State::Relative;
                --p;
            }
            return true;
        case State::PathOrAuthority:
            // Reached after "scheme:/" of a non-special scheme with that slash consumed: a second
            // slash opens an authority; otherwise the character is reread as the path's first
            // segment.
            if (c == '/') {
                state = State::Authority;
            } else {
                state = State::Path;
                --p;
            }
            return true;
        case State::Relative:
            return relative(c);
        case State::RelativeSlash:
            return relative_slash(c);
        case State::SpecialAuthoritySlashes:
            // Expects "//" but tolerates fewer: "http:example.com" still reaches the authority.
            state = State::SpecialAuthorityIgnoreSlashes;
            if (c == '/' && at(p + 1) == '/') {
                ++p;
            } else {
                --p;
            }
            return true;
        case State::SpecialAuthorityIgnoreSlashes:
            // Any run of slashes or backslashes before the authority is skipped, so "http:\\\host"
            // finds host "host".
            if (c != '/' && c != '\\') {
                state = State::Authority;
                --p;
            }
            return true;
        case State::Authority:
            return authority(c);
        case State::Host:
            return host(c);
        case State::Port:
            return port(c);
        case State::File:
            return file(c);
        case State::FileSlash:
            return file_slash(c);
        case State::FileHost:
            return file_host(c);
        case State::PathStart:
            return path_start(c);
        case State::Path:
            return path(c);
        case State::OpaquePath:
            return opaque_path(c);
        case State::Query:
            return query(c);
        case State::Fragment:
            // The fragment was set to "" on entry; each later byte is appended percent-encoded.
            if (c != END) {
                append_percent_encoded(*url.fragment, static_cast<unsigned char>(c),
                                       PercentEncodeSet::Fragment);
            }
            return true;
    }
    return fail("unknown parser state");
}

bool UrlParser::scheme_start(int c) {
    // A scheme must start with an ASCII letter; otherwise the input is treated as relative from
    // its first byte.
    if (c != END && is_ascii_alpha(static_cast<char>(c))) {
        buffer += ascii_lower(static_cast<char>(c));
        state = State::Scheme;
    } else {
        state = State::NoScheme;
        --p;
    }
    return true;
}

bool UrlParser::scheme(int c) {
    if (c != END &&
        (is_ascii_alphanumeric(static_cast<char>(c)) || c == '+' || c == '-' || c == '.')) {
        buffer += ascii_lower(static_cast<char>(c));
        return true;
    }
    // Not a scheme after all, as in "a/b": the buffer is dropped and p = -1 becomes 0 after the
    // loop's increment, so the whole input is reparsed as relative.
    if (c != ':') {
        buffer.clear();
        state = State::NoScheme;
        p = -1;
        return true;
    }
    url.scheme = std::move(buffer);
    buffer.clear();
    // "file" is tested first because it has its own states even though it is special.
    if (url.scheme == "file") {
        state = State::File;
    } else if (url.special() && base && base->scheme == url.scheme) {
        state = State::SpecialRelativeOrAuthority;
    } else if (url.special()) {
        state = State::SpecialAuthoritySlashes;
    } else if (at(p + 1) == '/') {
        state = State::PathOrAuthority;
        ++p;
    } else {
        url.opaque = true;
        state = State::OpaquePath;
    }
    return true;
}

bool UrlParser::no_scheme(int c) {
    // Without a base, or with an opaque base and anything other than a fragment, a scheme-less
    // input cannot be resolved.
    if (!base || (base->opaque && c != '#')) {
        return fail("relative URL without a usable base");
    }
    // "#x" against "mailto:a" copies the base and replaces only its fragment.
    if (base->opaque && c == '#') {
        url.scheme = base->scheme;
        url.opaque = true;
        url.opaque_path = base->opaque_path;
        url.query = base->query;
        url.fragment = "";
        state = State::Fragment;
    } else if (base->scheme != "file") {
        state = State::Relative;
        --p;
    } else {
        state = State::File;
        --p;
    }
    return true;
}

bool UrlParser::relative(int c) {
    // Input without a scheme inherits the base's scheme; a leading slash replaces at least the
    // path, anything else starts from the base's authority, path and query.
    url.scheme = base->scheme;
    if (c == '/' || (url.special() && c == '\\')) {
        state = State::RelativeSlash;
        return true;
    }
    url.username = base->username;
    url.password = base->password;
    url.password_token = base->password_token;
    url.host = base->host;
    url.port = base->port;
    url.path = base->path;
    url.query = base->query;
    if (c == '?') {
        url.query = "";
        state = State::Query;
    } else if (c == '#') {
        url.fragment = "";
        state = State::Fragment;
    } else if (c != END) {
        // For a relative path, the query is dropped and the base's last segment removed before the
        // new segment is added: "c" against "/a/b" gives "/a/c".
        url.query.reset();
        url.shorten_path();
        state = State::Path;
        --p;
    }
    return true;
}

bool UrlParser::relative_slash(int c) {
    if (url.special() && (c == '/' || c == '\\')) {
        state = State::SpecialAuthorityIgnoreSlashes;
    } else if (c == '/') {
        state = State::Authority;
    } else {
        url.username = base->username;
        url.password = base->password;
        url.password_token = base->password_token;
        url.host = base->host;
        url.port = base->port;
        state = State::Path;
        --p;
    }
    return true;
}

bool UrlParser::authority(int c) {
    // Every '@' turns the buffer into userinfo; on a repeated '@' the earlier one rejoins as
    // "%40", so "a@b@host" gives username "a%40b".
    if (c == '@') {
        if (at_sign_seen) {
            buffer.insert(0, "%40");
        }
        at_sign_seen = true;
        for (char b : buffer) {
            // The first colon switches to the password; later colons are encoded into the
            // password.
            if (b == ':' && !url.password_token) {
                url.password_token = true;
                continue;
            }
            append_percent_encoded(url.password_token ? url.password : url.username,
                                   static_cast<unsigned char>(b), PercentEncodeSet::Userinfo);
        }
        buffer.clear();
    } else if (c == END || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
        if (at_sign_seen && buffer.empty()) {
            return fail("credentials without a host");
        }
        // Rewinds p to the start of the buffered text (its length plus this delimiter) so the Host
        // state rereads it; after an '@', the buffer holds only what followed the last one.
        p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
        buffer.clear();
        state = State::Host;
    } else {
        buffer += static_cast<char>(c);
    }
    return true;
}

bool UrlParser::host(int c) {
    // A colon outside brackets ends the host, so the colons in "[::1]" stay part of it.
    if (c == ':' && !inside_brackets) {
        if (buffer.empty()) {
            return fail("port without a host");
        }
        // The flag given to parse_host is true for non-special schemes.
        auto parsed = parse_host(buffer, !url.special());
        if (!parsed) {
            error = parsed.error().what;
            return false;
        }
        url.host = std::move(*parsed);
        buffer.clear();
        state = State::Port;
    } else if (c == END || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
        --p;
        if (url.special() && buffer.empty()) {
            return fail("special URL without a host");
        }
        auto parsed = parse_host(buffer, !url.special());
        if (!parsed) {
            error = parsed.error().what;
            return false;
        }
        url.host = std::move(*parsed);
        buffer.clear();
        state = State::PathStart;
    } else {
        if (c == '[') {
            inside_brackets = true;
        } else if (c == ']') {
            inside_brackets = false;
        }
        buffer += static_cast<char>(c);
    }
    return true;
}

// Digits only, ended by END or a path, query or fragment delimiter; any other byte, as in "h:8a",
// fails.
bool UrlParser::port(int c) {
    if (c != END && is_ascii_digit(static_cast<char>(c))) {
        buffer += static_cast<char>(c);
        return true;
    }
    if (c != END && c != '/' && c != '?' && c != '#' && !(url.special() && c == '\\')) {
        return fail("invalid port");
    }
    if (!buffer.empty()) {
        uint32_t value = 0;
        // Checked after every digit so a long input cannot overflow: "65536" fails at its last
        // digit, while "0080" is accepted as 80.
        for (char d : buffer) {
            value = value * 10 + static_cast<uint32_t>(d - '0');
            if (value > 65535) {
                return fail("port out of range");
            }
        }
        const auto number = static_cast<uint16_t>(value);
        if (default_port(url.scheme) == number) {
            url.port.reset();
        } else {
            url.port = number;
        }
        buffer.clear();
    }
    state = State::PathStart;
    --p;
    return true;
}

bool UrlParser::file(int c) {
    url.scheme = "file";
    // The host starts empty; a file base then supplies host, path and query when the input has no
    // leading slash.
    url.host = "";
    if (c == '/' || c == '\\') {
        state = State::FileSlash;
        return true;
    }
    if (base && base->scheme == "file") {
        url.host = base->host;
        url.path = base->path;
        url.query = base->query;
        if (c == '?') {
            url.query = "";
            state = State::Query;
        } else if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
        } else if (c != END) {
            url.query.reset();
            // A relative file input starting with a drive letter, such as "D:/x", replaces the
            // whole base path; otherwise only the base's last segment goes.
            if (!starts_with_windows_drive_letter(from_pointer())) {
                url.shorten_path();
            } else {
                url.path.clear();
            }
            state = State::Path;
            --p;
        }
        return true;
    }
    state = State::Path;
    --p;
    return true;
}

bool UrlParser::file_slash(int c) {
    if (c == '/' || c == '\\') {
        state = State::FileHost;
        return true;
    }
    if (base && base->scheme == "file") {
        url.host = base->host;
        if (!starts_with_windows_drive_letter(from_pointer()) && !base->path.empty() &&
            is_normalized_windows_drive_letter(base->path[0])) {
            url.path.push_back(base->path[0]);
        }
    }
    state = State::Path;
    --p;
    return true;
}

bool UrlParser::file_host(int c) {
    if (c != END && c != '/' && c != '\\' && c != '?' && c != '#') {
        buffer += static_cast<char>(c);
        return true;
    }
    --p;
    if (is_windows_drive_letter(buffer)) {
        // The buffer is kept: the path state takes it as the first segment.
        state = State::Path;
    } else if (buffer.empty()) {
        url.host = "";
        state = State::PathStart;
    } else {
        auto parsed = parse_host(buffer, !url.special());
        if (!parsed) {
            error = parsed.error().what;
            return false;
        }
        url.host = *parsed == "localhost" ? std::string() : std::move(*parsed);
        buffer.clear();
        state = State::PathStart;
    }
    return true;
}

bool UrlParser::path_start(int c) {
    if (url.special()) {
        state = State::Path;
        if (c != '/' && c != '\\') {
            --p;
        }
    } else if (c == '?') {
        url.query = "";
        state = State::Query;
    } else if (c == '#') {
        url.fragment = "";
        state = State::Fragment;
    } else if (c != END) {
        state = State::Path;
        if (c != '/') {
            --p;
        }
    }
    return true;
}

// Bytes are percent-encoded into the current segment until a slash, '?', '#' or END closes it.
bool UrlParser::path(int c) {
    const bool slash = c == '/' || (url.special() && c == '\\');
    if (c != END && !slash && c != '?' && c != '#') {
        append_percent_encoded(buffer, static_cast<unsigned char>(c), PercentEncodeSet::Path);
        return true;
    }
    // "/a/./b" gives "/a/b"; a closing "." or ".." with no slash after it leaves an empty last
    // segment, so "/a/b/.." gives "/a/".
    if (is_double_dot_segment(buffer)) {
        url.shorten_path();
        if (!slash) {
            url.path.emplace_back();
        }
    } else if (is_single_dot_segment(buffer)) {
        if (!slash) {
            url.path.emplace_back();
        }
    } else {
        if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer)) {
            buffer[1] = ':';
        }
        url.path.push_back(std::move(buffer));
    }
    buffer.clear();
    if (c == '?') {
        url.query = "";
        state = State::Query;
    } else if (c == '#') {
        url.fragment = "";
        state = State::Fragment;
    }
    return true;
}

// A space stays literal except directly before '?' or '#', where it is written as "%20".
bool UrlParser::opaque_path(int c) {
    if (c == '#') {
        url.fragment = "";
        state = State::Fragment;
    } else if (c == '?') {
        url.query = "";
        state = State::Query;
    } else if (c == ' ') {
        const int next = at(p + 1);
        url.opaque_path += (next == '?' || next == '#') ? "%20" : " ";
    } else if (c != END) {
        append_percent_encoded(url.opaque_path, static_cast<unsigned char>(c),
                               PercentEncodeSet::C0Control);
    }
    return true;
}

// Special schemes encode with the SpecialQuery set, others with the Query set.
bool UrlParser::query(int c) {
    if (c == '#') {
        url.fragment = "";
        state = State::Fragment;
    } else if (c != END) {
        append_percent_encoded(
            *url.query, static_cast<unsigned char>(c),
            url.special() ? PercentEncodeSet::SpecialQuery : PercentEncodeSet::Query);
    }
    return true;
}

// Rebuilds a parser record from a parsed base by reading its components and splitting pathname at
// '/': "/a/b" gives [a, b] and "/" gives [""].
UrlRecord UrlParser::record_of(const Url& u) {
    UrlRecord r;
    r.scheme = std::string(u.scheme());
    r.username = std::string(u.username());
    r.password = std::string(u.password());
    r.password_token = u.has_password_;
    if (u.has_host_) {
        r.host = u.hostname();
    }
    r.port = u.port_;
    r.query = u.query_;
    r.fragment = u.fragment_;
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

// Writes href in one pass and records each component's offsets into it, so the accessors slice
// href_ instead of keeping separate copies.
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
        // Credentials are written only when one of them is non-empty, and the colon only when the
        // password is non-empty.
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
            u.username_end_ = u.password_start_ = u.password_end_ = out.size();
        }
        u.host_start_ = out.size();
        out += *r.host;
        u.host_end_ = out.size();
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
        // A host-less path whose first segment is empty would start with "//" and reparse as an
        // authority; "/." is written before path_start_, so pathname() does not include it.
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
    if (r.query) {
        out += '?';
        out += *r.query;
    }
    if (r.fragment) {
        out += '#';
        out += *r.fragment;
    }
    u.query_ = r.query;
    u.fragment_ = r.fragment;
    return u;
}

// The base is converted to a record before parsing; on failure, the message set by the failing
// state becomes the UrlError.
Result<Url, UrlError> parse_url(std::string_view input, const Url* base) {
    UrlParser parser;
    parser.input = preprocess(input);
    if (base != nullptr) {
        parser.base = UrlParser::record_of(*base);
    }
    if (!parser.run()) {
        return unexpected(UrlError{parser.error});
    }
    return UrlParser::build(parser.url);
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

// The hostname plus ":port" when a non-default port was kept; empty when there is no host.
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

// An empty query gives "", as an absent one does, although href still holds the '?'.
std::string Url::search() const {
    return query_ && !query_->empty() ? "?" + *query_ : "";
}

// An empty fragment gives "", as an absent one does, although href still holds the '#'.
std::string Url::hash() const {
    return fragment_ && !fragment_->empty() ? "#" + *fragment_ : "";
}

bool Url::is_special() const {
    return is_special_scheme(scheme());
}

// A blob URL takes its origin from the URL in its path only when that is http or https. File and
// any other scheme get a fresh opaque origin, so two calls on the same file URL give unequal
// origins.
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

// An opaque origin equals only an opaque origin with the same id, never a tuple origin.
bool Origin::operator==(const Origin& other) const {
    if (opaque || other.opaque) {
        return opaque && other.opaque && opaque_id == other.opaque_id;
    }
    return scheme == other.scheme && host == other.host && port == other.port;
}

// An opaque origin serialises as "null"; a port appears only when the URL kept one, that is, a
// non-default port.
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

}  // namespace orva::core
