// The private "orva-local" scheme: serves the embedded launcher files with the content security
// policy header, and a 404 for everything else.
#pragma once

#include <webkit2/webkit2.h>

namespace orva::gtk {

// Registers the scheme on `context` (before any web view of the context loads) and marks it
// local, so that remote pages can neither load nor show its resources.
void register_local_scheme(WebKitWebContext* context);

}  // namespace orva::gtk
