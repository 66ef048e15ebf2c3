// The server check: one HTTPS request for a server's discovery document, turned into a
// Diagnostic. It never fails: every outcome, transport errors included, is a Diagnostic.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "base/executor.h"
#include "core/diagnostic.h"
#include "core/server_address.h"
#include "net/http_client.h"

namespace orva::probe {

// The longest discovery document read; a longer body counts as no document.
inline constexpr std::size_t PROBE_MAX_BODY = std::size_t{1024} * 1024;

struct ProbeOptions {
    // The probe trusts the built-in public roots; tests hand it a throw-away CA instead.
    net::TrustAnchors trust = net::TrustAnchors::built_in();
    // The way out: empty asks the desktop's proxy resolver for the discovery URL, as the web
    // views do, within the probe's time limit; a route forces it (tests).
    std::optional<net::ProxyRoute> proxy;
};

// A probe's record and the way out it took (or tried).
struct ProbeOutcome {
    core::Diagnostic diagnostic;
    net::ProxyRoute proxy;
};

// Probes `server` (a canonical URL from normalize_server_address or active_server_url): GET on
// the server URL followed by "mobile/setup/" with a fresh client, no redirect followed, one
// total time limit `limit` for the proxy lookup, resolution, connection, TLS, request and the
// whole body. A proxy that cannot be reached, refuses the tunnel or asks for credentials gives
// core::proxy_failure_diagnostic, naming it. Blocks
// for at most about `limit`. The record's `url` is always server.text.
core::Diagnostic probe_blocking(const core::CanonicalUrl& server, std::chrono::seconds limit,
                                const ProbeOptions& options = {});

// probe_blocking, with the route it took (the command-line tool shows it).
ProbeOutcome probe_with_route(const core::CanonicalUrl& server, std::chrono::seconds limit,
                              const ProbeOptions& options = {});

// probe_blocking run as one task of `executor`; `done` receives the record on a worker thread
// (a user-interface layer marshals it to its own thread). When the executor has already stopped,
// `done` is called at once on the caller's thread with "Test réseau indisponible sur ce poste.".
// When the executor stops while the probe runs, the probe is abandoned within about a second and
// `done` is not called.
void run_probe(const core::CanonicalUrl& server, std::chrono::seconds limit,
               base::Executor& executor, std::function<void(core::Diagnostic)> done,
               const ProbeOptions& options = {});

}  // namespace orva::probe
