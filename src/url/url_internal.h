// Helpers shared by the URL parser's source files (url.cpp, url_record.cpp, url_host.cpp,
// url_idna.cpp, url_percent.cpp). Not part of the public API.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "url/url.h"

namespace orva::url::detail {

inline bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}
inline bool is_ascii_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool is_ascii_alphanumeric(char c) {
    return is_ascii_digit(c) || is_ascii_alpha(c);
}
inline bool is_ascii_hex_digit(char c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
// Value of an ASCII hex digit (the caller checked it is one).
inline int hex_value(char c) {
    if (is_ascii_digit(c)) {
        return c - '0';
    }
    return ascii_lower(c) - 'a' + 10;
}

// True when byte `c` is in `set`; every non-ASCII byte is.
bool in_encode_set(unsigned char c, PercentEncodeSet set);
// Appends `c` to `out`, as "%XX" when it is in `set`.
void append_percent_encoded(std::string& out, unsigned char c, PercentEncodeSet set);

// Domain to ASCII (UTS #46 non-transitional, no STD3 rules, no hyphen or DNS length checks).
// Returns false with `why` set on failure.
bool domain_to_ascii(std::string_view domain, std::string& out, std::string& why);

// The scheme's default port: 80, 443 or 21 for the special schemes that have one.
std::optional<uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);
// Two code points: an ASCII letter then ":".
bool is_normalized_windows_drive_letter(std::string_view s);

}  // namespace orva::url::detail

namespace orva::url {

// The URL record as the parser manipulates it; turned into a Url at the end.
struct UrlRecord {
    std::string scheme;
    std::string username;
    std::string password;
    bool password_token = false;
    std::optional<std::string> host;
    std::optional<uint16_t> port;
    std::vector<std::string> path;
    bool opaque = false;
    std::string opaque_path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    bool special() const { return detail::is_special_scheme(scheme); }

    void shorten_path() {
        if (scheme == "file" && path.size() == 1 &&
            detail::is_normalized_windows_drive_letter(path[0])) {
            return;
        }
        if (!path.empty()) {
            path.pop_back();
        }
    }
};

// The basic URL parser, without state override. `p` indexes the preprocessed input (valid
// UTF-8, handled byte by byte: every delimiter is ASCII and every non-ASCII byte is
// percent-encoded or left to the host parser). Each state member returns false on failure, with
// `error` set.
struct UrlParser {
    static constexpr int END = -1;  // the end-of-input code point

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
    std::ptrdiff_t p = 0;
    State state = State::SchemeStart;
    std::string buffer;
    bool at_sign_seen = false;
    bool inside_brackets = false;
    UrlRecord url;
    std::optional<UrlRecord> base;
    std::string error;

    int at(std::ptrdiff_t i) const {
        return (i >= 0 && static_cast<std::size_t>(i) < input.size())
                   ? static_cast<unsigned char>(input[static_cast<std::size_t>(i)])
                   : END;
    }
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

}  // namespace orva::url
