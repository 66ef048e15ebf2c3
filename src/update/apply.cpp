/*
 * Runs the privileged apply-update subcommand: run_apply_update parses the three options, reads
 * the archive and signature files once, and passes them to apply_update. apply_update checks, in
 * order, the key, signature, platform, version and the folders above the bundle, and only then
 * creates a scratch directory beside the bundle. The archive is unpacked into its "new" entry,
 * checked and flushed, and swap_in then puts it in the bundle's place. swap_in works through
 * directory descriptors. Tests can replace the exchange, rename and program-check steps through
 * ApplySettings; otherwise the system calls and check_staged_program are used.
 */
#include "update/apply.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "update/files.h"
#include "update/manifest.h"
#include "update/messages.h"
#include "update/minisign.h"
#include "update/program_check.h"
#include "update/semver.h"

namespace orva::update {
namespace {

namespace fs = std::filesystem;
using base::unexpected;

// The helper's own directory beside the bundle; a leading dot keeps it out of listings.
constexpr std::string_view WORK_PREFIX = ".orva-agenda-update-";
// Entry names inside the scratch directory. "new" holds the unpacked bundle, and after a
// successful exchange it holds the previous one. "old" receives the installed bundle only on the
// two-rename path.
constexpr const char* NEW_NAME = "new";
constexpr const char* OLD_NAME = "old";
// Shared by apply_arguments and parse_apply_arguments, so the two stay each other's reverse.
constexpr const char* ARCHIVE_OPTION = "--archive";
constexpr const char* SIGNATURE_OPTION = "--signature";
constexpr const char* VERSION_OPTION = "--version";
constexpr std::string_view USAGE =
    "Usage: orva-agenda-cli apply-update --archive FILE --signature FILE --version VERSION";
// 0 is returned directly on success. 1 covers every failure after the options parsed, and 2 covers
// only bad options.
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// Owns one directory descriptor and closes it once, which is why copying is deleted. A failed open
// leaves -1, which callers must test through get().
class DirFd {
  public:
    // O_DIRECTORY rejects a non-directory and O_NOFOLLOW rejects a symlink as the final component.
    // O_CLOEXEC keeps the descriptor out of programs this process starts.
    explicit DirFd(const fs::path& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {}
    DirFd(const DirFd&) = delete;
    DirFd& operator=(const DirFd&) = delete;
    ~DirFd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

// renameat2 with RENAME_EXCHANGE swaps both names in one step and needs both to exist. It returns
// 0 or errno, the convention the ApplySettings hooks share.
int default_exchange(int from_dir, const char* from, int to_dir, const char* to) {
    return ::renameat2(from_dir, from, to_dir, to, RENAME_EXCHANGE) == 0 ? 0 : errno;
}

int default_rename(int from_dir, const char* from, int to_dir, const char* to) {
    return ::renameat(from_dir, from, to_dir, to) == 0 ? 0 : errno;
}

// Every folder from `folder` up to the root must be a directory (not a link) owned by root or
// by this process's user, that nobody else may write to unless its sticky bit keeps them from
// moving other people's entries. Nobody else can then swap a path under the helper's feet.
base::Result<void, std::string> check_folders(const fs::path& folder) {
    // The effective uid is used, so when elevated, only folders owned by root or that effective
    // user pass.
    const uid_t self = ::geteuid();
    // Walks upward until parent_path returns the same path, e.g. /opt/app, then /opt, then /. A
    // relative folder ends at the empty path, where lstat fails and an error is returned.
    for (fs::path current = folder;; current = current.parent_path()) {
        struct stat info {};
        // lstat does not follow links, so a symlinked folder shows as a link and fails the S_ISDIR
        // test below.
        if (::lstat(current.c_str(), &info) != 0) {
            return unexpected(
                system_failure(STEP_READ_METADATA, current.string(), system_text(errno)));
        }
        bool trusted_owner = info.st_uid == 0 || info.st_uid == self;
        // A group or world write bit is accepted only with the sticky bit. For example, /tmp with
        // mode 1777 passes, while a 0775 folder fails.
        bool others_may_write =
            (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0;
        if (!S_ISDIR(info.st_mode) || !trusted_owner || others_may_write) {
            return unexpected(unsafe_folder(current.string()));
        }
        if (current == current.parent_path()) {
            return {};
        }
    }
}

base::Result<void, std::string> check_versions(std::string_view announced,
                                               const std::string& installed) {
    // A leading v is stripped from the announced version only, e.g. "v1.4.0" becomes 1.4.0. The
    // installed version is parsed as it stands.
    auto offered = parse_semver(strip_leading_v(announced));
    if (!offered) {
        return unexpected(offered.error());
    }
    auto current = parse_semver(installed);
    if (!current) {
        return unexpected(current.error());
    }
    // Passes false where the client passes settings.allow_downgrades, so no user setting can let
    // the helper install an older version.
    if (!should_offer(*offered, *current, false)) {
        return unexpected(not_newer(offered->to_string(), installed));
    }
    return {};
}

// Swaps work/new with the bundle, or renames the bundle to work/old and work/new to the bundle,
// putting the bundle back when the second rename fails.
base::Result<void, std::string> swap_in(const fs::path& parent, const std::string& name,
                                        ScratchDir& work, const ApplySettings& settings) {
    // Both descriptors are opened before any rename, so every later rename is relative to these
    // directories.
    DirFd parent_fd(parent);
    DirFd work_fd(work.path());
    if (parent_fd.get() < 0 || work_fd.get() < 0) {
        return unexpected(system_failure(STEP_OPEN, parent.string(), system_text(errno)));
    }
    // Empty hooks fall back to the system calls.
    auto exchange = settings.exchange ? settings.exchange : default_exchange;
    auto rename_at = settings.rename ? settings.rename : default_rename;
    fs::path bundle = parent / name;
    // On success, the previous bundle now sits at work/new inside the scratch directory.
    int exchanged = exchange(work_fd.get(), NEW_NAME, parent_fd.get(), name.c_str());
    if (exchanged == 0) {
        return {};
    }
    // Permission errors are reported at once. Any other exchange error, such as a file system
    // without exchange support, takes the two-rename path below.
    if (exchanged == EACCES || exchanged == EPERM) {
        return unexpected(system_failure(STEP_SWAP, bundle.string(), system_text(exchanged)));
    }
    // If this rename fails, nothing has moved yet, so the bundle is still in place.
    if (int error = rename_at(parent_fd.get(), name.c_str(), work_fd.get(), OLD_NAME); error != 0) {
        return unexpected(system_failure(STEP_MOVE_INSTALLED, (work.path() / OLD_NAME).string(),
                                         system_text(error)));
    }
    // Between these two renames the bundle name is absent. If the new bundle cannot move in, the
    // old one is renamed back.
    if (int error = rename_at(work_fd.get(), NEW_NAME, parent_fd.get(), name.c_str()); error != 0) {
        if (rename_at(work_fd.get(), OLD_NAME, parent_fd.get(), name.c_str()) != 0) {
            std::string left_at = (work.path() / OLD_NAME).string();
            // The previous app now exists only inside the scratch directory at left_at, so keep()
            // is called before reporting that path.
            work.keep();
            return unexpected(restore_failed(left_at));
        }
        return unexpected(system_failure(STEP_MOVE_NEW, bundle.string(), system_text(error)));
    }
    return {};
}

// Strips only trailing CR and LF, e.g. "abc\r\n" becomes "abc". Interior line breaks stay and will
// fail Base64 decoding.
std::string trim_line_ends(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

std::vector<std::string> apply_arguments(const ApplyRequest& request) {
    return {ARCHIVE_OPTION, request.archive.string(), SIGNATURE_OPTION, request.signature.string(),
            VERSION_OPTION, request.version};
}

base::Result<ApplyRequest, std::string> parse_apply_arguments(
    const std::vector<std::string>& args) {
    std::optional<std::string> archive, signature, version;
    // Reads option/value pairs in any order. For example,
    // {"--version","1.2.0","--archive","a.tar"} fills two slots, then fails at the final check
    // because --signature is missing. Empty args skip the loop and fail the same way.
    for (std::size_t i = 0; i < args.size(); i += 2) {
        std::optional<std::string>* slot = args[i] == ARCHIVE_OPTION     ? &archive
                                           : args[i] == SIGNATURE_OPTION ? &signature
                                           : args[i] == VERSION_OPTION   ? &version
                                                                         : nullptr;
        // Rejects an unknown option, a repeated option, or an option with no value after it.
        if (slot == nullptr || slot->has_value() || i + 1 >= args.size()) {
            return unexpected(std::string(USAGE));
        }
        *slot = args[i + 1];
    }
    if (!archive || !signature || !version) {
        return unexpected(std::string(USAGE));
    }
    return ApplyRequest{*archive, *signature, *version};
}

base::Result<void, std::string> apply_update(const SignedArchive& archive,
                                             const ApplySettings& settings) {
    // Checked first, so nothing is read or created without a key.
    if (settings.pubkey.empty()) {
        return unexpected(std::string(MSG_NO_PUBLIC_KEY));
    }
    // The signed version is always required here: the announced version comes from the user's
    // process, and only the signature ties it to the archive.
    if (auto verified = verify_update_signature(archive.data, archive.signature, settings.pubkey,
                                                archive.version, true);
        !verified) {
        return unexpected(verified.error());
    } else if (auto platform = check_signed_platform(*verified, settings.os, settings.arch, true);
               !platform) {
        return unexpected(platform.error());
    }
    // archive.version has already been required to match the signed version, so the version
    // compared here is one the signature vouches for.
    if (auto newer = check_versions(archive.version, settings.installed_version); !newer) {
        return unexpected(newer.error());
    }
    // For example, bundle /opt/orva-agenda gives parent /opt and name orva-agenda.
    const fs::path parent = settings.bundle.parent_path();
    const std::string name = settings.bundle.filename().string();
    if (auto safe = check_folders(parent); !safe) {
        return unexpected(safe.error());
    }
    // The scratch directory sits in the bundle's own parent, so the later renames stay on one file
    // system, where renameat cannot fail with EXDEV.
    auto work = ScratchDir::create(parent, WORK_PREFIX);
    if (!work) {
        return unexpected(work.error());
    }
    const fs::path fresh = work->path() / NEW_NAME;
    // Created as 0700, then chmod sets exactly 0755 regardless of umask, because this directory
    // becomes the bundle that all users run. Short-circuiting means errno comes from whichever
    // call failed.
    if (::mkdir(fresh.c_str(), 0700) != 0 || ::chmod(fresh.c_str(), 0755) != 0) {
        return unexpected(system_failure(STEP_CREATE_TEMP, fresh.string(), system_text(errno)));
    }
    if (auto unpacked = unpack_archive(archive.data, fresh, settings.limits); !unpacked) {
        return unexpected(unpacked.error());
    }
    if (auto complete = check_bundle_executable(fresh); !complete) {
        return unexpected(complete.error());
    }
    const auto runs = settings.check_program ? settings.check_program(fresh, archive.version)
                                             : check_staged_program(fresh, archive.version);
    if (!runs) {
        return unexpected(runs.error());
    }
    // The staged tree is flushed before the swap and the parent only after it.
    flush(fresh, true);
    if (auto swapped = swap_in(parent, name, *work, settings); !swapped) {
        return unexpected(swapped.error());
    }
    flush(parent, false);
    // Desktop caches notice the new bundle by its modification time.
    ::utimensat(AT_FDCWD, settings.bundle.c_str(), nullptr, 0);
    return {};
}

int run_apply_update(const std::vector<std::string>& args, const ApplySettings& settings,
                     std::ostream& err) {
    auto request = parse_apply_arguments(args);
    if (!request) {
        err << request.error() << "\n";
        return EXIT_USAGE;
    }
    // The archive is capped by settings.max_archive_bytes and the signature by
    // MAX_SIGNATURE_BYTES. Each failure prints one line and exits with 1.
    auto data = read_regular_file(request->archive, settings.max_archive_bytes, SUBJECT_ARCHIVE);
    if (!data) {
        err << data.error() << "\n";
        return EXIT_FAILED;
    }
    auto signature = read_regular_file(request->signature, MAX_SIGNATURE_BYTES, SUBJECT_SIGNATURE);
    if (!signature) {
        err << signature.error() << "\n";
        return EXIT_FAILED;
    }
    std::string signature_text = trim_line_ends(std::move(*signature));
    // The version passed is the command-line one, which verification then requires to match the
    // signed version.
    auto applied = apply_update({*data, signature_text, request->version}, settings);
    if (!applied) {
        err << applied.error() << "\n";
        return EXIT_FAILED;
    }
    return 0;
}

}  // namespace orva::update
