// The text side of registering an installed bundle with the desktop: the desktop entry that
// launches the bundle's program and the default-handler line of a mimeapps.list file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orva::core {

// The MIME type under which desktops look up the handler of orva-agenda:// links.
inline constexpr std::string_view URL_SCHEME_MIME_TYPE = "x-scheme-handler/orva-agenda";
// The group of mimeapps.list that names default applications.
inline constexpr std::string_view DEFAULT_APPLICATIONS_GROUP = "[Default Applications]";

// `argument` as one argument of an Exec= value: unchanged when it holds none of the characters
// the desktop-entry format reserves, else in double quotes with ", `, $ and \ escaped; then the
// string-level escaping of the value (\ doubled) and "%" doubled (field codes). Nothing when the
// argument is not valid UTF-8 or holds a control character, which an entry cannot carry.
std::optional<std::string> quote_exec_argument(std::string_view argument);

// The bundle's desktop entry `entry` (the installed template) made to launch `program` by its
// absolute path: the Exec= line of the [Desktop Entry] group becomes `program` quoted followed
// by `arguments` (written as they stand: the caller's own, field codes included), and TryExec=
// names `program`, so the entry disappears from menus once the bundle is gone. Other lines are
// kept as they stand. Errors (French): the template has no [Desktop Entry] group, or `program`
// cannot be written into an entry.
base::Result<std::string, std::string> desktop_entry_for_program(std::string_view entry,
                                                                 std::string_view program,
                                                                 std::string_view arguments = "%u");

// A mimeapps.list text after making `desktop_id` the default application of `mime_type`, and
// the value that key had before (none when it was absent). The key is set in place in the
// [Default Applications] group, appended to that group, or the group is added at the end.
struct DefaultHandlerEdit {
    std::string text;
    std::optional<std::string> previous;
    bool operator==(const DefaultHandlerEdit&) const = default;
};
DefaultHandlerEdit set_default_handler(std::string_view mimeapps, std::string_view mime_type,
                                       std::string_view desktop_id);

// Undoes set_default_handler: when the [Default Applications] key of `mime_type` still names
// `desktop_id`, it gets `previous` back, or is removed (and with it the group, when the group is
// left empty). A key that names something else now (the user chose another application) is
// left alone.
std::string restore_default_handler(std::string_view mimeapps, std::string_view mime_type,
                                    std::string_view desktop_id,
                                    const std::optional<std::string>& previous);

}  // namespace orva::core
