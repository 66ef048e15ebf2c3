// Keyboard accelerators of the menu model ("CmdOrCtrl+Shift+N") in GTK's syntax
// ("<Control><Shift>n"). No toolkit header: tested on its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orva::gtk {

// The GTK accelerator for `accelerator`: modifiers CmdOrCtrl, Ctrl, Control (Control here),
// Shift, Alt; then one key: a letter or digit, F1–F24, or one of , = - . / ; named by its key
// symbol. Nothing for anything else (an unknown modifier or key, an empty text, no key).
std::optional<std::string> gtk_accelerator(std::string_view accelerator);

// Further GTK accelerators of the same item, as browsers accept them: Control with "+" or the
// keypad's plus besides Control+"=", the keypad's minus besides Control+"-", the keypad's 0 besides
// Control+0. Empty for any other accelerator.
std::vector<std::string> accelerator_aliases(std::string_view gtk_accelerator);

}  // namespace orva::gtk
