// The handler of the menu bar's items: the toolkit layer turns the model (core/menu_model.h) into
// its own menus and reports the id of every non-standard item chosen.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/menu_model.h"
#include "desktop/desktop.h"

namespace orva::desktop {

// Carries out the item `id`: "page:<id>" opens the platform window on that page (the local window
// when it cannot open); "server" shows the server drawer; "update" starts the interactive update
// check; "reload" reloads the platform page or pop-up in front (else the platform page) through
// its web view; "full" opens the full platform in the browser; the zoom items change the zoom;
// "login-start" turns the start at login on or off; "open" (the status icon's) brings the
// application forward. Any other id does nothing.
void handle_menu_item(Desktop& desktop, std::string_view id);

}  // namespace orva::desktop
