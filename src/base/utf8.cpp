/*
 * Decodes, checks, encodes, repairs and trims UTF-8. decode_utf8_at is the one strict decoder
 * here, and is_valid_utf8 and trim_unicode_white_space step through text with it. to_valid_utf8
 * tries is_valid_utf8 first. Only for invalid input does it run its own byte-by-byte state
 * machine, re-encoding each result through append_utf8.
 */
#include "base/utf8.h"

#include <cstdint>

namespace orva::base {

CodePoint decode_utf8_at(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(pos);
    if (lead < 0x80) {
        return {lead, 1};
    }
    // C0 and C1 could only start overlong two-byte forms, and F5 and above would go past U+10FFFF,
    // so they give length 0, as do stray continuation bytes 80–BF.
    const std::size_t length = lead >= 0xF5   ? 0
                               : lead >= 0xF0 ? 4
                               : lead >= 0xE0 ? 3
                               : lead >= 0xC2 ? 2
                                              : 0;
    if (length == 0 || pos + length > text.size()) {
        return {};
    }
    // 0x7F >> length keeps the lead's payload bits (0x1F, 0x0F or 0x07). For C3 A9, c starts at
    // 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
    char32_t c = lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) {
            return {};
        }
        c = (c << 6) | (byte(pos + i) & 0x3Fu);
    }
    // Two-byte overlong forms were already refused by the C2 floor; E0 80 80 decodes to 0 and is
    // refused here.
    const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return {};
    }
    return {c, length};
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const CodePoint cp = decode_utf8_at(text, pos);
        if (cp.length == 0) {
            return false;
        }
        pos += cp.length;
    }
    return true;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// needed counts the continuation bytes a sequence still wants and seen those taken so far. lower
// and upper bound the next byte, and they narrow only for the first continuation byte.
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
                // E0 needs A0–BF to shut out overlong forms and ED needs 80–9F to shut out
                // surrogates. F0 and F4 do the same for overlong forms and for values above
                // U+10FFFF.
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
        // For E2 82 41, this emits one U+FFFD and then re-reads 41 as "A".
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
    // Input cut off mid-sequence, such as a trailing E2 82, yields one U+FFFD.
    if (needed != 0) {
        append_utf8(out, REPLACEMENT);
    }
    return out;
}

bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const CodePoint cp = decode_utf8_at(text, begin);
        if (cp.length == 0 || !is_unicode_white_space(cp.value)) {
            break;
        }
        begin += cp.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = end - 1;  // back to the lead byte of the last code point
        // A code point has at most three continuation bytes, so the walk steps back at most three
        // bytes and never goes before begin.
        while (start > begin && end - start < 4 &&
               (static_cast<uint8_t>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        const CodePoint cp = decode_utf8_at(text, start);
        // If the bytes up to end are not exactly one well-formed code point, trimming stops there.
        // For a trailing U+3000 (E3 80 80), start lands on E3, the length 3 matches, and end moves
        // back three bytes.
        if (cp.length != end - start || !is_unicode_white_space(cp.value)) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace orva::base
