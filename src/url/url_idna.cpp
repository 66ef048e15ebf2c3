// Domain to ASCII: UTS #46 non-transitional processing through libidn2, with the URL rules
// (no STD3 rules, no hyphen checks, no DNS length checks) applied around it.
//
// libidn2 always checks hyphens (leading, trailing, "--" in third and fourth position), which
// the URL rules leave out. Such labels are run through libidn2 with their hyphens replaced by a
// stand-in letter, and the hyphens are put back in the Punycode result.
#include <idn2.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "url/url_internal.h"

namespace orva::url::detail {
namespace {

// U+01C2 LATIN LETTER ALVEOLAR CLICK: valid, maps to itself, composes with nothing.
constexpr uint32_t HYPHEN_STAND_IN = 0x01C2;
constexpr std::string_view HYPHEN_STAND_IN_UTF8 = "\xC7\x82";
// Longer labels are refused before Punycode work, which is quadratic in the label length.
constexpr std::size_t MAX_PUNYCODE_LABEL = 1024;

constexpr uint32_t BASE = 36, TMIN = 1, TMAX = 26, SKEW = 38, DAMP = 700;
constexpr uint32_t INITIAL_BIAS = 72, INITIAL_N = 128;

bool is_ascii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

bool starts_with_xn(std::string_view label) {
    return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
           label[2] == '-' && label[3] == '-';
}

uint32_t adapt(uint32_t delta, uint32_t num_points, bool first_time) {
    delta = first_time ? delta / DAMP : delta / 2;
    delta += delta / num_points;
    uint32_t k = 0;
    while (delta > ((BASE - TMIN) * TMAX) / 2) {
        delta /= BASE - TMIN;
        k += BASE;
    }
    return k + (BASE - TMIN + 1) * delta / (delta + SKEW);
}

char encode_digit(uint32_t d) {
    return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
}

std::optional<uint32_t> decode_digit(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<uint32_t>(c - '0' + 26);
    }
    if (c >= 'a' && c <= 'z') {
        return static_cast<uint32_t>(c - 'a');
    }
    if (c >= 'A' && c <= 'Z') {
        return static_cast<uint32_t>(c - 'A');
    }
    return std::nullopt;
}

uint32_t threshold(uint32_t k, uint32_t bias) {
    if (k <= bias) {
        return TMIN;
    }
    return k >= bias + TMAX ? TMAX : k - bias;
}

// Punycode decoding of the part after "xn--".
std::optional<std::vector<uint32_t>> punycode_decode(std::string_view input) {
    if (input.size() > MAX_PUNYCODE_LABEL) {
        return std::nullopt;
    }
    std::vector<uint32_t> output;
    const std::size_t last_dash = input.rfind('-');
    std::size_t in = 0;
    if (last_dash != std::string_view::npos) {
        for (std::size_t j = 0; j < last_dash; ++j) {
            output.push_back(static_cast<unsigned char>(input[j]));
        }
        in = last_dash + 1;
    }
    uint32_t n = INITIAL_N, i = 0, bias = INITIAL_BIAS;
    constexpr uint32_t MAX = 0x7FFFFFFF;
    while (in < input.size()) {
        const uint32_t old_i = i;
        uint32_t w = 1;
        for (uint32_t k = BASE;; k += BASE) {
            if (in >= input.size()) {
                return std::nullopt;
            }
            const auto digit = decode_digit(input[in++]);
            if (!digit || *digit > (MAX - i) / w) {
                return std::nullopt;
            }
            i += *digit * w;
            const uint32_t t = threshold(k, bias);
            if (*digit < t) {
                break;
            }
            if (w > MAX / (BASE - t)) {
                return std::nullopt;
            }
            w *= BASE - t;
        }
        const auto count = static_cast<uint32_t>(output.size() + 1);
        bias = adapt(i - old_i, count, old_i == 0);
        if (i / count > MAX - n) {
            return std::nullopt;
        }
        n += i / count;
        i %= count;
        if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF) || n < 0x80) {
            return std::nullopt;
        }
        output.insert(output.begin() + i, n);
        ++i;
    }
    return output;
}

// Punycode encoding (without the "xn--" prefix).
std::string punycode_encode(const std::vector<uint32_t>& input) {
    std::string output;
    for (uint32_t cp : input) {
        if (cp < 0x80) {
            output += static_cast<char>(cp);
        }
    }
    const auto basic = static_cast<uint32_t>(output.size());
    uint32_t handled = basic;
    if (basic > 0) {
        output += '-';
    }
    uint32_t n = INITIAL_N, delta = 0, bias = INITIAL_BIAS;
    while (handled < input.size()) {
        uint32_t m = 0x110000;
        for (uint32_t cp : input) {
            if (cp >= n && cp < m) {
                m = cp;
            }
        }
        delta += (m - n) * (handled + 1);
        n = m;
        for (uint32_t cp : input) {
            if (cp < n) {
                ++delta;
            }
            if (cp == n) {
                uint32_t q = delta;
                for (uint32_t k = BASE;; k += BASE) {
                    const uint32_t t = threshold(k, bias);
                    if (q < t) {
                        break;
                    }
                    output += encode_digit(t + (q - t) % (BASE - t));
                    q = (q - t) / (BASE - t);
                }
                output += encode_digit(q);
                bias = adapt(delta, handled + 1, handled == basic);
                delta = 0;
                ++handled;
            }
        }
        ++delta;
        ++n;
    }
    return output;
}

