// The web engine's settings that are not WebKit's defaults: the web-process sandbox, spell
// checking, the preferred languages, and what each kind of web view may use.
#pragma once

#include <chrono>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/shell.h"

namespace orva::gtk {

// Must run before the first web view of `context` exists.
void configure_web_context(WebKitWebContext* context);

// How long after the first platform page has loaded the dictionaries are read.
inline constexpr std::chrono::milliseconds SPELL_CHECKING_AFTER_LOAD{1000};

// Turns spell checking on in the user's languages that have a dictionary, once per context,
// SPELL_CHECKING_AFTER_LOAD later and when the main loop is idle. Loading the dictionaries takes
// tens of milliseconds on this thread, which also draws the pages: platform windows ask for it
// once their first page has loaded, and the page's first frame is drawn before (the launcher's
// fields are not checked).
void enable_spell_checking_soon(WebKitWebContext* context);

// Runs once per web view, before its first load.
void configure_view(WebKitWebView* view, shell::ViewKind kind);

}  // namespace orva::gtk
