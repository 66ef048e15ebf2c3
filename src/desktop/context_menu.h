// Which items of the web engine's context menu a window keeps: those whose effect goes through
// the same decisions as the page's own requests, and no developer item in a release build.
#pragma once

#include <string_view>

#include "url/url.h"

namespace orva::desktop {

// What an item of the engine's context menu does, grouped by the decision it needs.
enum class ContextItem {
    OpenLink,         // in the same view: the navigation policy decides
    OpenInNewWindow,  // link, image, frame, video or audio in a new window
    Download,         // link, image, video or audio saved to disk
    Copy,             // a link, an image or its address to the clipboard
    Navigation,       // back, forward, stop, reload: the navigation policy decides
    Editing,          // cut, copy, paste, select all, fonts, emoji, input methods
    Spelling,         // guesses, ignore, learn
    Media,            // play, pause, mute, loop, controls, full screen
    Inspect,          // the web inspector
    Separator,        // separators and submenus (their items are decided one by one)
    Unknown,          // anything else the engine may add
};

enum class ContextVerdict { Keep, Remove };

// `target` is the address the item acts on (the link, image or media URL; empty for the
// others); `platform_origin` the window's platform origin (opaque for the launcher).
// - a download is kept only when the page itself could go there: the navigation decision of
//   `target` allows it in the platform window, so the download rules see it as one of the page's;
// - opening in a new window is removed: new windows are the page's own pop-ups, which the
//   context menu cannot request as the page would;
// - the inspector only outside release builds; unknown items never.
ContextVerdict decide_context_item(ContextItem item, std::string_view target,
                                   const url::Origin& platform_origin, bool release_build);

}  // namespace orva::desktop
