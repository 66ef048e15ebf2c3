// Replacement of the installed bundle by a verified archive, on the user's side: working location
// on the bundle's device, fresh temporary directories, checked unpacking, atomic exchange, rename
// fallback and rescue of the previous bundle. A bundle the user may not change is handed to the
// privileged helper (update/apply.h), which verifies and unpacks the archive again by itself.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "update/unpack.h"

namespace orva::update {

// Largest archive downloaded, or read by the privileged helper.
inline constexpr std::size_t MAX_ARCHIVE_BYTES = std::size_t{256} * 1024 * 1024;

// An archive with what proves it. The user side has verified it before installing; the
// privileged helper receives all three and checks them again.
struct SignedArchive {
    std::string_view data;
    std::string_view signature;  // Base64 of the minisign signature file
    std::string_view version;    // the version the update service announced
};

// File-system steps the installation performs, replaceable so tests can provoke each failure.
struct InstallHooks {
    std::filesystem::path temp_dir;  // empty: $TMPDIR, else /tmp
    std::filesystem::path home_dir;  // empty: $HOME
    // Whether the user may replace `bundle` by renaming (default: write access to the bundle and
    // to its parent). When not, the installation goes straight to the privileged helper.
    std::function<bool(const std::filesystem::path& bundle)> may_replace;
    // Each returns 0 or an errno value. Defaults: renameat2(RENAME_EXCHANGE) and rename(2).
    std::function<int(const std::filesystem::path&, const std::filesystem::path&)> exchange;
    std::function<int(const std::filesystem::path&, const std::filesystem::path&)> rename;
    // Program and arguments put before the helper's command line for the privileged replacement;
    // empty runs the helper with the caller's own rights.
    std::vector<std::string> elevation{"pkexec"};
    // The privileged helper; empty: the installed bundle's own bin/orva-agenda-cli.
    std::filesystem::path helper;
    // The check of the unpacked bundle before the swap, given the announced version. Default:
    // check_staged_program (update/program_check.h).
    std::function<base::Result<void, std::string>(const std::filesystem::path& staged,
                                                  std::string_view version)>
        check_program;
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

// "NAME (previous version)" beside NAME's extension, if any: "app.d" gives
// "app (previous version).d".
std::string previous_version_name(const std::filesystem::path& bundle);

// Checks that the unpacked tree `bundle` holds a regular, executable bin/orva-agenda. Error: the
// no-executable sentence.
[[nodiscard]] base::Result<void, std::string> check_bundle_executable(
    const std::filesystem::path& bundle);

// Unpacks `archive` (already verified), checks that the unpacked program runs here and is the
// announced version (hooks.check_program), and puts it in place of `bundle`. When the user may not
// replace the bundle, writes the archive and its signature to a private temporary directory
// and runs the elevation command with the helper instead; the tree unpacked by the user is never
// moved into place then. On failure the installed bundle is where it was, or, when it could not
// be put back, the error names where it was left: "failed to install the update and to restore
// the previous app, which was left at PATH". A cancelled or refused elevation reads "Failed to
// move the new app into place"; a failure the helper reports is added after a colon.
[[nodiscard]] base::Result<void, std::string> install_archive(const SignedArchive& archive,
                                                              const std::filesystem::path& bundle,
                                                              const InstallHooks& hooks = {},
                                                              const UnpackLimits& limits = {});

}  // namespace orva::update
