// Living in the background all day: the start at login (an XDG autostart entry), the start
// without a window, and what closing the platform window does while the application stays.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "core/settings.h"

namespace orva::core {

// The argument the autostart entry starts the program with: no window, the platform page loaded
// hidden once its server answers.
inline constexpr std::string_view BACKGROUND_ARGUMENT = "--background";

// The menu item that turns the start at login on and off, and the status icon's item that
// brings the application forward.
inline constexpr std::string_view LOGIN_START_ITEM = "login-start";
inline constexpr std::string_view LOGIN_START_LABEL = "Lancer à l'ouverture de session";
inline constexpr std::string_view OPEN_ITEM = "open";
inline constexpr std::string_view OPEN_LABEL = "Ouvrir ORVA Agenda";

// The notification posted the first time closing the platform window leaves the application
// running.
inline constexpr std::string_view BACKGROUND_NOTICE =
    "ORVA Agenda reste actif en arrière-plan. Quittez-le depuis le menu ou l'icône d'état.";
// The file, in the configuration folder, whose presence says that notice was posted once.
inline constexpr std::string_view BACKGROUND_NOTICE_MARK = "background-notice-shown";

inline constexpr std::string_view MSG_LOGIN_START_ON_FAILED =
    "Le lancement à l'ouverture de session n'a pas pu être activé : ";
inline constexpr std::string_view MSG_LOGIN_START_OFF_FAILED =
    "Le lancement à l'ouverture de session n'a pas pu être désactivé : ";

// The autostart entry of this application: $XDG_CONFIG_HOME/autostart (or ~/.config/autostart)
// holding "org.orva.agenda.desktop.desktop". Nothing when neither folder can be named.
std::optional<std::filesystem::path> autostart_file(const EnvReader& env = read_process_env);

// The text of the autostart entry that starts `program` (an absolute path) with
// BACKGROUND_ARGUMENT; an error (French) when the path cannot be written into an entry.
base::Result<std::string, std::string> autostart_entry(std::string_view program);

// Whether the start at login is on: the autostart entry is there (a regular file, or a link to
// one).
bool login_start_on(const std::filesystem::path& entry);

// Turns the start at login on (writes `text` as the entry, replacing it whole, the folder made
// when missing) or off (`text` empty: removes the entry; an entry already gone is fine). Errors
// carry the system's reason, in French when it is this function's own.
base::Result<void, std::string> set_login_start(const std::filesystem::path& entry,
                                                std::optional<std::string_view> text);

// True when the mark file `mark` was not there and has now been made (permission bits 0666 less
// the file-creation mask, never through a link); false when it was there, or cannot be made.
bool take_first_mark(const std::filesystem::path& mark);

enum class PlatformCloseAction {
    Close,  // as always: the window goes and the launcher comes back
    Hide,   // the window is hidden and its page goes on running
};

// What closing the platform window (after its page agreed) does. It is only hidden when the
// user asked the application to live in the background (start at login on) and a status icon
// shows, through which the window can be found again; never while the application quits.
PlatformCloseAction platform_close_action(bool login_start, bool status_icon, bool quitting);

// The status icon's line for an unread count ("3 non lu(s)"); nothing at zero.
std::optional<std::string> unread_label(uint64_t unread);

}  // namespace orva::core
