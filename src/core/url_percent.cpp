// Percent-encode sets, percent-encoding and decoding, UTF-8 repair and
// application/x-www-form-urlencoded.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/url.h"
#include "core/url_internal.h"

namespace orva::core {
namespace url_detail {

namespace {

// Implements the URL percent-encode sets, byte-wise percent-encoding and decoding, UTF-8 repair,
// and the form-urlencoded parser and serializer. The set predicates are nested, each one adding
// bytes to the one before it (query, path, userinfo, component, form), and in_encode_set maps the
// PercentEncodeSet enum onto them. append_percent_encoded emits every encoded byte for
// percent_encode and serialize_urlencoded. parse_urlencoded turns '+' into space, percent-decodes,
// then passes the bytes through to_valid_utf8, which returns valid input unchanged and otherwise
// rebuilds it with U+FFFD replacements.
constexpr char HEX_UPPER[] = "0123456789ABCDEF";

// Encodes every byte at or below space (C0 controls and space), every byte above '~' (DEL and
// non-ASCII), plus '"', '#', '<' and '>'.
bool in_query_set(unsigned char c) {
    return c <= 0x20 || c > 0x7E || c == '"' || c == '#' || c == '<' || c == '>';
}

bool in_path_set(unsigned char c) {
    return in_query_set(c) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
}

// The range '[' through '^' adds '[', '\\' and ']'; '^' is already in the path set.
bool in_userinfo_set(unsigned char c) {
    return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
           (c >= '[' && c <= '^') || c == '|';
}

// The range '$' through '&' covers '$', '%' and '&'.
bool in_component_set(unsigned char c) {
    return in_userinfo_set(c) || (c >= '$' && c <= '&') || c == '+' || c == ',';
}

// Accepts only lead bytes C2–DF, E0–EF and F0–F4, so C0, C1 and F5–FF fail. The first continuation
// byte is narrowed for E0 (A0–BF, no overlongs), ED (80–9F, no surrogates), F0 (90–BF) and F4
// (80–8F, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view input) {
    std::size_t i = 0;
    const std::size_t n = input.size();
    while (i < n) {
        const auto b = static_cast<unsigned char>(input[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t needed = 0;
        unsigned char lower = 0x80, upper = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            needed = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            needed = 2;
            lower = b == 0xE0 ? 0xA0 : 0x80;
            upper = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            needed = 3;
            lower = b == 0xF0 ? 0x90 : 0x80;
            upper = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        // Counts the bytes after the lead; since i < n this cannot wrap, and a sequence cut off by
        // the end of input fails.
        if (n - i - 1 < needed) {
            return false;
        }
        for (std::size_t k = 1; k <= needed; ++k) {
            const auto t = static_cast<unsigned char>(input[i + k]);
            if (t < lower || t > upper) {
                return false;
            }
            // Only the first continuation byte has narrowed bounds, so later ones are checked
            // against 80–BF.
            lower = 0x80;
            upper = 0xBF;
        }
        i += needed + 1;
    }
    return true;
}

}  // namespace

bool in_encode_set(unsigned char c, PercentEncodeSet set) {
    switch (set) {
        case PercentEncodeSet::C0Control:
            // Unlike the query set, space (0x20) is not in this set and passes through.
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
            // After this set only ASCII letters, digits, '*', '-', '.' and '_' stay literal.
            return in_component_set(c) || c == '!' || (c >= '\'' && c <= ')') || c == '~';
    }
    // Reached only for a value outside the enumerators, in which case every byte is encoded.
    return true;
}

void append_percent_encoded(std::string& out, unsigned char c, PercentEncodeSet set) {
    if (in_encode_set(c, set)) {
        out += '%';
        // The high nibble selects the first digit and the low nibble the second, e.g. 0xE9 gives
        // "%E9".
        out += HEX_UPPER[c >> 4];
        out += HEX_UPPER[c & 0x0F];
    } else {
        out += static_cast<char>(c);
    }
}

// The byte count follows from cp's range; e.g. U+FFFD is below 0x10000, giving 0xEF, 0xBF, 0xBD.
void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string to_valid_utf8(std::string_view input) {
    if (is_valid_utf8(input)) {
        return std::string(input);
    }
    constexpr uint32_t REPLACEMENT = 0xFFFD;
    std::string out;
    out.reserve(input.size() + 8);
    uint32_t cp = 0;
    int needed = 0, seen = 0;
    unsigned char lower = 0x80, upper = 0xBF;
    std::size_t i = 0;
    while (i < input.size()) {
        const auto b = static_cast<unsigned char>(input[i]);
        if (needed == 0) {
            ++i;
            if (b < 0x80) {
                out += static_cast<char>(b);
            } else if (b >= 0xC2 && b <= 0xDF) {
                needed = 1;
                cp = b & 0x1Fu;
            } else if (b >= 0xE0 && b <= 0xEF) {
                lower = b == 0xE0 ? 0xA0 : 0x80;
                upper = b == 0xED ? 0x9F : 0xBF;
                needed = 2;
                cp = b & 0x0Fu;
            } else if (b >= 0xF0 && b <= 0xF4) {
                lower = b == 0xF0 ? 0x90 : 0x80;
                upper = b == 0xF4 ? 0x8F : 0xBF;
                needed = 3;
                cp = b & 0x07u;
            } else {
                append_utf8(out, REPLACEMENT);
            }
            continue;
        }
        // An out-of-range byte ends the pending sequence with one U+FFFD and i is not advanced, so
        // "E2 28" yields U+FFFD followed by '('.
        if (b < lower || b > upper) {
            // The byte is processed again as the start of a new sequence.
            cp = 0;
            needed = seen = 0;
            lower = 0x80;
            upper = 0xBF;
            append_utf8(out, REPLACEMENT);
            continue;
        }
        ++i;
        lower = 0x80;
        upper = 0xBF;
        cp = (cp << 6) | (b & 0x3Fu);
        if (++seen == needed) {
            append_utf8(out, cp);
            cp = 0;
            needed = seen = 0;
        }
    }
    // A sequence still open at the end of input is replaced by a single U+FFFD.
    if (needed != 0) {
        append_utf8(out, REPLACEMENT);
    }
    return out;
}

}  // namespace url_detail

std::string percent_encode(std::string_view input, PercentEncodeSet set) {
    std::string out;
    out.reserve(input.size());
    for (char c : input) {
        url_detail::append_percent_encoded(out, static_cast<unsigned char>(c), set);
    }
    return out;
}

std::string percent_decode(std::string_view input) {
    using url_detail::hex_value;
    using url_detail::is_ascii_hex_digit;
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        const char c = input[i];
        // The bound check requires two bytes after '%', so "%4" at the end or "%zz" is copied
        // literally; "%41" becomes 'A'.
        if (c == '%' && i + 2 < input.size() && is_ascii_hex_digit(input[i + 1]) &&
            is_ascii_hex_digit(input[i + 2])) {
            out += static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> parse_urlencoded(std::string_view input) {
    std::vector<std::pair<std::string, std::string>> pairs;
    // '+' is replaced before decoding, so "%2B" still decodes to a literal '+'.
    auto decode = [](std::string_view part) {
        std::string text(part);
        for (char& c : text) {
            if (c == '+') {
                c = ' ';
            }
        }
        return url_detail::to_valid_utf8(percent_decode(text));
    };
    std::size_t start = 0;
    // Using <= handles the piece after the last '&' (or an empty input once); the loop ends when
    // start passes the size. Empty pieces, as in "a&&b", add no pair.
    while (start <= input.size()) {
        std::size_t end = input.find('&', start);
        if (end == std::string_view::npos) {
            end = input.size();
        }
        const std::string_view piece = input.substr(start, end - start);
        if (!piece.empty()) {
            const std::size_t eq = piece.find('=');
            if (eq == std::string_view::npos) {
                pairs.emplace_back(decode(piece), std::string());
            } else {
                // Splits at the first '=' only, so "a=b=c" gives ("a", "b=c") and "=x" gives an
                // empty name.
                pairs.emplace_back(decode(piece.substr(0, eq)), decode(piece.substr(eq + 1)));
            }
        }
        start = end + 1;
    }
    return pairs;
}

// Writes '=' for every pair, so ("a", "") serializes as "a=".
std::string serialize_urlencoded(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    auto append = [&out](const std::string& text) {
        for (char c : url_detail::to_valid_utf8(text)) {
            // Space is turned into '+' here, while a literal '+' is in the form set and becomes
            // "%2B", so parsing restores both.
            if (c == ' ') {
                out += '+';
            } else {
                url_detail::append_percent_encoded(out, static_cast<unsigned char>(c),
                                                   PercentEncodeSet::FormUrlencoded);
            }
        }
    };
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i != 0) {
            out += '&';
        }
        append(pairs[i].first);
        out += '=';
        append(pairs[i].second);
    }
    return out;
}

}  // namespace orva::core