// Runs libidn2 on one label; returns its error code (IDN2_OK on success).
int idn2_label(const std::string& input, std::string& out) {
    char* result = nullptr;
    const int rc = idn2_to_ascii_8z(input.c_str(), &result, IDN2_NONTRANSITIONAL);
    if (rc == IDN2_OK && result != nullptr) {
        out = result;
    }
    std::free(result);  // NOLINT: allocated by libidn2
    return rc;
}

// libidn2's processing of `text` as code points, with the hyphens of `text` kept out of its
// hyphen checks (they go through as a stand-in letter).
int process_ignoring_hyphens(std::string_view text, std::vector<uint32_t>& points) {
    if (text.find(HYPHEN_STAND_IN_UTF8) != std::string_view::npos) {
        return IDN2_DISALLOWED;
    }
    std::string replaced;
    for (char c : text) {
        if (c == '-') {
            replaced += HYPHEN_STAND_IN_UTF8;
        } else {
            replaced += c;
        }
    }
    std::string ascii;
    const int rc = idn2_label(replaced, ascii);
    if (rc != IDN2_OK) {
        return rc;
    }
    if (!starts_with_xn(ascii)) {
        points.assign(ascii.begin(), ascii.end());
        return IDN2_OK;
    }
    auto decoded = punycode_decode(std::string_view(ascii).substr(4));
    if (!decoded) {
        return IDN2_PUNYCODE_BAD_INPUT;
    }
    for (uint32_t& cp : *decoded) {
        if (cp == HYPHEN_STAND_IN) {
            cp = '-';
        }
    }
    points = std::move(*decoded);
    return IDN2_OK;
}

// libidn2 refuses labels whose result exceeds 63 octets. A long label is processed in pieces
// that each start at an ASCII character: an ASCII character is a starter that composes with
// nothing before it and breaks every joining context, so the pieces give the same result.
int process_in_pieces(std::string_view label, std::vector<uint32_t>& points) {
    points.clear();
    std::vector<uint32_t> piece_points;
    const auto is_ascii_at = [&label](std::size_t i) {
        return static_cast<unsigned char>(label[i]) < 0x80;
    };
    for (std::size_t i = 0; i < label.size();) {
        if (is_ascii_at(i) && (i + 1 == label.size() || is_ascii_at(i + 1))) {
            points.push_back(static_cast<unsigned char>(ascii_lower(label[i])));
            ++i;
            continue;
        }
        std::size_t j = is_ascii_at(i) ? i + 1 : i;
        while (j < label.size() && !is_ascii_at(j)) {
            ++j;
        }
        const int rc = process_ignoring_hyphens(label.substr(i, j - i), piece_points);
        if (rc != IDN2_OK) {
            return rc;
        }
        points.insert(points.end(), piece_points.begin(), piece_points.end());
        if (points.size() > MAX_PUNYCODE_LABEL) {
            return IDN2_TOO_BIG_LABEL;
        }
        i = j;
    }
    return IDN2_OK;
}

std::string encode_label(const std::vector<uint32_t>& points) {
    bool ascii_only = true;
    for (uint32_t cp : points) {
        ascii_only = ascii_only && cp < 0x80;
    }
    if (!ascii_only) {
        return "xn--" + punycode_encode(points);
    }
    std::string out;
    for (uint32_t cp : points) {
        out += static_cast<char>(cp);
    }
    return out;
}

bool is_hyphen_error(int rc) {
    return rc == IDN2_2HYPHEN || rc == IDN2_HYPHEN_STARTEND;
}

bool is_length_error(int rc) {
    return rc == IDN2_TOO_BIG_LABEL || rc == IDN2_TOO_BIG_DOMAIN || rc == IDN2_PUNYCODE_BIG_OUTPUT;
}

// A non-ASCII label through libidn2, without its hyphen and DNS length checks.
int unicode_label_to_ascii(std::string_view label, std::string& out) {
    int rc = idn2_label(std::string(label), out);
    if (!is_hyphen_error(rc) && !is_length_error(rc)) {
        return rc;
    }
    std::vector<uint32_t> points;
    if (is_hyphen_error(rc)) {
        rc = process_ignoring_hyphens(label, points);
    }
    if (is_length_error(rc)) {
        rc = process_in_pieces(label, points);
    }
    if (rc == IDN2_OK) {
        if (points.size() > MAX_PUNYCODE_LABEL) {
            return IDN2_TOO_BIG_LABEL;
        }
        out = encode_label(points);
    }
    return rc;
}

