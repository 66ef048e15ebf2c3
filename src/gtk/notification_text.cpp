/*
 * Tells whether a notification server reads bodies as markup, and escapes text for servers that
 * do.
 */
#include "gtk/notification_text.h"

#include <algorithm>

namespace orva::gtk {

bool reads_body_markup(const std::vector<std::string>& capabilities) {
    return std::find(capabilities.begin(), capabilities.end(), BODY_MARKUP_CAPABILITY) !=
           capabilities.end();
}

// The input length is only a floor: each &, < or > grows the text, e.g. "a<b" becomes "a&lt;b",
// from 3 to 6 characters. All other bytes pass through unchanged, multi-byte UTF-8 included.
std::string escape_markup(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            default:
                escaped += c;
                break;
        }
    }
    return escaped;
}

}  // namespace orva::gtk
