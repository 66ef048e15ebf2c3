// Operating-system services of the desktop: the URL opener, notifications and the launcher
// badge. Every failure is ignored: these are conveniences.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <gtk/gtk.h>

namespace orva::gtk {

inline constexpr const char* URL_OPENER = "xdg-open";

// Starts the desktop's URL opener with `url` as its single argument (no command interpreter,
// found on PATH), without waiting for it.
void launch_url_opener(std::string_view url);

// A notification through org.freedesktop.Notifications on the session bus, from the application
// (its name, icon and desktop entry), with no action, sound or grouping. The server's
// capabilities are asked first: when it reads bodies as markup, or cannot tell, "&", "<" and ">"
// of the title and body are escaped.
void send_notification(std::string_view title, std::string_view body);

// The launcher badge through the com.canonical.Unity.LauncherEntry signal: the count, or none.
void emit_launcher_badge(std::optional<uint64_t> count);

}  // namespace orva::gtk
