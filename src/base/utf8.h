// Small UTF-8 helpers shared by the parsers of the core.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orva::base {

// One decoded code point and the number of bytes it took; `length` 0 means the bytes at that
// position are not a well-formed UTF-8 sequence (overlong forms and surrogates included).
struct CodePoint {
    char32_t value = 0;
    std::size_t length = 0;
};

// Decodes the code point that starts at `pos` (pos < text.size()).
CodePoint decode_utf8_at(std::string_view text, std::size_t pos);

// True when `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// Appends the UTF-8 encoding of `c` to `out`.
void append_utf8(std::string& out, char32_t c);

// Decodes UTF-8 the way the Encoding Standard's decoder does (each maximal invalid subsequence
// becomes U+FFFD) and re-encodes the result, so the output is always valid UTF-8.
std::string to_valid_utf8(std::string_view input);

// True for the code points with the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// `text` without the Unicode white space at both ends (inner characters are kept).
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace orva::base
