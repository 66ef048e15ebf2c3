// The texts of desktop notifications as the notification server reads them. No toolkit header:
// tested on its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orva::gtk {

// The capability a notification server lists when it reads bodies as markup.
inline constexpr std::string_view BODY_MARKUP_CAPABILITY = "body-markup";

// True when `capabilities` (the server's GetCapabilities answer) lists BODY_MARKUP_CAPABILITY.
bool reads_body_markup(const std::vector<std::string>& capabilities);

// `text` with "&", "<" and ">" written as entities, so that a server reading markup shows the
// characters themselves: a page title cannot bring tags or links into a notification.
std::string escape_markup(std::string_view text);

}  // namespace orva::gtk
