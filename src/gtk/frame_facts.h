// Which frame a navigation of a platform page came from. WebKitGTK does not say whether a
// navigation action targets the main frame, so the shell asks the top document, in a script
// world of its own, how many child frames it holds and whether one of them has the focus; these
// facts decide. No toolkit header: tested on its own.
#pragma once

#include <optional>
#include <string_view>

namespace orva::gtk {

struct FrameFacts {
    int child_frames = 0;        // window.frames.length of the top document
    bool frame_focused = false;  // the top document's focus is inside a child frame
    bool operator==(const FrameFacts&) const = default;
};

// The script evaluated in the top frame is ui/frame-facts.js; it returns the JSON text that
// parse_frame_facts reads.

// The facts in the script's answer; nothing when the answer is not of that form.
std::optional<FrameFacts> parse_frame_facts(std::string_view json_text);

// True when a navigation that would hand something to the desktop or act on a reserved route may
// be taken as the main frame's: the page has no child frame, or the navigation follows a user
// gesture while the focus is not inside a child frame. Unknown facts never qualify.
bool taken_as_main_frame(const std::optional<FrameFacts>& facts, bool user_gesture);

}  // namespace orva::gtk
