// The script bridge of the local window: `window.orvaBridge.invoke(command, args)` returns a
// promise resolved with the command's JSON result or rejected with its French sentence. Only the
// local window's own user content manager carries it; platform web views never get one.
#pragma once

#include <string>

#include <webkit2/webkit2.h>

#include "shell/shell.h"

namespace orva::gtk {

inline constexpr const char* BRIDGE_HANDLER_NAME = "orvaBridge";
// The rejection of a message that is not a command call at all.
inline constexpr const char* MSG_BAD_BRIDGE_CALL = "Appel de commande invalide.";

// A new user content manager holding the bridge script (top frame, document start) and the
// message handler with replies.
WebKitUserContentManager* create_bridge_content_manager();

// Sends every bridge message of `view` (built on a manager from create_bridge_content_manager)
// to `events` as a command of window `label`, with the view's current URL, and returns the
// answer to the page. `view` and `events` must outlive the manager's signal connection: it is
// dropped with the view.
void connect_bridge(WebKitUserContentManager* manager, WebKitWebView* view,
                    const std::string& label, shell::ShellEvents& events);

}  // namespace orva::gtk
