// The zoom level of platform pages: one factor (1.0 is 100 %) kept in the settings' window record.
#pragma once

#include <optional>
#include <string>

namespace orva::core {

inline constexpr double ZOOM_STEP = 0.1;
inline constexpr double ZOOM_RESET = 1.0;

// The level after a step from `current`: round((current + step) × 10) / 10 in double precision,
// halves away from zero, then clamped to MIN_ZOOM–MAX_ZOOM; ZOOM_RESET without a step.
double next_zoom_level(double current, std::optional<double> step);

// "Zoom : {} %" with round(level × 100) as a whole number ("Zoom : 110 %" for 1.1).
std::string zoom_notice(double level);

}  // namespace orva::core
