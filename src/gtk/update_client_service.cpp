/*
 * Adapts the update client to the desktop update service. `check` and `install` each post one task
 * to the executor and report through `done`: from that task, or at once when the executor refuses
 * the task. A check builds a fresh client for its endpoint. An offer it returns carries that
 * client and its record in a type-erased shared pointer, which `install` recovers to install with
 * the same client.
 */
#include "gtk/update_client_service.h"

#include <memory>
#include <utility>

#include "update/client.h"
#include "update/restart.h"
#include "update/settings.h"

namespace orva::gtk {
namespace {

// Error texts of this adapter, shown after the flow's French lead-in like the client's own.
constexpr const char* MSG_ENDING = "the application is ending";
// Returned when an offer's details do not hold this adapter's OfferDetails, such as an offer made
// elsewhere.
constexpr const char* MSG_FOREIGN_OFFER = "the update was not found by this application";

// What an offer carries back to its installation: the client that found it (its bundle,
// trust and limits) and the client's record.
struct OfferDetails {
    update::UpdateClient client;
    update::AvailableUpdate update;
};

// Each check gets its own client, limited to the one endpoint given and to UPDATE_REQUEST_LIMIT
// per request; a failure to create it comes back as its error text.
base::Result<update::UpdateClient, std::string> make_client(const std::string& endpoint) {
    update::ClientOptions options;
    options.endpoints = {endpoint};
    options.timeout = UPDATE_REQUEST_LIMIT;
    return update::UpdateClient::create(update::built_in_updater_settings(),
                                        update::build_identity(), std::move(options));
}

desktop::CheckResult run_check(const std::string& endpoint) {
    using desktop::CheckError;
    using desktop::CheckFailure;
    auto client = make_client(endpoint);
    if (!client) {
        return base::unexpected(CheckError{CheckFailure::NotStarted, client.error()});
    }
    auto found = client->check_for_update();
    if (!found) {
        return base::unexpected(CheckError{CheckFailure::ServiceError, found.error()});
    }
    // A check that succeeded but found nothing is an empty optional, not an error.
    if (!*found) {
        return std::optional<desktop::OfferedUpdate>();
    }
    desktop::OfferedUpdate offered;
    offered.offer = {(*found)->version, (*found)->current_version, (*found)->notes};
    // The client is moved into the offer, so the later installation uses the same client that
    // found the update.
    offered.details =
        std::make_shared<const OfferDetails>(OfferDetails{std::move(*client), std::move(**found)});
    return std::optional<desktop::OfferedUpdate>(std::move(offered));
}

desktop::InstallResult run_install(const OfferDetails& details) {
    auto installed = details.client.install_update(details.update);
    if (!installed) {
        return base::unexpected(installed.error());
    }
    // On success the result is the path of the executable inside the client's bundle.
    return (details.client.bundle() / update::BUNDLE_EXECUTABLE).string();
}

}  // namespace

void UpdateClientService::check(const std::string& endpoint,
                                std::function<void(desktop::CheckResult)> done) {
    const bool posted = executor_.post([endpoint, done] { done(run_check(endpoint)); });
    if (!posted) {
        done(base::unexpected(desktop::CheckError{desktop::CheckFailure::NotStarted, MSG_ENDING}));
    }
}

void UpdateClientService::install(const desktop::OfferedUpdate& update,
                                  std::function<void(desktop::InstallResult)> done) {
    // A null pointer here means the details hold another type or nothing at all.
    const auto* details = std::any_cast<std::shared_ptr<const OfferDetails>>(&update.details);
    if (details == nullptr || !*details) {
        done(base::unexpected(std::string(MSG_FOREIGN_OFFER)));
        return;
    }
    // The copy captured by the task keeps the details alive until it runs, even if the caller
    // drops the offer.
    std::shared_ptr<const OfferDetails> kept = *details;
    const bool posted = executor_.post([kept, done] { done(run_install(*kept)); });
    if (!posted) {
        done(base::unexpected(std::string(MSG_ENDING)));
    }
}

}  // namespace orva::gtk
