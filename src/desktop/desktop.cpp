/*
 * These helpers sit over Desktop's replaceable clocks and its stored server profiles. A clock that
 * was left unset falls back to a default. A profile change runs inside the settings update, and
 * nothing is saved when no profile matches.
 */
#include "desktop/desktop.h"

#include <algorithm>

namespace orva::desktop {

uint64_t now_seconds(const Desktop& desktop) {
    // An unset wall clock reads 0, and a reading before the epoch, such as -5, is clamped to 0 so
    // the unsigned cast cannot wrap to a huge value.
    const int64_t now = desktop.now ? desktop.now() : 0;
    return now < 0 ? 0 : static_cast<uint64_t>(now);
}

core::MonotonicTime monotonic_now(const Desktop& desktop) {
    return desktop.monotonic ? desktop.monotonic() : std::chrono::steady_clock::now();
}

void record_in_profile(Desktop& desktop, std::string_view url,
                       const std::function<void(core::ServerProfile&)>& change) {
    // A missing profile, an unusable lock or a failed save only lose the record.
    (void)desktop.state.update_settings(
        [&](core::Settings& settings) -> base::Result<void, std::string> {
            const auto profile =
                std::find_if(settings.servers.begin(), settings.servers.end(),
                             [url](const core::ServerProfile& p) { return p.url == url; });
            // The error result stops update_settings from saving; the result is discarded above,
            // so the caller never learns of it.
            if (profile == settings.servers.end())
                return base::unexpected(std::string("no such server"));
            change(*profile);
            return {};
        });
}

}  // namespace orva::desktop
