/*
 * Finds and installs updates on the user's side. UpdateClient::create checks the key, locates the
 * bundle from the executable, parses the endpoint templates and the current version, and stores
 * them. check_for_update expands each endpoint, fetches its manifest and turns it into an
 * AvailableUpdate that carries the install context. install_update downloads the archive, verifies
 * its signature and platform against that context, and then calls install_archive. make_request
 * gives both requests their headers, user agent, timeout, redirects, body cap and trust anchors.
 */
#include "update/client.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "core/version.h"
#include "update/endpoint.h"
#include "update/manifest.h"
#include "update/messages.h"
#include "update/minisign.h"
#include "update/restart.h"
#include "update/semver.h"

namespace orva::update {
namespace {

// Product token sent as User-Agent.
constexpr const char* USER_AGENT = "orva-agenda-updater/" ORVA_APP_VERSION;

using base::unexpected;

constexpr const char* HTTPS = "https";

// Compares header names case-insensitively, as HTTP does, so "accept" counts as Accept.
bool has_header(const std::vector<std::pair<std::string, std::string>>& headers,
                std::string_view name) {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& header) {
        return std::equal(header.first.begin(), header.first.end(), name.begin(), name.end(),
                          [](char a, char b) {
                              return std::tolower(static_cast<unsigned char>(a)) ==
                                     std::tolower(static_cast<unsigned char>(b));
                          });
    });
}

// The default Accept is added only when the caller's headers lack one. Caller headers follow it,
// so a caller-supplied Accept is the only one sent.
net::HttpRequest make_request(std::string url, std::string_view accept,
                              const std::vector<std::pair<std::string, std::string>>& headers,
                              std::chrono::milliseconds timeout, const net::TrustAnchors& trust,
                              std::size_t max_body) {
    net::HttpRequest request;
    request.url = std::move(url);
    if (!has_header(headers, "Accept")) {
        request.headers.emplace_back("Accept", std::string(accept));
    }
    request.headers.insert(request.headers.end(), headers.begin(), headers.end());
    request.user_agent = USER_AGENT;
    request.timeout = timeout;
    request.follow_redirects = true;
    request.max_body = max_body;
    request.trust = trust;
    return request;
}

// An oversized body becomes a size message naming the limit. Other errors use the transport
// detail, or a generic message when it is empty.
std::string transport_error(const net::HttpError& error, std::string_view what, std::size_t limit) {
    if (error.kind == net::HttpErrorKind::BodyTooLarge) {
        return larger_than(what, limit);
    }
    return error.detail.empty() ? std::string(MSG_REQUEST_FAILED) : error.detail;
}

// The stream state is never checked, so a missing or unreadable file gives an empty string.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Parses the manifest, selects the entry for this platform or the requested target, and compares
// versions. A version that should not be offered yields an empty optional, not an error.
base::Result<std::optional<AvailableUpdate>, std::string> interpret(std::string_view body,
                                                                    const UpdaterSettings& settings,
                                                                    const BuildIdentity& identity,
                                                                    const ClientOptions& options,
                                                                    const InstallContext& install) {
    auto manifest = parse_manifest(body);
    if (!manifest) {
        return unexpected(manifest.error());
    }
    auto entry = select_platform(*manifest, platform_keys(identity), options.target);
    if (!entry) {
        return unexpected(entry.error());
    }
    auto current = parse_semver(identity.current_version);
    if (!current) {
        return unexpected(current.error());
    }
    if (!should_offer(manifest->version, *current, settings.allow_downgrades)) {
        return std::optional<AvailableUpdate>();
    }
    // The entry's URL is only validated here. The stored text is parsed again by install_update.
    if (auto url = url::parse_url(entry->url); !url) {
        return unexpected(invalid_url(url.error().what));
    }
    AvailableUpdate update;
    update.version = manifest->version.to_string();
    update.current_version = identity.current_version;
    update.notes = manifest->notes;
    update.pub_date = manifest->pub_date;
    // Falls back to the build's OS when no target was requested.
    update.target = options.target.value_or(identity.os);
    update.download_url = entry->url;
    update.signature = entry->signature;
    update.raw_manifest = manifest->raw;
    update.timeout = options.timeout;
    update.headers = options.headers;
    update.install = install;
    return std::optional<AvailableUpdate>(std::move(update));
}

}  // namespace

// The newline keeps the last certificate of the system bundle and the first of the extra file from
// sharing a line.
net::TrustAnchors system_anchors_and(const std::filesystem::path& extra_ca_file) {
    return net::TrustAnchors::from_pem(read_text(SYSTEM_CA_BUNDLE) + "\n" +
                                       read_text(extra_ca_file));
}

net::TrustAnchors default_trust_anchors() {
#ifdef ORVA_TEST_TRUST_CA_FILE
    return system_anchors_and(ORVA_TEST_TRUST_CA_FILE);
#else
    return net::TrustAnchors::system();
#endif
}

// The whole download is bounded by archive_limits.total, and the low-speed settings abort a
// stalled transfer. The body is capped by max_archive_bytes.
net::HttpRequest archive_request(std::string href, const AvailableUpdate& update,
                                 const ClientOptions& options) {
    net::HttpRequest request =
        make_request(std::move(href), "application/octet-stream", update.headers,
                     options.archive_limits.total, options.trust, options.max_archive_bytes);
    request.low_speed_bytes = options.archive_limits.low_speed_bytes;
    request.low_speed_time = options.archive_limits.low_speed_time;
    return request;
}

