// Downloads on WebKitGTK: which responses are saved rather than shown, and the life of each
// download, reported to the core through the window of the web view that started it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/shell.h"

namespace orva::gtk {

class WebWindow;

// Answers a response policy decision by core::decide_response: a Content-Disposition attachment
// (whatever its type) or a type the engine cannot show becomes a download; a page's own blob: or
// data: document is refused; everything else is shown.
void decide_response(WebKitResponsePolicyDecision* decision);

// Follows `download`, started by the web view of `window`: asks the core where to save it once
// the engine suggests a name (refusing cancels it), and reports its end once, although the
// engine reports a failure and then a finish. The window's label is taken now: the download keeps
// reporting to it after the window is gone.
void watch_download(WebKitDownload* download, const WebWindow& window, shell::ShellEvents& events);

}  // namespace orva::gtk
