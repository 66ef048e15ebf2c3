/*
 * Puts a verified archive in place of the installed bundle. When the user may change the bundle,
 * install_archive unpacks the archive into a fresh directory on the bundle's device, checks the
 * unpacked program and swaps it in, by an atomic exchange or else two renames. The previous tree
 * ends up in a scratch directory that its destructor removes. Permission errors lead to
 * replace_with_privileges, which hands the archive to the helper through the elevation command and
 * reports the last line of its standard error. rescue moves a previous bundle stranded by a failed
 * swap to a free name.
 */
#include "update/install.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "update/apply.h"
#include "update/files.h"
#include "update/messages.h"
#include "update/program_check.h"

extern char** environ;

namespace orva::update {
namespace {

namespace fs = std::filesystem;
using base::unexpected;

constexpr std::string_view BACKUP_PREFIX = "orva-agenda-update-backup-";
constexpr std::string_view EXTRACT_PREFIX = "orva-agenda-update-new-";
constexpr std::string_view HANDOFF_PREFIX = "orva-agenda-update-signed-";
constexpr const char* BACKUP_NAME = "current_app";
constexpr const char* HANDOFF_ARCHIVE = "update.tar.gz";
constexpr const char* HANDOFF_SIGNATURE = "update.minisig";
constexpr const char* PREVIOUS_VERSION_SUFFIX = " (previous version)";
// The helper's exit status when it has written its reason on standard error.
constexpr int HELPER_REPORTED_FAILURE = 1;
// This caps the collected standard error; run_command keeps reading past the cap, so a helper that
// writes more never blocks on a full pipe.
constexpr std::size_t MAX_HELPER_OUTPUT = 4096;

bool is_permission_error(int error) {
    return error == EACCES || error == EPERM;
}

std::string system_error(std::string_view step, const fs::path& path, int error) {
    return system_failure(step, path.string(), system_text(error));
}

// Swaps both paths in one step, so the bundle path names the old or the new tree at every moment;
// both paths must exist.
int default_exchange(const fs::path& a, const fs::path& b) {
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

int default_rename(const fs::path& from, const fs::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Moving the bundle out of its parent needs write access to both.
bool default_may_replace(const fs::path& bundle) {
    return ::faccessat(AT_FDCWD, bundle.parent_path().c_str(), W_OK | X_OK, AT_EACCESS) == 0 &&
           ::faccessat(AT_FDCWD, bundle.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// stat follows links, so the device is that of the directory's target; an empty or unreadable
// directory gives no location, which choose_working_directory then skips.
std::optional<WorkingLocation> location_of(const fs::path& directory) {
    struct stat info {};
    if (directory.empty() || ::stat(directory.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return WorkingLocation{directory, info.st_dev};
}

struct CommandResult {
    int status = -1;  // the exit status, or -1 when the program did not start or was killed
    std::string error_output;
};

// Runs argv without a shell, standard input and output on /dev/null, and collects the start of
// its standard error.
CommandResult run_command(const std::vector<std::string>& args) {
    CommandResult result;
    int pipe_fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child; the dup2 action gives the child a standard
    // error without that flag.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        return result;
    }
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
    pid_t pid = 0;
    int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (spawned != 0) {
        ::close(pipe_fds[0]);
        return result;
    }
    char buffer[1024];
    // The pipe is drained before waitpid, because waiting first could deadlock on a child blocked
    // writing to a full pipe.
    while (true) {
        ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        std::size_t room = MAX_HELPER_OUTPUT - result.error_output.size();
        result.error_output.append(buffer, std::min(room, static_cast<std::size_t>(got)));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return result;
        }
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The last non-empty line of `text`.
std::string last_line(std::string_view text) {
    // Trailing CR and LF go first: "unpacking\nbad signature\r\n" gives "bad signature".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    std::size_t start = text.rfind('\n');
    return std::string(start == std::string_view::npos ? text : text.substr(start + 1));
}

// Hands the archive, its signature and the announced version to the helper of the installed
// bundle, run through the elevation command. The helper reads them once and checks them itself.
base::Result<void, std::string> replace_with_privileges(const SignedArchive& archive,
                                                        const fs::path& bundle,
                                                        const fs::path& temp,
                                                        const InstallHooks& hooks) {
    // The handoff directory lives in the temporary directory, not the working one. It is removed
    // when this function returns, after the helper has exited, because run_command waits for it.
    auto handoff = ScratchDir::create(temp, HANDOFF_PREFIX);
    if (!handoff) {
        return unexpected(handoff.error());
    }
    ApplyRequest request{handoff->path() / HANDOFF_ARCHIVE, handoff->path() / HANDOFF_SIGNATURE,
                         std::string(archive.version)};
    if (auto written = write_new_file(request.archive, archive.data); !written) {
        return unexpected(written.error());
    }
    if (auto written = write_new_file(request.signature, archive.signature); !written) {
        return unexpected(written.error());
    }
    std::vector<std::string> command = hooks.elevation;
    command.emplace_back(
        (hooks.helper.empty() ? bundle / HELPER_EXECUTABLE : hooks.helper).string());
    command.emplace_back(APPLY_UPDATE_COMMAND);
    for (std::string& argument : apply_arguments(request)) {
        command.push_back(std::move(argument));
    }
    CommandResult result = run_command(command);
    if (result.status == 0) {
        return {};
    }
    std::string reason = last_line(result.error_output);
    // Only exit status 1 with some text on standard error yields the helper's reason; any other
    // status, a signal or a failed start (-1) gets the plain message.
    if (result.status == HELPER_REPORTED_FAILURE && !reason.empty()) {
        return unexpected(move_failed_because(reason));
    }
    return unexpected(std::string(MSG_MOVE_FAILED));
}

struct Replacement {
    fs::path bundle;
    fs::path extract;
    fs::path backup;
};

// The outcome of the unprivileged attempts: done, permission denied, or another error.
struct Attempt {
    int error = 0;
    std::string message;
};

// This is not atomic, since nothing is at the bundle path between the two renames. When the second
// rename fails, the backup is moved back unchecked, and install_archive looks at what exists
// afterwards.
Attempt replace_by_renaming(const Replacement& r, const InstallHooks& hooks) {
    if (int error = hooks.rename(r.bundle, r.backup); error != 0) {
        return {error, system_error(STEP_MOVE_INSTALLED, r.backup, error)};
    }
    if (int error = hooks.rename(r.extract, r.bundle); error != 0) {
        (void)hooks.rename(r.backup, r.bundle);
        return {error, system_error(STEP_MOVE_NEW, r.bundle, error)};
    }
    return {};
}

// Moves a stranded previous bundle to a free name beside the bundle or in the home directory.
std::string rescue(const Replacement& r, const InstallHooks& hooks, const fs::path& home,
                   ScratchDir& backup_dir) {
    // Tries the bundle's parent, then home (skipped when empty), only where nothing has the
    // previous-version name; e.g. /opt/app.d goes to /opt/app (previous version).d.
    std::string name = previous_version_name(r.bundle);
    for (const fs::path& directory : {r.bundle.parent_path(), home}) {
        if (directory.empty()) {
            continue;
        }
        fs::path candidate = directory / name;
        if (!exists_no_follow(candidate) && hooks.rename(r.backup, candidate) == 0) {
            return restore_failed(candidate.string());
        }
    }
    // Neither move worked, so keep() stops the destructor from deleting the only copy of the
    // previous bundle.
    backup_dir.keep();
    return restore_failed(r.backup.string());
}

fs::path environment_path(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace

base::Result<fs::path, std::string> choose_working_directory(
    dev_t bundle_device, const std::optional<WorkingLocation>& temp,
    const std::optional<WorkingLocation>& parent) {
    // Renames and the exchange work only within one file system, hence the device test; temp is
    // tried before the bundle's parent.
    if (temp && temp->device == bundle_device) {
        return temp->directory;
    }
    if (parent && parent->device == bundle_device) {
        return parent->directory;
    }
    return unexpected(std::string(MSG_NOT_SAME_MOUNT));
}

std::string previous_version_name(const fs::path& bundle) {
    fs::path name = bundle.filename();
    std::string extension = name.extension().string();
    return name.stem().string() + PREVIOUS_VERSION_SUFFIX + extension;
}

base::Result<void, std::string> check_bundle_executable(const fs::path& bundle) {
    struct stat info {};
    fs::path executable = bundle / "bin" / "orva-agenda";
    // AT_SYMLINK_NOFOLLOW makes a link at bin/orva-agenda fail the regular-file test; only the
    // owner's execute bit is required.
    if (::fstatat(AT_FDCWD, executable.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode) || (info.st_mode & S_IXUSR) == 0) {
        return unexpected(std::string(MSG_NO_EXECUTABLE));
    }
    return {};
}

base::Result<void, std::string> install_archive(const SignedArchive& archive,
                                                const fs::path& bundle_path,
                                                const InstallHooks& given_hooks,
                                                const UnpackLimits& limits) {
    InstallHooks hooks = given_hooks;
    if (!hooks.exchange) {
        hooks.exchange = default_exchange;
    }
    if (!hooks.rename) {
        hooks.rename = default_rename;
    }
    if (!hooks.may_replace) {
        hooks.may_replace = default_may_replace;
    }
    fs::path temp = hooks.temp_dir.empty() ? environment_path("TMPDIR", "/tmp") : hooks.temp_dir;
    fs::path home = hooks.home_dir.empty() ? environment_path("HOME", "") : hooks.home_dir;

    // The bundle itself is resolved, so a link to it stays a link and its target is replaced.
    struct stat info {};
    // stat follows the link, so st_dev belongs to the same target that canonical resolves below.
    if (::stat(bundle_path.c_str(), &info) != 0) {
        return unexpected(system_error(STEP_READ_METADATA, bundle_path, errno));
    }
    std::error_code error;
    fs::path bundle = fs::canonical(bundle_path, error);
    if (error) {
        return unexpected(system_error(STEP_RESOLVE, bundle_path, error.value()));
    }
    // This is checked before anything is unpacked: a bundle the user may not change goes straight
    // to the helper.
    if (!hooks.may_replace(bundle)) {
        return replace_with_privileges(archive, bundle, temp, hooks);
    }
    auto working =
        choose_working_directory(info.st_dev, location_of(temp), location_of(bundle.parent_path()));
    if (!working) {
        return unexpected(working.error());
    }
    auto backup_dir = ScratchDir::create(*working, BACKUP_PREFIX);
    if (!backup_dir) {
        return unexpected(backup_dir.error());
    }
    auto extract_dir = ScratchDir::create(*working, EXTRACT_PREFIX);
    if (!extract_dir) {
        return unexpected(extract_dir.error());
    }
    // The extract directory itself becomes the new bundle root, so bin/orva-agenda must sit at its
    // top after unpacking.
    if (auto unpacked = unpack_archive(archive.data, extract_dir->path(), limits); !unpacked) {
        return unexpected(unpacked.error());
    }
    if (auto complete = check_bundle_executable(extract_dir->path()); !complete) {
        return unexpected(complete.error());
    }
    const auto runs = hooks.check_program
                          ? hooks.check_program(extract_dir->path(), archive.version)
                          : check_staged_program(extract_dir->path(), archive.version);
    if (!runs) {
        return unexpected(runs.error());
    }
    // syncfs puts the unpacked data on disk before the bundle's name points at it.
    flush(extract_dir->path(), true);
    // mkdtemp created the directory 0700; once it is the bundle, 0755 lets other users read and
    // run it.
    if (::chmod(extract_dir->path().c_str(), 0755) != 0) {
        return unexpected(system_error(STEP_SET_PERMISSIONS, extract_dir->path(), errno));
    }
    Replacement r{bundle, extract_dir->path(), backup_dir->path() / BACKUP_NAME};

    Attempt attempt;
    // On success attempt stays {0, ""}. After an exchange the extract path holds the old bundle,
    // which extract_dir's destructor deletes; after the renames the old bundle lies under
    // backup_dir and goes with it.
    if (int exchanged = hooks.exchange(r.extract, r.bundle); exchanged != 0) {
        // A permission error is kept for the helper; any other errno (e.g. EINVAL where the file
        // system has no exchange) falls back to two renames.
        attempt = is_permission_error(exchanged)
                      ? Attempt{exchanged, system_error(STEP_SWAP, r.bundle, exchanged)}
                      : replace_by_renaming(r, hooks);
    }
    // This applies only while the bundle is still in place: a permission error on the first rename
    // leaves the bundle untouched, and a failed second rename is undone when the restore worked.
    if (is_permission_error(attempt.error) && exists_no_follow(r.bundle)) {
        // The tree unpacked here stays where it is: the helper unpacks its own.
        return replace_with_privileges(archive, bundle, temp, hooks);
    }
    if (attempt.error != 0) {
        // The bundle path is empty but the backup survives, meaning the second rename failed and
        // so did moving the backup back.
        if (!exists_no_follow(r.bundle) && exists_no_follow(r.backup)) {
            return unexpected(rescue(r, hooks, home, *backup_dir));
        }
        return unexpected(attempt.message);
    }
    // fsync of the parent records the new directory entry.
    flush(r.bundle.parent_path(), false);
    // Desktop caches notice the new bundle by its modification time.
    ::utimensat(AT_FDCWD, r.bundle.c_str(), nullptr, 0);
    return {};
}

}  // namespace orva::update
