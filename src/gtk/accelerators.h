// Keyboard accelerators of the menu model ("CmdOrCtrl+Shift+N") in GTK's syntax
// ("<Control><Shift>n"). No toolkit header: tested on its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orva::gtk {

// The GTK accelerator for `accelerator`: modifiers CmdOrCtrl, Ctrl, Control (Control here),
// Shift, Alt; then one key: a letter or digit, F1–F24, or one of , = - . / ; named by its key
// symbol. Nothing for anything else (an unknown modifier or key, an empty text, no key).
std::optional<std::string> gtk_accelerator(std::string_view accelerator);

}  // namespace orva::gtk
