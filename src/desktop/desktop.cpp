#include "desktop/desktop.h"

namespace orva::desktop {

uint64_t now_seconds(const Desktop& desktop) {
    const int64_t now = desktop.now ? desktop.now() : 0;
    return now < 0 ? 0 : static_cast<uint64_t>(now);
}

core::MonotonicTime monotonic_now(const Desktop& desktop) {
    return desktop.monotonic ? desktop.monotonic() : std::chrono::steady_clock::now();
}

}  // namespace orva::desktop
