/*
 * Keeps the shared application record under two separate locks: one for the settings, one for the
 * download bookkeeping. A settings update applies a caller's change to the live record and then
 * saves it to the configuration directory. Any exception during that marks the record unusable:
 * later updates are refused and snapshots return default settings. The download side maps URLs to
 * file names, where take removes an entry and find leaves it, and it rate-limits downloads through
 * the last unprompted start and a queue of recent user-started ones.
 */
#include "core/app_state.h"

#include <utility>

#include "core/downloads.h"

namespace orva::core {

AppState::AppState(std::filesystem::path config_dir, Settings settings)
    : config_dir_(std::move(config_dir)), settings_(std::move(settings)) {}

// The change edits the stored settings in place. If it returns an error, that error is returned
// and nothing is saved. Otherwise the result of save_settings is returned.
base::Result<void, std::string> AppState::update_settings(
    const std::function<base::Result<void, std::string>(Settings&)>& change, const SaveHook& hook) {
    std::lock_guard lock(settings_mutex_);
    // Once poisoned, every later update fails with the same message.
    if (poisoned_) {
        return base::unexpected(std::string(MSG_SETTINGS_UNAVAILABLE));
    }
    try {
        if (auto changed = change(settings_); !changed) {
            return changed;
        }
        return save_settings(config_dir_, settings_, hook);
    } catch (...) {
        // The record may be half changed: nobody may use it again.
        poisoned_ = true;
        return base::unexpected(std::string(MSG_SETTINGS_UNAVAILABLE));
    }
}

Settings AppState::snapshot() const {
    std::lock_guard lock(settings_mutex_);
    // Returns a copy, so callers never hold a reference into the locked record. A poisoned record
    // yields default settings.
    return poisoned_ ? Settings{} : settings_;
}

bool AppState::settings_usable() const {
    std::lock_guard lock(settings_mutex_);
    return !poisoned_;
}

void AppState::add_download(const std::string& url, const std::string& file_name) {
    std::lock_guard lock(downloads_mutex_);
    // Registering the same URL again replaces the earlier file name.
    downloads_[url] = file_name;
}

std::optional<std::string> AppState::take_download(const std::string& url) {
    std::lock_guard lock(downloads_mutex_);
    const auto found = downloads_.find(url);
    if (found == downloads_.end()) {
        return std::nullopt;
    }
    // The name is moved out before the entry is erased, so each registration is handed out at most
    // once.
    std::string name = std::move(found->second);
    downloads_.erase(found);
    return name;
}

std::optional<std::string> AppState::find_download(const std::string& url) const {
    std::lock_guard lock(downloads_mutex_);
    const auto found = downloads_.find(url);
    if (found == downloads_.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool AppState::admit_unprompted_download(int64_t now) {
    std::lock_guard lock(downloads_mutex_);
    // The time is stored only when the download is admitted, so refusals do not push back the next
    // allowed start.
    if (!unprompted_download_allowed(last_unprompted_download_, now)) {
        return false;
    }
    last_unprompted_download_ = now;
    return true;
}

bool AppState::admit_user_download(int64_t now) {
    std::lock_guard lock(downloads_mutex_);
    // Drops starts that lie in the future, for example after the clock went back, and starts at
    // least USER_DOWNLOAD_SPAN_SECONDS old. A start exactly one span old is dropped because of the
    // >=.
    while (!user_download_starts_.empty() &&
           (user_download_starts_.front() > now ||
            now - user_download_starts_.front() >= USER_DOWNLOAD_SPAN_SECONDS)) {
        user_download_starts_.pop_front();
    }
    if (!user_download_allowed(user_download_starts_, now)) {
        return false;
    }
    // Only admitted starts are recorded and count against later requests.
    user_download_starts_.push_back(now);
    return true;
}

Settings settings_snapshot(const AppState& state) {
    return state.snapshot();
}

}  // namespace orva::core
