// Which keys reach the page first. A window hands a key press to its focused web view before its
// menu accelerators, so that a page's keydown listeners see its editor shortcuts and may prevent
// them; the accelerator acts only when the page leaves the key alone. The keys of the standard
// items that act before the page (core::acts_before_the_page) are the exception.
#pragma once

#include <string>
#include <string_view>

#include <gtk/gtk.h>

namespace orva::gtk {

// A dialog button's label with its first letter as mnemonic (Alt+letter).
std::string with_mnemonic(std::string_view label);

// True when `event` is the accelerator of a standard item that acts before the page.
bool acts_before_the_page(const GdkEventKey* event);

// The key-press handling of a window: the accelerators that act before the page; then the focus
// widget (a web view hands the key to its page and, when the page leaves it alone, sends the
// same event again, which then no longer reaches the view); then the window's accelerators and
// mnemonics; then its key bindings. Always handled: the window's own handler must not hand a
// key back to the web view. When the page cannot answer (`page_answers` false: its web process
// ended or no longer answers), the window's accelerators come first: a key sent to such a page
// would never come back, and reload, close and quit must still work.
gboolean route_key_press(GtkWindow* window, GdkEventKey* event, bool page_answers = true);

}  // namespace orva::gtk
