// How the web engine draws each kind of window: with accelerated compositing (through GL) or
// without it. The launcher page is static and never needs it; platform windows and pop-ups use it
// only where the GL renderer is a real GPU, since compositing drawn by a software renderer costs
// each window much more memory and time than plain drawing.
#pragma once

#include <optional>
#include <string_view>

namespace orva::core {

enum class DrawingMode {
    Composited,    // the engine's default: accelerated compositing when pages use it
    Uncomposited,  // accelerated compositing never used
};

// The engine's own variable: set to anything but "0" it turns accelerated compositing off for
// every page; set to "0" it asks for compositing whatever the renderer.
inline constexpr std::string_view COMPOSITING_SWITCH = "WEBKIT_DISABLE_COMPOSITING_MODE";

// True when `renderer` (the GL_RENDERER string) names a renderer that draws on the processor:
// Mesa's llvmpipe, softpipe or swrast ("Software Rasterizer"), in any case.
bool is_software_renderer(std::string_view renderer);

// The drawing mode of platform windows and pop-ups, decided once at start from the GL renderer
// string (absent when no GL context could be made) and the value of COMPOSITING_SWITCH (absent
// when it is not set). The switch wins when set; otherwise a software or absent renderer gives
// Uncomposited and any other renderer Composited.
DrawingMode platform_drawing_mode(std::optional<std::string_view> renderer,
                                  std::optional<std::string_view> compositing_switch);

// Whether this process sets COMPOSITING_SWITCH to "1" for itself when it starts: only when the
// switch is not set and the machine has no GPU device at all (`gpu_device`: a DRM device or
// NVIDIA's control device). GL can then only be drawn by the processor, and platform_drawing_mode
// would give Uncomposited once a GL context had been made to read the renderer: set before the
// web context is made, the switch spares that context, and the engine's own GL set-up no longer
// comes before the first web process starts but while it starts.
bool switches_compositing_off(bool gpu_device, std::optional<std::string_view> compositing_switch);

// The drawing mode of the launcher page: Uncomposited in every environment.
constexpr DrawingMode launcher_drawing_mode() {
    return DrawingMode::Uncomposited;
}

}  // namespace orva::core
