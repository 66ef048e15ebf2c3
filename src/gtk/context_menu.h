// The web engine's context menu of one web view, reduced to the items the desktop keeps
// (desktop/context_menu.h).
#pragma once

#include <functional>
#include <string>

#include <webkit2/webkit2.h>

#include "url/url.h"

namespace orva::gtk {

// Filters every context menu of `view`; `offer_download` is called with the address of each
// download item kept, before the menu shows.
void filter_context_menus(WebKitWebView* view, const url::Origin& platform_origin,
                          std::function<void(const std::string&)> offer_download);

}  // namespace orva::gtk
