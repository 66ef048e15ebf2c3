/*
 * Finds the installed bundle from the running executable's resolved path and restarts the process
 * into a bundle's bin/orva-agenda. bundle_from_executable accepts only a path ending in bin/<name>
 * whose grandparent is not a shared prefix. restart_application builds argv with the executable
 * first and hands it to execv or to a substitute hook.
 */
#include "update/restart.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "update/messages.h"

namespace orva::update {
namespace {

// execv returns only on failure, so reaching the return means errno holds the reason. The pointers
// borrow from `argv`, which must outlive the call.
int default_exec(const std::string& path, const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const auto& arg : argv) {
        pointers.push_back(const_cast<char*>(arg.c_str()));
    }
    pointers.push_back(nullptr);
    ::execv(path.c_str(), pointers.data());
    return errno;
}

// Directories whose bin/ holds programs of many packages.
bool is_shared_prefix(const std::filesystem::path& directory) {
    // The match is exact, with no normalization. When HOME is unset or empty, only the fixed list
    // counts.
    static constexpr const char* SHARED[] = {"/", "/usr", "/usr/local", "/opt", "/snap"};
    for (const char* prefix : SHARED) {
        if (directory == prefix) {
            return true;
        }
    }
    const char* home = std::getenv("HOME");
    return home != nullptr && *home != '\0' &&
           (directory == home || directory == std::filesystem::path(home) / ".local");
}

}  // namespace

base::Result<std::filesystem::path, std::string> current_executable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return base::unexpected(std::string(MSG_NO_BUNDLE));
    }
    return path;
}

base::Result<std::filesystem::path, std::string> bundle_from_executable(
    const std::filesystem::path& executable) {
    // For /home/u/apps/orva/bin/orva-agenda, the directory is …/orva/bin and the bundle is
    // /home/u/apps/orva. For /usr/bin/orva-agenda the bundle would be /usr, which is refused. A
    // relative path is refused too.
    std::filesystem::path directory = executable.lexically_normal().parent_path();
    if (!executable.is_absolute() || directory.filename() != "bin" ||
        is_shared_prefix(directory.parent_path())) {
        return base::unexpected(std::string(MSG_NO_BUNDLE));
    }
    return directory.parent_path();
}

base::Result<void, std::string> restart_application(const std::filesystem::path& bundle,
                                                    const std::vector<std::string>& arguments,
                                                    const RestartHooks& hooks) {
    std::string executable = (bundle / BUNDLE_EXECUTABLE).string();
    std::vector<std::string> argv{executable};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // A zero result counts as success, which only a hook can return.
    int error = hooks.exec ? hooks.exec(executable, argv) : default_exec(executable, argv);
    if (error == 0) {
        return {};
    }
    return base::unexpected(restart_failed(executable, std::strerror(error)));
}

}  // namespace orva::update
