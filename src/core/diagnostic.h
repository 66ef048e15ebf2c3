// The result of every server probe: three ordered verdicts, a latency and one French sentence.
// Everything here is pure; the exchange lives in probe/probe.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orva::core {

inline constexpr std::string_view MSG_PROBE_CLIENT_UNAVAILABLE =
    "Test réseau indisponible sur ce poste.";
inline constexpr std::string_view MSG_PROBE_BAD_DISCOVERY_URL = "Adresse invalide.";
inline constexpr std::string_view MSG_PROBE_TIMEOUT =
    "Le serveur n’a pas répondu à temps. Vérifiez votre connexion Internet.";
inline constexpr std::string_view MSG_PROBE_UNREACHABLE =
    "Serveur injoignable. Vérifiez l’adresse et votre connexion Internet.";
inline constexpr std::string_view MSG_PROBE_TRANSFER_FAILED =
    "Échec de la connexion sécurisée au serveur.";
inline constexpr std::string_view MSG_PROBE_NO_DISCOVERY =
    "Ce serveur répond mais ne fournit pas la découverte ORVA. Vérifiez l’adresse.";
inline constexpr std::string_view MSG_PROBE_NOT_ORVA = "Ce serveur n’est pas un Web ORVA.";
inline constexpr std::string_view MSG_PROBE_BACKEND_DOWN =
    "Le Web ORVA répond, mais son service de données (Backend) est indisponible. Réessayez plus "
    "tard ou travaillez hors connexion.";
// A failure at the proxy: the first "{}" is the proxy's host and port, the second the reason.
inline constexpr std::string_view MSG_PROBE_VIA_PROXY =
    "Connexion impossible via le proxy {} : {}. Vérifiez les réglages de proxy du poste.";
inline constexpr std::string_view PROXY_REASON_UNREACHABLE = "proxy injoignable";
inline constexpr std::string_view PROXY_REASON_AUTHENTICATION = "authentification demandée";
inline constexpr std::string_view PROXY_REASON_REFUSED = "connexion refusée";
// The desktop's proxy settings gave no usable answer.
inline constexpr std::string_view MSG_PROBE_PROXY_SETTINGS =
    "Connexion impossible : les réglages de proxy du poste sont inutilisables.";
// "{}" is replaced by the latency in plain decimal digits.
inline constexpr std::string_view MSG_PROBE_OK = "Connexion vérifiée en {} ms.";
inline constexpr std::string_view MSG_PROBE_OK_SLOW = "Connexion vérifiée, mais lente ({} ms).";

// The relative reference of the discovery document below a canonical server URL.
inline constexpr std::string_view DISCOVERY_PATH = "mobile/setup/";
// The two accepted values of the discovery document's `service` member.
inline constexpr std::string_view SERVICE_ORVA_WEB = "orva-web";
inline constexpr std::string_view SERVICE_OVRA_WEB = "ovra-web";
// Answers slower than this many milliseconds are reported as slow (the bound itself is not).
inline constexpr std::uint64_t SLOW_ANSWER_MS = 2500;

struct Diagnostic {
    std::string url;  // the canonical server URL, never the discovery URL
    bool address_ok = false;
    bool web_ok = false;
    bool backend_ok = false;
    std::uint64_t latency_ms = 0;  // 0 when no answer arrived
    std::string message;
    bool operator==(const Diagnostic&) const = default;
};

// A platform that may be opened: a usable address, the web service up and its data service up.
inline bool is_healthy(const Diagnostic& diagnostic) {
    return diagnostic.address_ok && diagnostic.web_ok && diagnostic.backend_ok;
}

// How a probe ended without an answer.
enum class ProbeFailure {
    ClientUnavailable,  // no HTTP client could be set up
    BadDiscoveryUrl,    // the discovery URL could not be formed
    Timeout,            // the time limit ran out, or a connection timed out
    Connect,            // name resolution, TCP connection or TLS handshake failed
    Transfer,           // any other failure before the answer arrived
};

// The user's sentence for a failure.
std::string_view probe_failure_message(ProbeFailure failure);

// A failure record: the given URL and message, three false verdicts, latency 0.
Diagnostic failure_diagnostic(std::string url, std::string message);

// The record of a probe that ended without an answer: failure_diagnostic with the failure's
// sentence; `address_ok` is true for Timeout, Connect and Transfer (a request was attempted).
Diagnostic probe_failure_diagnostic(std::string url, ProbeFailure failure);

// The record of a probe that the proxy stopped: `proxy` is its host and port (empty when the
// proxy settings gave no usable answer), `proxy_status` its answer to the tunnel request (407:
// credentials asked for; another code: refused; 0: none, the proxy could not be reached).
// Connection level: `address_ok` true, the other verdicts false, latency 0.
Diagnostic proxy_failure_diagnostic(std::string url, std::string_view proxy, int proxy_status);

// The record of a probe that got an answer: `status` is the HTTP status code, `body` the whole
// body (std::nullopt when it could not be read in full, e.g. too long or cut off), `latency_ms`
// the time until status and headers arrived. The body counts as a discovery document only when
// the strict JSON reader accepts it: exactly one JSON text, no raw NUL, no leading byte-order
// mark, no repeated key. Pure: the verdict table of the probe.
Diagnostic diagnose_answer(std::string url, int status, const std::optional<std::string>& body,
                           std::uint64_t latency_ms);

// The JSON object of a record: keys url, address_ok, web_ok, backend_ok, latency_ms, message,
// in that order.
nlohmann::ordered_json to_json(const Diagnostic& diagnostic);

}  // namespace orva::core
