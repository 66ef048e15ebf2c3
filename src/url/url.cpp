// The basic URL parser state machine, URL serialisation, components and origins.
#include "url/url.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "url/url_internal.h"

namespace orva::url {

using namespace detail;

namespace {

// Exactly two characters: an ASCII letter followed by ':' or '|', as in "C:" or "c|".
bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) {
        return false;
    }
    // "C:" and "C:/x" start with a drive letter; "C:x" does not.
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

bool is_single_dot_segment(std::string_view s) {
    // Percent-encoded dots count regardless of case, so "%2E" is a single-dot segment and "%2e%2E"
    // a double-dot segment.
    return s == "." || equals_ignoring_ascii_case(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) {
    return s == ".." || equals_ignoring_ascii_case(s, ".%2e") ||
           equals_ignoring_ascii_case(s, "%2e.") || equals_ignoring_ascii_case(s, "%2e%2e");
}

// Leading and trailing C0 control or space removed, then every tab and newline.
std::string preprocess(std::string_view raw) {
    // Decoding comes first: a tab inside a broken UTF-8 sequence still breaks it.
    const std::string decoded = base::to_valid_utf8(raw);
    // After UTF-8 repair, bytes up to 0x20 (C0 controls and space) are trimmed from both ends.
    const std::string_view input = decoded;
    std::size_t begin = 0, end = input.size();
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
    return out;
}

}  // namespace

bool UrlParser::run() {
    const auto n = static_cast<std::ptrdiff_t>(input.size());
    // p is signed because states step back with --p to have the loop's ++p reprocess the same
    // position in a new state, and the scheme state sets p to -1 to restart from position 0.
    for (p = 0;; ++p) {
        if (!step(at(p))) {
            return false;
        }
        // The last step runs at p equal to the input size, where each state handles END. If that
        // step decrements p, the check fails and the next iteration hands the end to the new
        // state.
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
            // Seen only after a special scheme matching the base's. "//" makes an authority
            // follow; anything else is reread as a path relative to the base, as in "http:foo".
            if (c == '/' && at(p + 1) == '/') {
                state = State::SpecialAuthorityIgnoreSlashes;
                ++p;
            } else {
                state = State::Relative;
                --p;
            }
            return true;
        case State::PathOrAuthority:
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
            state = State::SpecialAuthorityIgnoreSlashes;
            // The first slash is consumed by this step and a second one by ++p. A lone non-slash
            // character is reread by the next state, which also skips any further slashes or
            // backslashes.
            if (c == '/' && at(p + 1) == '/') {
                ++p;
            } else {
                --p;
            }
            return true;
        case State::SpecialAuthorityIgnoreSlashes:
            // Any run of slashes and backslashes is skipped, so "http:\\/host" still reaches the
            // authority.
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
            if (c != END) {
                append_percent_encoded(*url.fragment, static_cast<unsigned char>(c),
                                       PercentEncodeSet::Fragment);
            }
            return true;
    }
    // Reached only with a state value outside the enumeration.
    return fail("unknown parser state");
}

// The scheme is collected in lower case.
bool UrlParser::scheme_start(int c) {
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
    // Without a terminating ':' the input has no scheme: the buffer is dropped and parsing
    // restarts at position 0, so "foo/bar" is reread as a relative reference.
    if (c != ':') {
        buffer.clear();
        state = State::NoScheme;
        p = -1;
        return true;
    }
    url.scheme = std::move(buffer);
    buffer.clear();
    // "file" has its own states. A special scheme equal to the base's may be relative. Another
    // special scheme needs an authority. A non-special scheme followed by '/' may have one, and
    // otherwise the rest is an opaque path, as in "mailto:x".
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
    // With an opaque base only a fragment can be resolved: "#f" against "mailto:x" gives
    // "mailto:x#f". Any other relative input fails.
    if (!base || (base->opaque && c != '#')) {
        return fail("relative URL without a usable base");
    }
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
        url.query.reset();
        url.shorten_path();
        state = State::Path;
        --p;
    }
    return true;
}

