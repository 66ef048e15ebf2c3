// Text from elsewhere shown on a terminal: control characters made visible, so that a remote
// party cannot move the cursor, rewrite lines or change the terminal's state.
#pragma once

#include <string>
#include <string_view>

namespace orva::base {

// `text` with every control character written as a visible escape: "\n", "\r" and "\t" for those
// three, "\xNN" for the other C0 controls and DEL, "\uNNNN" for the C1 controls and for the
// bidirectional and line-separator format characters (U+200E, U+200F, U+2028–U+202E,
// U+2066–U+2069); a byte that is not part of well-formed UTF-8 becomes "\xNN" too, and a
// backslash is doubled so that escapes stay unambiguous. Everything else is kept as it is.
std::string escape_for_terminal(std::string_view text);

}  // namespace orva::base
