// The update client: asks the update service for a newer build, downloads and verifies the
// offered archive and installs it in place of the running bundle.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "net/http_client.h"
#include "update/install.h"
#include "update/settings.h"
#include "update/unpack.h"
#include "url/url.h"

namespace orva::update {

// The operating system's certificate bundle, read only when test authorities are added to it.
inline constexpr const char* SYSTEM_CA_BUNDLE = "/etc/ssl/certs/ca-certificates.crt";

// The system store with the authorities of the PEM file `extra_ca_file` added. Unreadable
// files count as empty.
net::TrustAnchors system_anchors_and(const std::filesystem::path& extra_ca_file);

// What the check and the download trust: the system store; in a test build configured with
// ORVA_TEST_TRUST_CA_FILE, that authority as well. Release builds have no way to add one.
net::TrustAnchors default_trust_anchors();

// The whole answer of the update service must arrive within this time.
inline constexpr std::chrono::milliseconds CHECK_TIMEOUT{25000};

// How long an archive may take. Its size varies and the users' lines are slow or fast: rather
// than a total that a large archive on a slow line never meets, a transfer that has nearly
// stopped (below `low_speed_bytes` a second for `low_speed_time`) is abandoned, and the total is
// only a last bound.
struct DownloadLimits {
    std::chrono::milliseconds total{std::chrono::hours(3)};
    std::size_t low_speed_bytes = 4096;
    std::chrono::seconds low_speed_time{30};
    bool operator==(const DownloadLimits&) const = default;
};

// Request settings of a check, and what the installation may be told to do differently in tests.
struct ClientOptions {
    std::vector<std::string> endpoints;                 // templates with {{target}}, {{arch}}, ...
    std::chrono::milliseconds timeout = CHECK_TIMEOUT;  // of the check
    DownloadLimits archive_limits;                      // of the archive
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> target;  // replaces the operating-system name and platform keys
    net::TrustAnchors trust = default_trust_anchors();
    std::filesystem::path executable;  // empty: the running program
    InstallHooks install_hooks;
    UnpackLimits unpack_limits;
    std::size_t max_archive_bytes = MAX_ARCHIVE_BYTES;
};

class UpdateClient {
  public:
    // Checks everything a check needs before any request: a public key ("No update public key
    // is configured ..."), the bundle ("Failed to determine updater package extract path."), at
    // least one endpoint ("Updater does not have any endpoints set."), https endpoints ("The
    // configured updater endpoint must use a secure protocol like `https`.") and a valid current
    // version.
    [[nodiscard]] static base::Result<UpdateClient, std::string> create(UpdaterSettings settings,
                                                                        BuildIdentity identity,
                                                                        ClientOptions options);

    // Asks each endpoint in turn. Returns nothing when the service answers 204 or announces no
    // newer version, the offered update otherwise. Errors: the transport's text, the manifest's
    // errors, "Could not fetch a valid release JSON from the remote" when no endpoint answered
    // with a manifest or 204.
    [[nodiscard]] base::Result<std::optional<AvailableUpdate>, std::string> check_for_update()
        const;

    // Downloads the archive from the download URL as the URL parser serialises it ("invalid
    // value for `url`: ..." when it does not parse; "Download request failed with status: N" for
    // a non-2xx answer), within options.archive_limits (not the check's timeout), verifies its
    // signature, the platform it was signed for, and replaces the bundle. The running process
    // is untouched.
    [[nodiscard]] base::Result<void, std::string> install_update(
        const AvailableUpdate& update) const;

    const std::filesystem::path& bundle() const { return bundle_; }
    const std::vector<url::Url>& endpoints() const { return endpoints_; }

  private:
    UpdateClient() = default;

    UpdaterSettings settings_;
    BuildIdentity identity_;
    ClientOptions options_;
    std::vector<url::Url> endpoints_;
    std::filesystem::path bundle_;
};

// Parses endpoint templates: at least one ("Updater does not have any endpoints set."), each a
// URL with the https scheme unless insecure transport is allowed ("The configured updater
// endpoint must use a secure protocol like `https`.").
[[nodiscard]] base::Result<std::vector<url::Url>, std::string> parse_endpoints(
    const std::vector<std::string>& templates, const UpdaterSettings& settings);

// The check exchange on its own, as UpdateClient::check_for_update runs it; `install` is copied
// into the offered update. Used directly by the command-line tool, which installs nothing.
[[nodiscard]] base::Result<std::optional<AvailableUpdate>, std::string> check_endpoints(
    const std::vector<url::Url>& endpoints, const UpdaterSettings& settings,
    const BuildIdentity& identity, const ClientOptions& options, const InstallContext& install);

// The request that downloads an archive from `href` (already serialised): the update's headers,
// the options' trust, size cap and archive_limits.
net::HttpRequest archive_request(std::string href, const AvailableUpdate& update,
                                 const ClientOptions& options);

// The endpoint with its placeholders filled in, parsed as a URL.
[[nodiscard]] base::Result<url::Url, std::string> expand_endpoint(
    const url::Url& endpoint, const BuildIdentity& identity,
    const std::optional<std::string>& target_override = std::nullopt);

}  // namespace orva::update
