/*
 * Passes one probe result from the probe's thread to a single taker through a mutex-guarded record
 * that the probe's callback shares. The callback either stores the result and its time or hands it
 * to a taker already waiting. take claims the record once, and ended looks at a result nobody has
 * claimed yet.
 */
#include "desktop/launch_check.h"

#include <utility>

namespace orva::desktop {

LaunchCheck::Done LaunchCheck::begin(std::string server_key, Clock clock) {
    // Each begin makes a new record; a callback from an earlier begin keeps writing to its own
    // record.
    shared_ = std::make_shared<Shared>();
    shared_->key = std::move(server_key);
    // The callback holds the shared record: it may run after this object has gone.
    return [shared = shared_, clock = std::move(clock)](core::Diagnostic diagnostic) {
        Done waiting;
        {
            std::lock_guard lock(shared->mutex);
            // Clearing waiting lets the waiting taker be called only once.
            waiting = std::exchange(shared->waiting, nullptr);
            if (!waiting) {
                shared->result = diagnostic;
                shared->finished = clock();
            }
        }
        // Called after the lock is released, so the taker can call back into this record without
        // locking the non-recursive mutex a second time.
        if (waiting)
            waiting(std::move(diagnostic));
    };
}

bool LaunchCheck::take(std::string_view server_key, core::MonotonicTime now, Done done) {
    if (!shared_)
        return false;
    std::optional<core::Diagnostic> result;
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->taken || shared_->key != server_key)
            return false;
        // Example: the probe finished at 3 s and the page asks at 13 s; 10 s is at least
        // FRESH_FOR, so the result is refused.
        if (shared_->result && now - shared_->finished >= FRESH_FOR) {
            shared_->taken = true;  // too old to answer anyone
            return false;
        }
        shared_->taken = true;
        // The probe is still running: its callback will call done.
        if (!shared_->result) {
            shared_->waiting = std::move(done);
            return true;
        }
        result = std::move(shared_->result);
    }
    done(std::move(*result));
    return true;
}

std::optional<core::Diagnostic> LaunchCheck::ended() const {
    if (!shared_)
        return std::nullopt;
    std::lock_guard lock(shared_->mutex);
    if (shared_->taken)
        return std::nullopt;
    return shared_->result;
}

}  // namespace orva::desktop
