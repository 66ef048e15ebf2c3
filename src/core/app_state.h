// AppState: the one shared application state, built at start-up and passed by reference.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"
#include "core/settings.h"

namespace orva::core {

class AppState {
  public:
    AppState(std::filesystem::path config_dir, Settings settings);
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    const std::filesystem::path& config_dir() const { return config_dir_; }

    // Runs `change` on the settings under the settings lock, then saves them, still under the
    // lock. Fails with "Réglages indisponibles." when the lock is unusable, with `change`'s own
    // error when it refuses (nothing is saved then), or with the save's sentence (the in-memory
    // change stays). A writer that throws while holding the lock makes it unusable for good.
    [[nodiscard]] base::Result<void, std::string> update_settings(
        const std::function<base::Result<void, std::string>(Settings&)>& change,
        const SaveHook& hook = {});

    // A copy of the settings taken under the lock; the default settings when it is unusable.
    Settings snapshot() const;
    bool settings_usable() const;

    // The number of the next pop-up window: 1 for the first.
    uint64_t next_popup_number() { return ++popup_counter_; }

    // Downloads in progress, keyed by download URL, under their own lock.
    void add_download(const std::string& url, const std::string& file_name);
    std::optional<std::string> take_download(const std::string& url);
    std::optional<std::string> find_download(const std::string& url) const;
    // Whether a download that no user action started may begin at `now` (seconds), by
    // unprompted_download_allowed; when it may, `now` becomes the start of the last such download.
    bool admit_unprompted_download(int64_t now);
    // Whether a download that a user action started may begin at `now` (seconds), by
    // user_download_allowed; when it may, `now` counts among the starts of such downloads.
    bool admit_user_download(int64_t now);

  private:
    const std::filesystem::path config_dir_;
    mutable std::mutex settings_mutex_;
    Settings settings_;
    bool poisoned_ = false;
    std::atomic<uint64_t> popup_counter_{0};
    mutable std::mutex downloads_mutex_;
    std::map<std::string, std::string> downloads_;
    std::optional<int64_t> last_unprompted_download_;
    std::deque<int64_t> user_download_starts_;
};

// The settings as seen by readers: a copy under the lock, or the defaults when it is unusable.
Settings settings_snapshot(const AppState& state);

}  // namespace orva::core
