// Helpers shared by the URL parser's source files (url.cpp, url_host.cpp, url_percent.cpp).
// Not part of the public API.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/url.h"

namespace orva::core::url_detail {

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

// Decodes UTF-8 the way the Encoding Standard's decoder does (each maximal invalid subsequence
// becomes U+FFFD) and re-encodes the result, so the output is always valid UTF-8.
std::string to_valid_utf8(std::string_view input);
// Appends code point `cp` as UTF-8.
void append_utf8(std::string& out, uint32_t cp);

// Domain to ASCII (UTS #46 non-transitional, no STD3 rules, no hyphen or DNS length checks).
// Returns false with `why` set on failure.
bool domain_to_ascii(std::string_view domain, std::string& out, std::string& why);

}  // namespace orva::core::url_detail