// One label of a domain that holds non-ASCII code points.
bool label_to_ascii(std::string_view label, std::string& out, std::string& why) {
    if (is_ascii(label)) {
        out.clear();
        for (char c : label) {
            out += ascii_lower(c);
        }
        if (!starts_with_xn(out)) {
            return true;
        }
        // An A-label must decode to a label that processing leaves as it is.
        const auto points = punycode_decode(std::string_view(out).substr(4));
        std::string unicode;
        if (points) {
            for (uint32_t cp : *points) {
                base::append_utf8(unicode, cp);
            }
        }
        std::string checked;
        if (!points || is_ascii(unicode) || unicode_label_to_ascii(unicode, checked) != IDN2_OK ||
            checked != out) {
            why = "invalid Punycode label";
            return false;
        }
        return true;
    }
    const int rc = unicode_label_to_ascii(label, out);
    if (rc != IDN2_OK) {
        why = std::string("IDNA error: ") + idn2_strerror_name(rc);
        return false;
    }
    return true;
}

// Length of the label separator at `i`: "." or one of the ideographic and full-width stops
// that UTS #46 maps to ".".
std::size_t separator_length(std::string_view domain, std::size_t i) {
    if (domain[i] == '.') {
        return 1;
    }
    const std::string_view rest = domain.substr(i);
    for (std::string_view stop : {"\xE3\x80\x82", "\xEF\xBC\x8E", "\xEF\xBD\xA1"}) {
        if (rest.substr(0, stop.size()) == stop) {
            return stop.size();
        }
    }
    return 0;
}

// Code points whose mapping changed in Unicode versions newer than libidn2's tables, applied
// before libidn2 sees the domain.
std::string apply_newer_mappings(std::string_view domain) {
    struct Mapping {
        std::string_view from;
        std::string_view to;
    };
    static constexpr Mapping NEWER[] = {
        {"\xE1\xBA\x9E", "\xC3\x9F"},      // U+1E9E capital sharp s: to U+00DF, not "ss"
        {"\xD3\x80", "\xD3\x8F"},          // U+04C0 palochka: to U+04CF
        {"\xE2\x86\x83", "\xE2\x86\x84"},  // U+2183 reversed one hundred: to U+2184
        {"\xE1\xA0\x8E", ""},              // U+180E Mongolian vowel separator: ignored
        {"\xE2\x81\xAB", ""},              // U+206B activate symmetric swapping: ignored
        {"\xE1\x9E\xB4", ""},              // U+17B4 Khmer vowel inherent aq: ignored
    };
    std::string out;
    out.reserve(domain.size());
    for (std::size_t i = 0; i < domain.size();) {
        bool mapped = false;
        for (const Mapping& m : NEWER) {
            if (domain.substr(i, m.from.size()) == m.from) {
                out += m.to;
                i += m.from.size();
                mapped = true;
                break;
            }
        }
        if (!mapped && domain.size() - i >= 3 && domain[i] == '\xE1') {
            // U+10A0..U+10C5, U+10C7, U+10CD Georgian capitals: to U+2D00.. (Nuskhuri).
            const auto cp =
                static_cast<uint32_t>(((static_cast<unsigned char>(domain[i + 1]) & 0x3Fu) << 6) |
                                      (static_cast<unsigned char>(domain[i + 2]) & 0x3Fu)) |
                0x1000u;
            if ((cp >= 0x10A0 && cp <= 0x10C5) || cp == 0x10C7 || cp == 0x10CD) {
                base::append_utf8(out, cp - 0x10A0 + 0x2D00);
                i += 3;
                mapped = true;
            }
        }
        if (!mapped) {
            out += domain[i++];
        }
    }
    return out;
}

}  // namespace

bool domain_to_ascii(std::string_view input, std::string& out, std::string& why) {
    out.clear();
    if (is_ascii(input)) {
        // An ASCII domain is only lower-cased: its labels, "xn--" ones included, stay as written.
        for (char c : input) {
            out += ascii_lower(c);
        }
        return true;
    }
    const std::string domain = apply_newer_mappings(input);
    std::size_t start = 0;
    std::string label_out;
    for (std::size_t i = 0; i <= domain.size();) {
        const std::size_t sep = i < domain.size() ? separator_length(domain, i) : 1;
        if (sep == 0) {
            ++i;
            continue;
        }
        if (!label_to_ascii(domain.substr(start, i - start), label_out, why)) {
            return false;
        }
        out += label_out;
        if (i < domain.size()) {
            out += '.';
        }
        i += sep;
        start = i;
    }
    if (out.empty()) {
        why = "empty domain";
        return false;
    }
    return true;
}

}  // namespace orva::url::detail
