// The web engine's context menu of one web view, reduced to the items the desktop keeps
// (desktop/context_menu.h).
#pragma once

#include <webkit2/webkit2.h>

#include "url/url.h"

namespace orva::gtk {

void filter_context_menus(WebKitWebView* view, const url::Origin& platform_origin);

}  // namespace orva::gtk
