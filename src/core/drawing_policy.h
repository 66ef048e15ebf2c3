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

// The drawing mode of the launcher page: Uncomposited in every environment.
constexpr DrawingMode launcher_drawing_mode() {
    return DrawingMode::Uncomposited;
}

}  // namespace orva::core
