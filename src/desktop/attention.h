// What a platform page's title changes: the shared attention state, the launcher badge, the
// attention request and notification when the window is not in front, then the window title.
#pragma once

#include <string_view>

#include "desktop/desktop.h"

namespace orva::desktop {

// The title of the page in window `label` became `title`. The attention state takes the unread
// count and call flag read from it; the badge follows the count; when the window is known not to
// have the focus, a call that has just started or a rising count asks for attention and posts
// its notification (core::react_to_title), paced per window and kind
// (core::NotificationPacing). Then the window title follows the page title. Every
// failure of the shell is ignored.
void handle_title_change(Desktop& desktop, std::string_view label, std::string_view title);

// The user clicked a notification posted for window `label`: that window comes forward (shown,
// unminimized, focused); when it has gone, the platform window or else the launcher does.
void handle_notification_activated(Desktop& desktop, std::string_view label);

}  // namespace orva::desktop
