// The active server's check started at launch, in parallel with the loading of the launcher page:
// the page's first check of that server takes its result instead of probing again, so that the
// probe runs once and its answer is there sooner. The page still decides what follows.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/diagnostic.h"
#include "core/hand_off_gate.h"

namespace orva::desktop {

class LaunchCheck {
  public:
    using Done = std::function<void(core::Diagnostic)>;
    using Clock = std::function<core::MonotonicTime()>;

    // How long a finished launch check still answers the page.
    static constexpr std::chrono::seconds FRESH_FOR{10};

    // Records that the check of `server_key` starts now and returns the callback its probe calls
    // once with the result, on any thread; `clock` reads when that happens. Called at most once.
    Done begin(std::string server_key, Clock clock);

    // Hands the launch check of `server_key` to `done`, once: at once when its result is there
    // and less than FRESH_FOR old at `now`, or when the probe ends if it still runs. Returns
    // false, calling nothing, when there is no such check left to take: none begun, begun for
    // another server, already taken, or too old.
    bool take(std::string_view server_key, core::MonotonicTime now, Done done);

    // Whether a check has begun.
    bool begun() const { return shared_ != nullptr; }
    // The result of the check when it has ended and has not been taken yet; it stays there.
    std::optional<core::Diagnostic> ended() const;

    // The launcher page has made its first call: from now on it decides what the check's result
    // leads to. User-interface thread only, as page_has_started.
    void note_page_started() { page_started_ = true; }
    bool page_has_started() const { return page_started_; }

  private:
    struct Shared {
        std::mutex mutex;
        std::string key;
        bool taken = false;
        std::optional<core::Diagnostic> result;
        core::MonotonicTime finished{};
        Done waiting;  // the taker waiting for the probe's end
    };
    std::shared_ptr<Shared> shared_;
    bool page_started_ = false;
};

}  // namespace orva::desktop
