// The privileged side of an installation: `orva-agenda-cli apply-update`, which the update
// client runs through the elevation command (pkexec) when the installed bundle is not the user's
// to change. The helper trusts nothing the user's process prepared but the bytes it reads once:
// it verifies them with the public key compiled into it, unpacks them into a directory of its
// own beside the bundle and swaps that in, following no link.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/result.h"
#include "update/install.h"
#include "update/unpack.h"

namespace orva::update {

// The helper: a subcommand of the bundle's own command-line program.
inline constexpr const char* HELPER_EXECUTABLE = "bin/orva-agenda-cli";
inline constexpr const char* APPLY_UPDATE_COMMAND = "apply-update";
// Largest signature file the helper reads.
inline constexpr std::size_t MAX_SIGNATURE_BYTES = std::size_t{16} * 1024;

// What the helper is given on its command line.
struct ApplyRequest {
    std::filesystem::path archive;
    std::filesystem::path signature;  // holds the Base64 signature text
    std::string version;              // the version the update service announced
    bool operator==(const ApplyRequest&) const = default;
};

// What the helper knows by itself.
struct ApplySettings {
    std::filesystem::path bundle;   // the bundle holding the running helper
    std::string pubkey;             // Base64 of the minisign public-key file
    std::string installed_version;  // the helper's own version
    std::string os = "linux";       // what the signature's platform and arch fields must name
    std::string arch;
    UnpackLimits limits;
    std::size_t max_archive_bytes = MAX_ARCHIVE_BYTES;
    // Each takes two directory descriptors and names and returns 0 or an errno value. Defaults:
    // renameat2 with RENAME_EXCHANGE, and renameat.
    std::function<int(int, const char*, int, const char*)> exchange;
    std::function<int(int, const char*, int, const char*)> rename;
    // The check of the unpacked bundle before the swap. Default: check_staged_program.
    std::function<base::Result<void, std::string>(const std::filesystem::path& staged,
                                                  std::string_view version)>
        check_program;
};

// "--archive FILE --signature FILE --version V".
std::vector<std::string> apply_arguments(const ApplyRequest& request);

// The reverse of apply_arguments: the three options, each once, in any order. Error: the usage
// line.
[[nodiscard]] base::Result<ApplyRequest, std::string> parse_apply_arguments(
    const std::vector<std::string>& args);

// Installs `archive` in place of settings.bundle. In order: verification with settings.pubkey
// (the minisign errors, the signed version, platform and arch always required; "No update public
// key ..." without a key), a version strictly newer than the installed one ("The update to version
// ... is not newer ..."), folders from the bundle's parent up to the root that only their owner
// (root or the helper's user) may change ("The folder `...` may be changed by other users ..."),
// unpacking into a fresh mode-0700 directory beside the bundle, bin/orva-agenda present and
// executable (the no-executable sentence), the program able to run here as the announced version
// (settings.check_program), then the exchange, or two renames with restoration
// ("failed to install the update and to restore the previous app, which was left at PATH" when
// even that fails).
[[nodiscard]] base::Result<void, std::string> apply_update(const SignedArchive& archive,
                                                           const ApplySettings& settings);

// The whole subcommand: parses `args`, reads both files once and applies. Writes the usage or
// the error as one line on `err`. Returns 0, 1 for a failure, 2 for a usage error (never the
// statuses 126 and 127, which pkexec gives when the user cancels or is refused).
int run_apply_update(const std::vector<std::string>& args, const ApplySettings& settings,
                     std::ostream& err);

}  // namespace orva::update
