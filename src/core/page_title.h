// What the shell reads from the title of a platform page: the title of the window that shows it,
// and the unread count and incoming call that the platform announces through its titles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orva::core {

// U+1F4DE TELEPHONE RECEIVER: a title beginning with it (after white space) announces a call.
inline constexpr std::string_view CALL_MARKER = "\xF0\x9F\x93\x9E";
// Space, U+00B7 MIDDLE DOT, space: ends the caller's name after the call marker.
inline constexpr std::string_view CALLER_SEPARATOR = " \xC2\xB7 ";
// The caller's name is cut to this many Unicode scalar values.
inline constexpr std::size_t MAX_CALLER_LENGTH = 80;
// Window titles: the page title, a space, U+2014 EM DASH, a space, then the application title.
inline constexpr std::string_view WINDOW_TITLE_SEPARATOR = " \xE2\x80\x94 ";

struct TitleFacts {
    int64_t unread = 0;  // the counter in parentheses; 0 when there is none or it is unreadable
    bool call = false;
    std::string caller{};  // empty when the title names no caller
    bool operator==(const TitleFacts&) const = default;
};

// Reads a page title. After leading white space, a title beginning with the call marker announces
// a call; the marker (repeated or not) and the white space after it are dropped, and when the rest
// contains the caller separator and does not begin with "(", the text before the first separator
// is the caller (cut to MAX_CALLER_LENGTH scalar values, not trimmed) and the reading goes on
// after the separator and its trailing white space. The unread count is the text between a
// leading "(" and the first ")" after it, without trailing white space, read as an optional "+"
// or "-" followed by decimal digits that fit a signed 64-bit integer; anything else reads 0.
TitleFacts read_page_title(std::string_view title);

// The window title for a page title: the trimmed page title, the separator and "ORVA Agenda";
// "ORVA Agenda" alone when the page title is blank.
std::string window_title(std::string_view page_title);

}  // namespace orva::core