base::Result<url::Url, std::string> expand_endpoint(const url::Url& endpoint,
                                                    const BuildIdentity& identity,
                                                    const std::optional<std::string>& target) {
    // Substitution works on the href text, which is then parsed again, so substituted values must
    // still form a valid URL.
    auto url = url::parse_url(expand_endpoint_text(endpoint.href(), identity, target));
    if (!url) {
        return unexpected(invalid_endpoint(url.error().what));
    }
    return std::move(*url);
}

base::Result<UpdateClient, std::string> UpdateClient::create(UpdaterSettings settings,
                                                             BuildIdentity identity,
                                                             ClientOptions options) {
    // Checks run in order: key, executable, bundle, endpoints (options override settings), then
    // version. The first failure is returned.
    if (settings.pubkey.empty()) {
        return unexpected(std::string(MSG_NO_PUBLIC_KEY));
    }
    std::filesystem::path executable = options.executable;
    if (executable.empty()) {
        auto running = current_executable();
        if (!running) {
            return unexpected(running.error());
        }
        executable = *running;
    }
    auto bundle = bundle_from_executable(executable);
    if (!bundle) {
        return unexpected(bundle.error());
    }
    auto endpoints = parse_endpoints(
        options.endpoints.empty() ? settings.endpoints : options.endpoints, settings);
    if (!endpoints) {
        return unexpected(endpoints.error());
    }
    UpdateClient client;
    client.endpoints_ = std::move(*endpoints);
    // The parsed version is discarded; it is parsed only so that a malformed current version is
    // rejected at creation.
    if (auto current = parse_semver(identity.current_version); !current) {
        return unexpected(current.error());
    }
    client.settings_ = std::move(settings);
    client.identity_ = std::move(identity);
    client.options_ = std::move(options);
    client.bundle_ = std::move(*bundle);
    return client;
}

base::Result<std::vector<url::Url>, std::string> parse_endpoints(
    const std::vector<std::string>& templates, const UpdaterSettings& settings) {
    if (templates.empty()) {
        return unexpected(std::string(MSG_NO_ENDPOINTS));
    }
    std::vector<url::Url> endpoints;
    for (const std::string& text : templates) {
        auto url = url::parse_url(text);
        if (!url) {
            return unexpected(invalid_endpoint(url.error().what));
        }
        // A scheme other than https is accepted only with dangerous_insecure_transport_protocol
        // set.
        if (url->scheme() != HTTPS && !settings.dangerous_insecure_transport_protocol) {
            return unexpected(std::string(MSG_INSECURE_ENDPOINT));
        }
        endpoints.push_back(std::move(*url));
    }
    return endpoints;
}

// Tries the endpoints in order. A transport error stops at once without trying the next endpoint;
// 204 means no update; any 2xx is interpreted. Other statuses move on, and when none remain, or
// the list is empty, the no-release error is returned.
base::Result<std::optional<AvailableUpdate>, std::string> check_endpoints(
    const std::vector<url::Url>& endpoints, const UpdaterSettings& settings,
    const BuildIdentity& identity, const ClientOptions& options, const InstallContext& install) {
    for (const url::Url& endpoint : endpoints) {
        auto url = expand_endpoint(endpoint, identity, options.target);
        if (!url) {
            return unexpected(url.error());
        }
        auto response =
            net::http_get(make_request(url->href(), "application/json", options.headers,
                                       options.timeout, options.trust, MAX_MANIFEST_BYTES));
        if (!response) {
            return unexpected(
                transport_error(response.error(), SUBJECT_MANIFEST, MAX_MANIFEST_BYTES));
        }
        if (response->status == 204) {
            return std::optional<AvailableUpdate>();
        }
        if (response->status >= 200 && response->status < 300) {
            return interpret(response->body, settings, identity, options, install);
        }
    }
    return unexpected(std::string(MSG_NO_RELEASE_JSON));
}

base::Result<std::optional<AvailableUpdate>, std::string> UpdateClient::check_for_update() const {
    // Each AvailableUpdate carries the bundle, key and signed-version requirement that
    // install_update later uses.
    return check_endpoints(endpoints_, settings_, identity_, options_,
                           {bundle_, settings_.pubkey, settings_.require_signed_version});
}

base::Result<void, std::string> UpdateClient::install_update(const AvailableUpdate& update) const {
    // libcurl gets the parser's serialisation, never the manifest's own text.
    auto url = url::parse_url(update.download_url);
    if (!url) {
        return unexpected(invalid_url(url.error().what));
    }
    auto response = net::http_get(archive_request(url->href(), update, options_));
    if (!response) {
        return unexpected(
            transport_error(response.error(), SUBJECT_ARCHIVE, options_.max_archive_bytes));
    }
    // Any status outside 2xx is reported with its number.
    if (response->status < 200 || response->status >= 300) {
        return unexpected(download_status(response->status));
    }
    // The key and the signed-version requirement come from update.install, the values captured
    // when the update was found.
    auto verified = verify_update_signature(response->body, update.signature, update.install.pubkey,
                                            update.version, update.install.require_signed_version);
    if (!verified) {
        return unexpected(verified.error());
    }
    if (auto platform = check_signed_platform(*verified, identity_.os, identity_.arch,
                                              update.install.require_signed_version);
        !platform) {
        return unexpected(platform.error());
    }
    // Only the body that passed verification is installed, together with the same signature and
    // version.
    return install_archive({response->body, update.signature, update.version},
                           update.install.bundle, options_.install_hooks, options_.unpack_limits);
}

}  // namespace orva::update
