/*
 * Reads the call, caller and unread counter that platform page titles carry, and builds window
 * titles. The helpers walk the text with base::decode_utf8_at, counting a byte that begins no
 * valid sequence as one character, so every loop always advances. read_page_title trims, strips
 * the call marker, cuts out the caller, then hands the rest to read_counter.
 */
#include "core/page_title.h"

#include <charconv>
#include <optional>

#include "base/utf8.h"
#include "core/identity.h"

namespace orva::core {

namespace {

// The length of the character at `pos`; a byte that begins no well-formed sequence counts alone.
std::size_t char_length(std::string_view text, std::size_t pos) {
    const base::CodePoint c = base::decode_utf8_at(text, pos);
    return c.length == 0 ? 1 : c.length;
}

std::string_view trim_leading_white_space(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const base::CodePoint c = base::decode_utf8_at(text, pos);
        // A malformed byte stops the trim: only decoded white space is dropped.
        if (c.length == 0 || !base::is_unicode_white_space(c.value)) {
            break;
        }
        pos += c.length;
    }
    return text.substr(pos);
}

std::string_view trim_trailing_white_space(std::string_view text) {
    // Scan forward, remembering where the last character that is not white space ends.
    std::size_t end = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const base::CodePoint c = base::decode_utf8_at(text, pos);
        const std::size_t length = c.length == 0 ? 1 : c.length;
        pos += length;
        // A malformed byte counts as content, so it stays inside the kept text.
        if (c.length == 0 || !base::is_unicode_white_space(c.value)) {
            end = pos;
        }
    }
    return text.substr(0, end);
}

std::string_view first_scalars(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t taken = 0; taken < count && pos < text.size(); ++taken) {
        pos += char_length(text, pos);
    }
    return text.substr(0, pos);
}

// An optional single sign, then one or more ASCII digits, nothing else, within int64_t.
std::optional<int64_t> parse_counter(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    // from_chars takes a leading "-" but not a "+": it reads the minus sign itself.
    const std::string_view number = text.front() == '+' ? digits : text;
    int64_t value = 0;
    // For "+12" from_chars reads "12"; for "-12" it reads the whole text. A value past int64_t,
    // such as 9223372036854775808, fails with result_out_of_range and reads as no counter.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc{} || end != number.data() + number.size()) {
        return std::nullopt;
    }
    return value;
}

int64_t read_counter(std::string_view rest) {
    if (!rest.starts_with('(')) {
        return 0;
    }
    const auto close = rest.find(')', 1);
    if (close == std::string_view::npos) {
        return 0;
    }
    // For "( 7 )" the inner text " 7 " loses only its trailing space; the leading space fails the
    // digit check, so the count is 0.
    return parse_counter(trim_trailing_white_space(rest.substr(1, close - 1))).value_or(0);
}

}  // namespace

TitleFacts read_page_title(std::string_view title) {
    TitleFacts facts;
    std::string_view rest = trim_leading_white_space(title);
    if (rest.starts_with(CALL_MARKER)) {
        facts.call = true;
        // Markers back to back are all dropped; white space between two markers stops this loop.
        while (rest.starts_with(CALL_MARKER)) {
            rest.remove_prefix(CALL_MARKER.size());
        }
        rest = trim_leading_white_space(rest);
        const auto separator = rest.find(CALLER_SEPARATOR);
        // A rest beginning with "(" is read as the counter even when a separator follows, so "(3)
        // · x" names no caller.
        if (separator != std::string_view::npos && !rest.starts_with('(')) {
            facts.caller = first_scalars(rest.substr(0, separator), MAX_CALLER_LENGTH);
            rest = trim_leading_white_space(rest.substr(separator + CALLER_SEPARATOR.size()));
        }
    }
    // A title without the call marker comes straight here: "(5) Agenda" reads unread 5 and no
    // call.
    facts.unread = read_counter(rest);
    return facts;
}

std::string window_title(std::string_view page_title) {
    const std::string_view trimmed = base::trim_unicode_white_space(page_title);
    if (trimmed.empty()) {
        return std::string(APP_TITLE);
    }
    std::string title(trimmed);
    title += WINDOW_TITLE_SEPARATOR;
    title += APP_TITLE;
    return title;
}

}  // namespace orva::core
