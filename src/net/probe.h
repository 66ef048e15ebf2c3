// The server probe: one HTTPS request for a server's discovery document, turned into a
// Diagnostic. It never fails: every outcome, transport errors included, is a Diagnostic.
#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "base/executor.h"
#include "core/diagnostic.h"
#include "core/server_address.h"
#include "core/version.h"
#include "net/http_client.h"

namespace orva::net {

// The User-Agent of every probe (fixed, whatever the application's version).
inline constexpr std::string_view PROBE_USER_AGENT = "ORVA-Agenda-Desktop/" ORVA_APP_VERSION;
// The longest discovery document read; a longer body counts as no document.
inline constexpr std::size_t PROBE_MAX_BODY = std::size_t{1024} * 1024;

struct ProbeOptions {
    // The probe trusts the built-in public roots; tests hand it a throw-away CA instead.
    TrustAnchors trust = TrustAnchors::built_in();
};

// Probes `server` (a canonical URL from normalize_server_address or active_server_url): GET on
// the server URL followed by "mobile/setup/" with a fresh client, no redirect followed, one
// total time limit `limit` for resolution, connection, TLS, request and the whole body. Blocks
// for at most about `limit`. The record's `url` is always server.text.
core::Diagnostic probe_blocking(const core::CanonicalUrl& server, std::chrono::seconds limit,
                                const ProbeOptions& options = {});

// probe_blocking run as one task of `executor`; `done` receives the record on a worker thread
// (a user-interface layer marshals it to its own thread). When the executor has already stopped,
// `done` is called at once on the caller's thread with "Test réseau indisponible sur ce poste.".
// When the executor stops while the probe runs, the probe is abandoned within about a second and
// `done` is not called.
void run_probe(const core::CanonicalUrl& server, std::chrono::seconds limit,
               base::Executor& executor, std::function<void(core::Diagnostic)> done,
               const ProbeOptions& options = {});

}  // namespace orva::net
