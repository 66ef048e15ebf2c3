// Platform pages that could not load. When a main-frame load of a platform window fails and no
// offline copy answered in its place, the window shows the application's own French page (what
// failed, "Réessayer", a link to the server settings) as the page of the failed address; the
// window's server is then checked on the launcher's schedule and the address loaded again as
// soon as the server answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/diagnostic.h"
#include "core/hand_off_gate.h"
#include "core/server_address.h"
#include "desktop/desktop.h"
#include "shell/shell.h"

namespace orva::desktop {

// The time limit of each check of a failed page's server (that of the launcher's checks).
inline constexpr std::chrono::seconds RECHECK_TIME_LIMIT{5};

class PageRecovery {
  public:
    // `desktop` must outlive this object and the tasks it posts.
    explicit PageRecovery(Desktop& desktop) : desktop_(desktop) {}

    // A main-frame load failed. For a platform window and a failure the user is told about,
    // shows the failure page and starts watching the window's server; true when the page is
    // shown. False otherwise (a local window, a cancelled or interrupted load, no page template,
    // or the shell could not show it): the engine then does as it would.
    bool on_load_failed(const shell::LoadFailure& failure);

    // The network came back: each window still showing its failure page checks its server now
    // instead of at its next slot (at most once per core::NETWORK_BACK_RETRY_SPAN per window).
    void retry_now();

    // The windows whose server is being watched (tests and diagnostics).
    std::size_t watched() const { return watches_.size(); }

  private:
    struct Watch {
        std::string url;  // the address to load again
        core::CanonicalUrl server;
        std::uint64_t generation = 0;
        unsigned attempt = 0;
    };

    void schedule(const std::string& label, std::uint64_t generation);
    void check(const std::string& label, std::uint64_t generation);
    void answered(const std::string& label, std::uint64_t generation,
                  const core::Diagnostic& diagnostic);
    // The watch of `label` when it is still the one of `generation` and the window still shows
    // the failure page; otherwise the watch ends and nothing is returned.
    Watch* current(const std::string& label, std::uint64_t generation);
    // Writes `what` about the watch `generation` of `label` to the desktop's trace, if any.
    void trace(std::string_view what, const std::string& label, std::uint64_t generation) const;

    Desktop& desktop_;
    std::map<std::string, Watch, std::less<>> watches_;
    std::uint64_t generations_ = 0;
    // When each window last checked at once because the network came back.
    std::map<std::string, core::MonotonicTime, std::less<>> network_retries_;
};

}  // namespace orva::desktop
