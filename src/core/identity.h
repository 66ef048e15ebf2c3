// Who this program is: the application id, the window title and the operating system as pages see
// it. The version is in the generated core/version.h, which only the sources that report it
// include (it changes with every release).
#pragma once

#include <string_view>

namespace orva::core {

// The application id: single-instance name, configuration, data and cache folder name, desktop
// entry name (with ".desktop") and notification attribution.
inline constexpr std::string_view APP_ID = "org.orva.agenda.desktop";
inline constexpr std::string_view APP_TITLE = "ORVA Agenda";
// The operating system as the launcher page and as platform pages see it.
inline constexpr std::string_view LAUNCHER_OS = "Linux";
inline constexpr std::string_view PAGE_OS = "linux";

}  // namespace orva::core
