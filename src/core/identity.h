// Who this program is: the application id, the window title, the operating system as pages see it
// and, through the generated version header, the version.
#pragma once

#include <string_view>

#include "core/version.h"

namespace orva::core {

// The application id: single-instance name, configuration, data and cache folder name, desktop
// entry name (with ".desktop") and notification attribution.
inline constexpr std::string_view APP_ID = "org.orva.agenda.desktop";
inline constexpr std::string_view APP_TITLE = "ORVA Agenda";
// The operating system as the launcher page and as platform pages see it.
inline constexpr std::string_view LAUNCHER_OS = "Linux";
inline constexpr std::string_view PAGE_OS = "linux";

}  // namespace orva::core
