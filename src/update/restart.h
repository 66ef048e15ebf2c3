// Locating the installed bundle from the running executable, and restarting into a new bundle.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"

namespace orva::update {

// The executable inside a bundle: bin/orva-agenda.
inline constexpr const char* BUNDLE_EXECUTABLE = "bin/orva-agenda";

// The running program's path (/proc/self/exe, links resolved).
[[nodiscard]] base::Result<std::filesystem::path, std::string> current_executable();

// The bundle holding `executable`: the parent of the "bin" directory the executable lies in.
// Anything else, and a shared system prefix such as /usr or /usr/local (replacing it would
// replace every program installed there), is "Failed to determine updater package extract
// path.".
[[nodiscard]] base::Result<std::filesystem::path, std::string> bundle_from_executable(
    const std::filesystem::path& executable);

struct RestartHooks {
    // Replaces the process image with `path` run with `argv`; returns an errno value only when
    // that failed. Default: execv(2), which also releases everything the old process held
    // (its single-instance name on the session bus included) before the new one starts.
    std::function<int(const std::string& path, const std::vector<std::string>& argv)> exec;
};

// The application's one way to restart: runs the bundle's bin/orva-agenda with `arguments`
// (argv[1] onwards of the current process) in place of the current process. The toolkit layer
// calls it after an update, once its event loop has ended and its worker threads are stopped.
// With the default hook it returns only when that is impossible, with the error text, and the
// caller carries on with the running version.
[[nodiscard]] base::Result<void, std::string> restart_application(
    const std::filesystem::path& bundle, const std::vector<std::string>& arguments,
    const RestartHooks& hooks = {});

}  // namespace orva::update
