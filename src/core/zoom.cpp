/*
 * Computes the next zoom factor and its notice text. For example, 1.0 with step 0.1 gives 1.1,
 * shown as "Zoom : 110 %".
 */
#include "core/zoom.h"

#include <algorithm>
#include <cmath>

#include "core/settings.h"

namespace orva::core {

double next_zoom_level(double current, std::optional<double> step) {
    // Rounding to tenths keeps repeated steps from drifting: 1.1 + 0.1 rounds back to exactly 1.2.
    const double level = step ? std::round((current + *step) * 10) / 10 : ZOOM_RESET;
    return std::clamp(level, MIN_ZOOM, MAX_ZOOM);
}

std::string zoom_notice(double level) {
    return "Zoom : " + std::to_string(std::llround(level * 100)) + " %";
}

}  // namespace orva::core
