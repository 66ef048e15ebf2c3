// The drawing mode of this run's platform windows, read once from the GL renderer of the display,
// and the setting that carries a drawing mode out in a web view.
#pragma once

#include <optional>
#include <string>

#include <webkit2/webkit2.h>

#include "core/drawing_policy.h"

namespace orva::gtk {

// The GL_RENDERER string of a GL context made for the default display (GLX on X11, EGL on
// Wayland, as GDK makes them), or nothing when no context can be made there.
std::optional<std::string> read_gl_renderer();

// The drawing mode of platform windows and pop-ups for this run: core::platform_drawing_mode
// over the renderer and the engine's compositing switch. The renderer is read only when the
// switch is not set.
core::DrawingMode decide_platform_drawing();

// Sets the engine's hardware-acceleration policy of `view` for `mode`: never for Uncomposited;
// the engine's default otherwise. Runs before the view's first load.
void apply_drawing_mode(WebKitWebView* view, core::DrawingMode mode);

}  // namespace orva::gtk
