// Where the web views keep what sites store: cookies, local storage, IndexedDB, service workers,
// cache storage (the platform's offline copy) and the HTTP cache. Everything lives in the
// application's own data and cache folders, which hold the user's session and are private to
// the user.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "core/settings.h"

namespace orva::core {

// The SQLite cookie file, in the data folder.
inline constexpr std::string_view COOKIE_FILE = "cookies.sqlite";

struct WebsiteDataDirs {
    std::filesystem::path data;   // $XDG_DATA_HOME/<APP_ID>
    std::filesystem::path cache;  // $XDG_CACHE_HOME/<APP_ID>
    bool operator==(const WebsiteDataDirs&) const = default;
};

// The data folder: $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; the
// cache folder: $XDG_CACHE_HOME when it is an absolute path, else $HOME/.cache; each followed by
// APP_ID. Nothing when either cannot be formed.
std::optional<WebsiteDataDirs> resolve_website_data_dirs(const EnvReader& env = read_process_env);

// Creates `dir` and its missing parents, and leaves `dir` itself readable, writable and
// searchable by its owner only (0700), an existing folder included. Fails with the system's
// text when the folder cannot be made or restricted.
[[nodiscard]] base::Result<void, std::string> prepare_private_dir(const std::filesystem::path& dir);

}  // namespace orva::core
