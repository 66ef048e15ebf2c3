// Replacement of the installed bundle by an unpacked archive: working location on the bundle's
// device, fresh temporary directories, checked unpacking, atomic exchange, rename fallback,
// privileged replacement and rescue of the previous bundle.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "update/unpack.h"

namespace orva::update {

// File-system steps the installation performs, replaceable so tests can provoke each failure.
struct InstallHooks {
    std::filesystem::path temp_dir;  // empty: $TMPDIR, else /tmp
    std::filesystem::path home_dir;  // empty: $HOME
    // Each returns 0 or an errno value. Defaults: renameat2(RENAME_EXCHANGE) and rename(2).
    std::function<int(const std::filesystem::path&, const std::filesystem::path&)> exchange;
    std::function<int(const std::filesystem::path&, const std::filesystem::path&)> rename;
    // Program and arguments put before "/bin/sh -c COMMAND" for the privileged replacement;
    // empty runs the command with the caller's own rights.
    std::vector<std::string> elevation{"pkexec"};
    std::string replace_script;  // empty: the script compiled into the program
};

struct WorkingLocation {
    std::filesystem::path directory;
    dev_t device = 0;
};

// The directory for the temporary directories: `temp` when it is on the bundle's device, else
// `parent` when it is, else "temp directory is not on the same mount point as the app".
[[nodiscard]] base::Result<std::filesystem::path, std::string> choose_working_directory(
    dev_t bundle_device, const std::optional<WorkingLocation>& temp,
    const std::optional<WorkingLocation>& parent);

// `text` in single quotes for /bin/sh, each ' written '\''.
std::string shell_quote(std::string_view text);

// The shell command that runs `script` with the new bundle, the installed bundle and the backup
// path as arguments, every part quoted.
std::string privileged_replace_command(std::string_view script,
                                       const std::filesystem::path& new_bundle,
                                       const std::filesystem::path& bundle,
                                       const std::filesystem::path& backup);

// "NAME (previous version)" beside NAME's extension, if any: "app.d" gives
// "app (previous version).d".
std::string previous_version_name(const std::filesystem::path& bundle);

// Unpacks `archive` (already verified) and puts it in place of `bundle`. On failure the installed
// bundle is where it was, or, when it could not be put back, the error names where it was left:
// "failed to install the update and to restore the previous app, which was left at PATH".
// A failed privileged replacement (cancelled or refused elevation) reads "Failed to move the new
// app into place".
[[nodiscard]] base::Result<void, std::string> install_archive(std::string_view archive,
                                                              const std::filesystem::path& bundle,
                                                              const InstallHooks& hooks = {},
                                                              const UnpackLimits& limits = {});

}  // namespace orva::update
