// The update flow's service over the real update client: checks and installations run as tasks
// of the async run time, with one endpoint, 25 s per request, this build's public key and
// identity ("linux", the build's processor, the application version).
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "base/executor.h"
#include "desktop/update_service.h"

namespace orva::gtk {

// The time limit given to each request of a check or a download.
inline constexpr std::chrono::seconds UPDATE_REQUEST_LIMIT{25};

class UpdateClientService final : public desktop::UpdateService {
  public:
    // Tasks run on `executor`, which must outlive every call's `done`.
    explicit UpdateClientService(base::Executor& executor) : executor_(executor) {}

    void check(const std::string& endpoint,
               std::function<void(desktop::CheckResult)> done) override;
    void install(const desktop::OfferedUpdate& update,
                 std::function<void(desktop::InstallResult)> done) override;

  private:
    base::Executor& executor_;
};

}  // namespace orva::gtk