// "//host" starts a new authority. A single "/x" keeps the base's credentials, host and port but
// starts a new path.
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
    if (c == '@') {
        // A second '@' puts the earlier one back as "%40" at the front of the buffer, so
        // "a@b@host" keeps both parts in the credentials.
        if (at_sign_seen) {
            buffer.insert(0, "%40");
        }
        at_sign_seen = true;
        for (char b : buffer) {
            // Only the first ':' switches from username to password; later colons become part of
            // the password.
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
        // Rewinds to the first character of the buffered host so the Host state rereads it. For
        // "user@host/x", at '/' the buffer "host" takes p back 5 places, and the loop's ++p lands
        // on 'h'.
        p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
        buffer.clear();
        state = State::Host;
    } else {
        buffer += static_cast<char>(c);
    }
    return true;
}

bool UrlParser::host(int c) {
    // Colons inside brackets belong to an IPv6 address, so "[::1]:80" ends its host only at the
    // last ':'.
    if (c == ':' && !inside_brackets) {
        if (buffer.empty()) {
            return fail("port without a host");
        }
        auto parsed = parse_host(buffer, !url.special());
        if (!parsed) {
            error = parsed.error().what;
            return false;
        }
        url.host = std::move(*parsed);
        buffer.clear();
        state = State::Port;
    } else if (c == END || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
        // Steps back so PathStart sees the terminator itself.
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
        for (char d : buffer) {
            value = value * 10 + static_cast<uint32_t>(d - '0');
            // Checked after each digit, so the value never overflows; "65536" fails.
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
    url.host = "";
    if (c == '/' || c == '\\') {
        state = State::FileSlash;
        return true;
    }
    // A non-slash start against a file base inherits host, path and query. A path starting with a
    // drive letter clears the base path instead of removing its last segment.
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
    // "file:/x" against a file base keeps the base host, and keeps the base's normalized
    // drive-letter segment unless the new path brings its own.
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
        // For special URLs, a leading slash or backslash is consumed here so that the path state
        // does not create an empty first segment.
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

bool UrlParser::path(int c) {
    // Each segment is accumulated percent-encoded in buffer and handled when a separator, '?', '#'
    // or the end arrives.
    const bool slash = c == '/' || (url.special() && c == '\\');
    if (c != END && !slash && c != '?' && c != '#') {
        append_percent_encoded(buffer, static_cast<unsigned char>(c), PercentEncodeSet::Path);
        return true;
    }
    // ".." removes the last segment, and "." adds nothing. When the segment is not followed by a
    // slash, an empty segment is appended so the path ends in "/": "/a/b/../c" gives [a, c], and
    // "/a/.." gives [""].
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
        // Only the first segment of a file URL is normalized, so "C|" becomes "C:".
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

bool UrlParser::opaque_path(int c) {
    if (c == '#') {
        url.fragment = "";
        state = State::Fragment;
    } else if (c == '?') {
        url.query = "";
        state = State::Query;
    } else if (c == ' ') {
        // A space followed by '?' or '#' is written as "%20"; other spaces stay literal.
        const int next = at(p + 1);
        url.opaque_path += (next == '?' || next == '#') ? "%20" : " ";
    } else if (c != END) {
        append_percent_encoded(url.opaque_path, static_cast<unsigned char>(c),
                               PercentEncodeSet::C0Control);
    }
    return true;
}

bool UrlParser::query(int c) {
    if (c == '#') {
        url.fragment = "";
        state = State::Fragment;
    } else if (c != END) {
        // Special URLs use their own query encode set, so the same character may be encoded
        // differently after "http:" than after a non-special scheme.
        append_percent_encoded(
            *url.query, static_cast<unsigned char>(c),
            url.special() ? PercentEncodeSet::SpecialQuery : PercentEncodeSet::Query);
    }
    return true;
}

base::Result<Url, UrlError> parse_url(std::string_view input, const Url* base) {
    UrlParser parser;
    // The parser works on the trimmed, tab-and-newline-free input. A base, if given, is converted
    // to the parser's record form before running.
    parser.input = preprocess(input);
    if (base != nullptr) {
        parser.base = UrlParser::record_of(*base);
    }
    if (!parser.run()) {
        return base::unexpected(UrlError{parser.error});
    }
    return UrlParser::build(parser.url);
}

}  // namespace orva::url
