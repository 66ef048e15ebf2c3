/*
 * Decides whether platform windows draw with accelerated compositing. A set compositing switch
 * always wins; otherwise the GL renderer string is matched against known software renderer names,
 * whatever their case. switches_compositing_off only reports whether the process should set that
 * switch itself, before any GL context is made.
 */
#include "core/drawing_policy.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace orva::core {
namespace {

// Each entry is searched as a substring of the lowercased renderer string, so an entry must stay
// lowercase or it can never match.
constexpr std::array<std::string_view, 4> SOFTWARE_RENDERERS = {"llvmpipe", "softpipe", "swrast",
                                                                "software rasterizer"};

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

bool is_software_renderer(std::string_view renderer) {
    const std::string name = lower(renderer);
    return std::any_of(SOFTWARE_RENDERERS.begin(), SOFTWARE_RENDERERS.end(),
                       [&](std::string_view soft) { return name.find(soft) != std::string::npos; });
}

DrawingMode platform_drawing_mode(std::optional<std::string_view> renderer,
                                  std::optional<std::string_view> compositing_switch) {
    if (compositing_switch)
        return *compositing_switch == "0" ? DrawingMode::Composited : DrawingMode::Uncomposited;
    // Without a GL context the engine could not composite through GL either.
    if (!renderer || renderer->empty() || is_software_renderer(*renderer))
        return DrawingMode::Uncomposited;
    return DrawingMode::Composited;
}

bool switches_compositing_off(bool gpu_device, std::optional<std::string_view> compositing_switch) {
    // A machine with a GPU device, or a user who already set the switch, leaves the decision to
    // platform_drawing_mode.
    return !gpu_device && !compositing_switch;
}

}  // namespace orva::core
