// The engine's permission requests of one web view: the core decides (core/permissions.h), this
// file asks the user in a dialog transient for the window and answers the engine.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "url/url.h"

namespace orva::gtk {

// Handles every "permission-request" of `view` for as long as it lives. `platform_origin` is the
// window's platform origin (opaque for the launcher, which is refused everything).
void handle_permission_requests(WebKitWebView* view, GtkWindow* window,
                                const url::Origin& platform_origin);

}  // namespace orva::gtk
