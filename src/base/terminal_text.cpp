/*
 * Makes text safe to print on a terminal by walking it one code point at a time with
 * decode_utf8_at. Ordinary code points are copied as their original bytes; backslash, C0 and C1
 * controls, DEL and the hidden format characters are replaced by visible escapes. A byte that does
 * not start a well-formed sequence is escaped on its own, and the walk resumes at the next byte.
 */
#include "base/terminal_text.h"

#include <cstdio>

#include "base/utf8.h"

namespace orva::base {

namespace {

bool is_hidden_format_character(char32_t c) {
    return c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

void append_escape(std::string& out, const char* format, unsigned value) {
    char buffer[16];  // room for any unsigned value in the widest format used here
    std::snprintf(buffer, sizeof buffer, format, value);
    out += buffer;
}

}  // namespace

std::string escape_for_terminal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const CodePoint cp = decode_utf8_at(text, pos);
        // Only the one bad byte is escaped, so the bytes after it get their own chance to decode:
        // the bytes C3 28 become "\xc3(".
        if (cp.length == 0) {
            append_escape(out, "\\x%02x", static_cast<unsigned char>(text[pos]));
            ++pos;
            continue;
        }
        const char32_t c = cp.value;
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            append_escape(out, "\\x%02x", static_cast<unsigned>(c));
        } else if ((c >= 0x80 && c <= 0x9F) || is_hidden_format_character(c)) {
            append_escape(out, "\\u%04x", static_cast<unsigned>(c));
        } else {
            out.append(text.substr(pos, cp.length));
        }
        pos += cp.length;
    }
    return out;
}

}  // namespace orva::base
