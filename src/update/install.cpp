#include "update/install.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "update/messages.h"
#include "update/replace_script.h"

extern char** environ;

namespace orva::update {
namespace {

namespace fs = std::filesystem;
using base::unexpected;

constexpr const char* BACKUP_PREFIX = "orva-agenda-update-backup-";
constexpr const char* EXTRACT_PREFIX = "orva-agenda-update-new-";
constexpr const char* BACKUP_NAME = "current_app";
constexpr const char* PREVIOUS_VERSION_SUFFIX = " (previous version)";

bool is_permission_error(int error) {
    return error == EACCES || error == EPERM;
}

std::string system_error(std::string_view what, const fs::path& path, int error) {
    return "failed to " + std::string(what) + " `" + path.string() + "`: " + std::strerror(error);
}

int default_exchange(const fs::path& a, const fs::path& b) {
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

int default_rename(const fs::path& from, const fs::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool exists_no_follow(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::optional<WorkingLocation> location_of(const fs::path& directory) {
    struct stat info {};
    if (directory.empty() || ::stat(directory.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return WorkingLocation{directory, info.st_dev};
}

// A fresh directory removed with its contents when the installation ends, unless kept.
class TempDir {
  public:
    static base::Result<TempDir, std::string> create(const fs::path& parent, const char* prefix) {
        std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            return unexpected(system_error("create the temporary directory", pattern, errno));
        }
        return TempDir(pattern);
    }
    TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    TempDir& operator=(TempDir&&) = delete;
    ~TempDir() {
        if (!path_.empty()) {
            std::error_code ignored;
            fs::remove_all(path_, ignored);
        }
    }
    const fs::path& path() const { return path_; }
    void keep() { path_.clear(); }

  private:
    explicit TempDir(fs::path path) : path_(std::move(path)) {}
    fs::path path_;
};

// Flushes the file system holding `path` (or the directory itself) to disk; failures only cost
// durability, so they are ignored.
void flush(const fs::path& path, bool whole_file_system) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    if (whole_file_system) {
        ::syncfs(fd);
    } else {
        ::fsync(fd);
    }
    ::close(fd);
}

// Runs argv, its output discarded; returns its exit status or -1.
int run_command(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

Attempt replace_by_renaming(const Replacement& r, const InstallHooks& hooks) {
    if (int error = hooks.rename(r.bundle, r.backup); error != 0) {
        return {error, system_error("move the installed app to", r.backup, error)};
    }
    if (int error = hooks.rename(r.extract, r.bundle); error != 0) {
        (void)hooks.rename(r.backup, r.bundle);
        return {error, system_error("move the new app to", r.bundle, error)};
    }
    return {};
}

base::Result<void, std::string> replace_with_privileges(const Replacement& r,
                                                        const InstallHooks& hooks) {
    std::vector<std::string> command = hooks.elevation;
    const std::string& script =
        hooks.replace_script.empty() ? std::string(REPLACE_SCRIPT) : hooks.replace_script;
    command.insert(
        command.end(),
        {"/bin/sh", "-c", privileged_replace_command(script, r.extract, r.bundle, r.backup)});
    if (run_command(command) != 0) {
        return unexpected(std::string(MSG_MOVE_FAILED));
    }
    return {};
}

// Moves a stranded previous bundle to a free name beside the bundle or in the home directory.
std::string rescue(const Replacement& r, const InstallHooks& hooks, const fs::path& home,
                   TempDir& backup_dir) {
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
    backup_dir.keep();
    return restore_failed(r.backup.string());
}

}  // namespace

base::Result<fs::path, std::string> choose_working_directory(
    dev_t bundle_device, const std::optional<WorkingLocation>& temp,
    const std::optional<WorkingLocation>& parent) {
    if (temp && temp->device == bundle_device) {
        return temp->directory;
    }
    if (parent && parent->device == bundle_device) {
        return parent->directory;
    }
    return unexpected(std::string(MSG_NOT_SAME_MOUNT));
}

std::string shell_quote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

std::string privileged_replace_command(std::string_view script, const fs::path& new_bundle,
                                       const fs::path& bundle, const fs::path& backup) {
    return "/bin/sh -c " + shell_quote(script) + " orva-agenda-replace " +
           shell_quote(new_bundle.string()) + " " + shell_quote(bundle.string()) + " " +
           shell_quote(backup.string());
}

std::string previous_version_name(const fs::path& bundle) {
    fs::path name = bundle.filename();
    std::string extension = name.extension().string();
    return name.stem().string() + PREVIOUS_VERSION_SUFFIX + extension;
}

base::Result<void, std::string> install_archive(std::string_view archive,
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
    fs::path temp = hooks.temp_dir;
    if (temp.empty()) {
        const char* env = std::getenv("TMPDIR");
        temp = env && *env ? env : "/tmp";
    }
    fs::path home = hooks.home_dir;
    if (home.empty()) {
        const char* env = std::getenv("HOME");
        home = env && *env ? env : "";
    }

    // The bundle itself is resolved, so a link to it stays a link and its target is replaced.
    struct stat info {};
    if (::stat(bundle_path.c_str(), &info) != 0) {
        return unexpected(system_error("read the metadata of", bundle_path, errno));
    }
    std::error_code error;
    fs::path bundle = fs::canonical(bundle_path, error);
    if (error) {
        return unexpected(system_error("resolve", bundle_path, error.value()));
    }
    auto working =
        choose_working_directory(info.st_dev, location_of(temp), location_of(bundle.parent_path()));
    if (!working) {
        return unexpected(working.error());
    }
    auto backup_dir = TempDir::create(*working, BACKUP_PREFIX);
    if (!backup_dir) {
        return unexpected(backup_dir.error());
    }
    auto extract_dir = TempDir::create(*working, EXTRACT_PREFIX);
    if (!extract_dir) {
        return unexpected(extract_dir.error());
    }
    if (auto unpacked = unpack_archive(archive, extract_dir->path(), limits); !unpacked) {
        return unexpected(unpacked.error());
    }
    flush(extract_dir->path(), true);
    if (::chmod(extract_dir->path().c_str(), 0755) != 0) {
        return unexpected(system_error("set the permissions of", extract_dir->path(), errno));
    }
    Replacement r{bundle, extract_dir->path(), backup_dir->path() / BACKUP_NAME};

    Attempt attempt;
    if (int exchanged = hooks.exchange(r.extract, r.bundle); exchanged != 0) {
        attempt =
            is_permission_error(exchanged)
                ? Attempt{exchanged, system_error("swap in the new app at", r.bundle, exchanged)}
                : replace_by_renaming(r, hooks);
    }
    if (is_permission_error(attempt.error)) {
        auto privileged = replace_with_privileges(r, hooks);
        attempt = privileged ? Attempt{} : Attempt{EACCES, privileged.error()};
    }
    if (attempt.error != 0) {
        if (!exists_no_follow(r.bundle) && exists_no_follow(r.backup)) {
            return unexpected(rescue(r, hooks, home, *backup_dir));
        }
        return unexpected(attempt.message);
    }
    flush(r.bundle.parent_path(), false);
    // Desktop caches notice the new bundle by its modification time.
    ::utimensat(AT_FDCWD, r.bundle.c_str(), nullptr, 0);
    return {};
}

}  // namespace orva::update
