#include "probe/probe.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/version.h"

namespace orva::probe {
namespace {

// The User-Agent of every probe (fixed, whatever the application's version).
constexpr std::string_view PROBE_USER_AGENT = "ORVA-Agenda-Desktop/" ORVA_APP_VERSION;

core::ProbeFailure failure_of(net::HttpErrorKind kind) {
    switch (kind) {
        case net::HttpErrorKind::ClientUnavailable:
            return core::ProbeFailure::ClientUnavailable;
        case net::HttpErrorKind::Timeout:
            return core::ProbeFailure::Timeout;
        case net::HttpErrorKind::Connect:
            return core::ProbeFailure::Connect;
        case net::HttpErrorKind::Proxy:  // handled before
        case net::HttpErrorKind::Transfer:
        case net::HttpErrorKind::BodyTooLarge:
        case net::HttpErrorKind::Cancelled:
            return core::ProbeFailure::Transfer;
    }
    return core::ProbeFailure::Transfer;
}

std::uint64_t whole_ms(std::chrono::milliseconds latency) {
    return latency.count() > 0 ? static_cast<std::uint64_t>(latency.count()) : 0;
}

core::Diagnostic diagnose(const core::CanonicalUrl& server,
                          const base::Result<net::HttpResponse, net::HttpError>& answer) {
    if (answer) {
        return core::diagnose_answer(server.text, answer->status, answer->body,
                                     whole_ms(answer->latency));
    }
    const net::HttpError& error = answer.error();
    if (error.answered) {
        // Status and headers arrived but the body could not be read in full (cut off, too long
        // or out of time): there is no document, yet the server did answer.
        return core::diagnose_answer(server.text, error.status, std::nullopt,
                                     whole_ms(error.latency));
    }
    if (error.kind == net::HttpErrorKind::Proxy) {
        return core::proxy_failure_diagnostic(server.text, error.proxy.shown, error.proxy_status);
    }
    return core::probe_failure_diagnostic(server.text, failure_of(error.kind));
}

ProbeOutcome probe(const core::CanonicalUrl& server, std::chrono::seconds limit,
                   const ProbeOptions& options, std::function<bool()> cancelled) {
    auto discovery = url::parse_url(core::DISCOVERY_PATH, &server.url);
    if (!discovery) {
        return {core::probe_failure_diagnostic(server.text, core::ProbeFailure::BadDiscoveryUrl),
                {}};
    }

    net::HttpRequest request;
    request.url = discovery->href();
    request.headers = {{"Accept", "application/json"}};
    request.user_agent = std::string(PROBE_USER_AGENT);
    request.timeout = limit;
    request.follow_redirects = false;
    request.max_body = PROBE_MAX_BODY;
    request.trust = options.trust;
    request.cancelled = std::move(cancelled);

    request.proxy = options.proxy;

    const auto answer = net::http_get(request);
    return {diagnose(server, answer), answer ? answer->proxy : answer.error().proxy};
}

}  // namespace

core::Diagnostic probe_blocking(const core::CanonicalUrl& server, std::chrono::seconds limit,
                                const ProbeOptions& options) {
    return probe(server, limit, options, {}).diagnostic;
}

ProbeOutcome probe_with_route(const core::CanonicalUrl& server, std::chrono::seconds limit,
                              const ProbeOptions& options) {
    return probe(server, limit, options, {});
}

void run_probe(const core::CanonicalUrl& server, std::chrono::seconds limit,
               base::Executor& executor, std::function<void(core::Diagnostic)> done,
               const ProbeOptions& options) {
    // The callback is shared so that it is still here if the executor refuses the task.
    auto callback = std::make_shared<std::function<void(core::Diagnostic)>>(std::move(done));
    const bool queued = executor.post([server, limit, options, callback, &executor] {
        // Stopping the executor abandons the probe: the transfer ends within about a second and
        // nobody is told, since whoever asked is going away.
        auto stopping = [&executor] { return executor.stopping(); };
        core::Diagnostic diagnostic = probe(server, limit, options, stopping).diagnostic;
        if (!executor.stopping()) {
            (*callback)(std::move(diagnostic));
        }
    });
    if (!queued) {
        (*callback)(
            core::probe_failure_diagnostic(server.text, core::ProbeFailure::ClientUnavailable));
    }
}

}  // namespace orva::probe
