/*
 * Turns the frame-facts script's JSON answer into FrameFacts, then judges from those facts whether
 * a navigation may count as the main frame's.
 */
#include "gtk/frame_facts.h"

#include <nlohmann/json.hpp>

namespace orva::gtk {

std::optional<FrameFacts> parse_frame_facts(std::string_view json_text) {
    // With exceptions off, malformed text parses to a discarded value, which is not an object, so
    // it yields nothing.
    const auto json = nlohmann::json::parse(json_text, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object())
        return std::nullopt;
    const auto frames = json.find("frames");
    const auto focused = json.find("focused");
    if (frames == json.end() || focused == json.end() || !frames->is_number_unsigned() ||
        !focused->is_boolean() || frames->get<unsigned long long>() > 100000) {
        return std::nullopt;
    }
    return FrameFacts{static_cast<int>(frames->get<unsigned long long>()), focused->get<bool>()};
}

bool taken_as_main_frame(const std::optional<FrameFacts>& facts, bool user_gesture) {
    if (!facts)
        return false;
    return facts->child_frames == 0 || (user_gesture && !facts->frame_focused);
}

}  // namespace orva::gtk
