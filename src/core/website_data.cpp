/*
 * Turns environment variables into the application's data and cache folders, and makes a folder
 * reachable by its owner only. resolve_website_data_dirs forms both folders through base_dir,
 * which accepts only absolute values. prepare_private_dir creates, checks and restricts a folder
 * in that order, and stops at the first error.
 */
#include "core/website_data.h"

#include <system_error>

#include "core/identity.h"

namespace orva::core {
namespace {

// $`variable` when it holds an absolute path, else $HOME/`fallback`; nothing when neither does.
std::optional<std::filesystem::path> base_dir(const EnvReader& env, std::string_view variable,
                                              std::string_view fallback) {
    // A relative value such as "share" is ignored in the same way as an unset one, and HOME is
    // tried next.
    if (const auto value = env(variable); value && !value->empty() && value->front() == '/') {
        return std::filesystem::path(*value);
    }
    if (const auto home = env("HOME"); home && !home->empty() && home->front() == '/') {
        return std::filesystem::path(*home) / fallback;
    }
    return std::nullopt;
}

}  // namespace

std::optional<WebsiteDataDirs> resolve_website_data_dirs(const EnvReader& env) {
    const auto data = base_dir(env, "XDG_DATA_HOME", ".local/share");
    const auto cache = base_dir(env, "XDG_CACHE_HOME", ".cache");
    // Both folders must form. With XDG_DATA_HOME=/d, XDG_CACHE_HOME unset and HOME unset, the
    // cache folder cannot form, so nothing is returned.
    if (!data || !cache) {
        return std::nullopt;
    }
    return WebsiteDataDirs{*data / APP_ID, *cache / APP_ID};
}

base::Result<void, std::string> prepare_private_dir(const std::filesystem::path& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        return base::unexpected(error.message());
    }
    // Confirms that the path really is a folder before its mode is changed.
    if (!std::filesystem::is_directory(dir, error)) {
        return base::unexpected(std::string("not a directory: ") + dir.string());
    }
    // replace sets the mode to exactly 0700, which also removes group and other bits from a folder
    // that already existed.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    if (error) {
        return base::unexpected(error.message());
    }
    return {};
}

}  // namespace orva::core
