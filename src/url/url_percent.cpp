// Percent-encode sets, percent-encoding and decoding, UTF-8 repair and
// application/x-www-form-urlencoded.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "url/url.h"
#include "url/url_internal.h"

namespace orva::url {
namespace detail {

namespace {

// Indexed by a nibble value 0 to 15 to give an uppercase hex digit. For example, byte 0x3C is
// written as "%3C" from HEX_UPPER[3] and HEX_UPPER[0xC].
constexpr char HEX_UPPER[] = "0123456789ABCDEF";

// The query set covers space, every C0 control, DEL and every byte from 0x80 up (c > 0x7E covers
// DEL and non-ASCII), plus '"', '#', '<' and '>'. The path, userinfo and component sets below each
// extend the one before, so a byte encoded by an inner set is encoded by every outer one.
bool in_query_set(unsigned char c) {
    return c <= 0x20 || c > 0x7E || c == '"' || c == '#' || c == '<' || c == '>';
}

bool in_path_set(unsigned char c) {
    return in_query_set(c) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
}

bool in_userinfo_set(unsigned char c) {
    return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
           (c >= '[' && c <= '^') || c == '|';
}

bool in_component_set(unsigned char c) {
    return in_userinfo_set(c) || (c >= '$' && c <= '&') || c == '+' || c == ',';
}

}  // namespace

bool in_encode_set(unsigned char c, PercentEncodeSet set) {
    switch (set) {
        case PercentEncodeSet::C0Control:
            // Space is not in this set, because the test is < 0x20, while the Fragment and Query
            // sets use <= 0x20.
            return c < 0x20 || c > 0x7E;
        case PercentEncodeSet::Fragment:
            return c <= 0x20 || c > 0x7E || c == '"' || c == '<' || c == '>' || c == '`';
        case PercentEncodeSet::Query:
            return in_query_set(c);
        case PercentEncodeSet::SpecialQuery:
            return in_query_set(c) || c == '\'';
        case PercentEncodeSet::Path:
            return in_path_set(c);
        case PercentEncodeSet::Userinfo:
            return in_userinfo_set(c);
        case PercentEncodeSet::Component:
            return in_component_set(c);
        case PercentEncodeSet::FormUrlencoded:
            // The form set is the component set plus '!', the range from '\'' to ')' (which is ',
            // ( and )), and '~'.
            return in_component_set(c) || c == '!' || (c >= '\'' && c <= ')') || c == '~';
    }
    // Reached only for a value outside the enum, and then every byte counts as in the set.
    return true;
}

void append_percent_encoded(std::string& out, unsigned char c, PercentEncodeSet set) {
    if (in_encode_set(c, set)) {
        out += '%';
        // The high nibble is written first, then the low one. Since c is unsigned char, c >> 4
        // stays within 0 to 15.
        out += HEX_UPPER[c >> 4];
        out += HEX_UPPER[c & 0x0F];
    } else {
        out += static_cast<char>(c);
    }
}

}  // namespace detail

std::string percent_encode(std::string_view input, PercentEncodeSet set) {
    std::string out;
    // Each byte becomes 1 or 3 characters, so the input size is a lower bound for the output.
    out.reserve(input.size());
    for (char c : input) {
        detail::append_percent_encoded(out, static_cast<unsigned char>(c), set);
    }
    return out;
}

std::string percent_decode(std::string_view input) {
    using detail::hex_value;
    using detail::is_ascii_hex_digit;
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        const char c = input[i];
        // A '%' is decoded only when two hex digits follow it inside the input. Otherwise it is
        // copied as is, so "%41" gives 'A' while "%4" and "%zz" stay unchanged. The decoded bytes
        // are not checked to be UTF-8.
        if (c == '%' && i + 2 < input.size() && is_ascii_hex_digit(input[i + 1]) &&
            is_ascii_hex_digit(input[i + 2])) {
            out += static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2]));
            // Skips the two digits, and the loop's ++i then steps past the whole triple.
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> parse_urlencoded(std::string_view input) {
    std::vector<std::pair<std::string, std::string>> pairs;
    // '+' becomes a space before percent-decoding, so "+" reads as a space while "%2B" reads as a
    // literal '+'.
    auto decode = [](std::string_view part) {
        std::string text(part);
        for (char& c : text) {
            if (c == '+') {
                c = ' ';
            }
        }
        return base::to_valid_utf8(percent_decode(text));
    };
    std::size_t start = 0;
    // Using <= lets the piece after the last '&' be read. For "a=1&&b" (size 6), the pieces are
    // "a=1", "" (skipped) and "b", then start reaches 7 and the loop stops. Empty input yields no
    // pairs.
    while (start <= input.size()) {
        std::size_t end = input.find('&', start);
        if (end == std::string_view::npos) {
            end = input.size();
        }
        const std::string_view piece = input.substr(start, end - start);
        if (!piece.empty()) {
            // Only the first '=' splits a piece, so "a=b=c" gives ("a", "b=c") and "k" gives ("k",
            // "").
            const std::size_t eq = piece.find('=');
            if (eq == std::string_view::npos) {
                pairs.emplace_back(decode(piece), std::string());
            } else {
                pairs.emplace_back(decode(piece.substr(0, eq)), decode(piece.substr(eq + 1)));
            }
        }
        start = end + 1;
    }
    return pairs;
}

std::string serialize_urlencoded(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    auto append = [&out](const std::string& text) {
        // Spaces become '+' and a literal '+' is in the form set, so it becomes "%2B". This keeps
        // the output readable back by parse_urlencoded.
        for (char c : base::to_valid_utf8(text)) {
            if (c == ' ') {
                out += '+';
            } else {
                detail::append_percent_encoded(out, static_cast<unsigned char>(c),
                                               PercentEncodeSet::FormUrlencoded);
            }
        }
    };
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i != 0) {
            out += '&';
        }
        append(pairs[i].first);
        // The '=' is always written, so ("a", "") serializes as "a=". Pairs are joined by '&' with
        // none leading or trailing.
        out += '=';
        append(pairs[i].second);
    }
    return out;
}

}  // namespace orva::url
