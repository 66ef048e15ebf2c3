// What the update flow needs from the update client, and the slot that keeps a found update until
// the user installs it. The client itself lives above this layer: the flow reaches it through
// `UpdateService`, so that it can be replaced in tests.
#pragma once

#include <any>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"
#include "core/update_offer.h"

namespace orva::desktop {

// An update the service offers: what the banner shows, and what the service needs back to
// install it (opaque to the flow).
struct OfferedUpdate {
    core::UpdateOffer offer;
    std::any details;
};

enum class CheckFailure {
    NotStarted,    // the client refused the endpoint or could not be built
    ServiceError,  // the exchange with the service failed
};

struct CheckError {
    CheckFailure kind = CheckFailure::ServiceError;
    std::string text;  // the client's own error text
};

// Nothing newer, an offered update, or why the check failed.
using CheckResult = base::Result<std::optional<OfferedUpdate>, CheckError>;
// The program to start in place of this one (the new bundle's bin/orva-agenda), or the client's
// error text.
using InstallResult = base::Result<std::string, std::string>;

class UpdateService {
  public:
    virtual ~UpdateService() = default;
    // Asks the update service at `endpoint` (core::update_endpoint's text) whether a newer build
    // exists. Returns at once; `done` is called exactly once, on any thread.
    virtual void check(const std::string& endpoint, std::function<void(CheckResult)> done) = 0;
    // Downloads, verifies and installs `update` (an offer of this service's own check). Returns
    // at once; `done` is called exactly once, on any thread. The running process is untouched.
    virtual void install(const OfferedUpdate& update, std::function<void(InstallResult)> done) = 0;
};

// The pending-update slot: at most one update, behind a lock of its own that is held only to
// replace or take the content. Lives for the whole run and is never written to disk.
class PendingUpdate {
  public:
    // Puts `update` in the slot; an update already there is dropped.
    void replace(OfferedUpdate update) {
        const std::lock_guard<std::mutex> lock(mutex_);
        update_ = std::move(update);
    }
    // Whether an update waits in the slot.
    bool has_update() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return update_.has_value();
    }
    // Takes the content out, leaving the slot empty; nothing when it was empty.
    std::optional<OfferedUpdate> take() {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::optional<OfferedUpdate> taken = std::move(update_);
        update_.reset();
        return taken;
    }

  private:
    mutable std::mutex mutex_;
    std::optional<OfferedUpdate> update_;
};

}  // namespace orva::desktop
