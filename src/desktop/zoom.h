// The zoom of platform pages: one level for the platform window and every pop-up, kept in the
// settings and changed from the menu.
#pragma once

#include <optional>

#include "desktop/desktop.h"

namespace orva::desktop {

// Steps the stored zoom level by `step` (back to 1.0 without one; see core::next_zoom_level) and
// saves it under the settings lock. Only once it is saved are the platform window and every
// pop-up set to the new level (each failure ignored), and the notice "Zoom : {} %" shown in the
// platform window when it is open. An unusable lock or a failed save changes no window and shows
// nothing; after a failed save the level stays changed in memory.
void apply_zoom(Desktop& desktop, std::optional<double> step);

}  // namespace orva::desktop
