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

// Runs once when the application starts, before it starts threads of its own and before its web
// context is made: sets the engine's compositing switch for this process where
// core::switches_compositing_off says so (on a machine without any GPU device).
void settle_compositing_switch();

// The environment of the programs this process starts for the user (the URL opener): this
// process's own, without the compositing switch when settle_compositing_switch set it, so that
// they decide their drawing for themselves. Freed with g_strfreev.
gchar** environment_for_programs();

// Unsets the compositing switch when settle_compositing_switch set it: before another program
// replaces this process (the restart after an update), once the web engine has gone.
void take_back_compositing_switch();

// Sets the engine's hardware-acceleration policy of `view` for `mode`: never for Uncomposited;
// the engine's default otherwise. Runs before the view's first load.
void apply_drawing_mode(WebKitWebView* view, core::DrawingMode mode);

}  // namespace orva::gtk
