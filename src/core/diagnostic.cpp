/*
 * Builds the Diagnostic record for each way a server probe can end. A failure before any answer
 * maps to a fixed sentence. A proxy stop gets a sentence assembled from the proxy and a reason. An
 * answer is graded by diagnose_answer through checks that each return early, so address_ok, web_ok
 * and backend_ok only become true in that order. to_json turns a finished record into an object
 * with a fixed key order.
 */
#include "core/diagnostic.h"

#include <utility>

#include "base/json_strict.h"

namespace orva::core {
namespace {

// Puts the decimal latency in place of the first "{}": MSG_PROBE_OK with 812 gives "Connexion
// vérifiée en 812 ms.".
std::string fill_latency(std::string_view pattern, std::uint64_t latency_ms) {
    std::string text(pattern);
    const auto at = text.find("{}");
    text.replace(at, 2, std::to_string(latency_ms));
    return text;
}

// Only a JSON boolean true passes; a missing key, the string "true" or the number 1 all give
// false.
bool is_true_literal(const nlohmann::json& object, const char* key) {
    const auto member = object.find(key);
    return member != object.end() && member->is_boolean() && member->get<bool>();
}

// Either service name passes, compared exactly and case-sensitively; a service member that is not
// a string fails.
bool is_orva_service(const nlohmann::json& object) {
    const auto member = object.find("service");
    if (member == object.end() || !member->is_string()) {
        return false;
    }
    const auto& name = member->get_ref<const std::string&>();
    return name == SERVICE_ORVA_WEB || name == SERVICE_OVRA_WEB;
}

}  // namespace

std::string_view probe_failure_message(ProbeFailure failure) {
    switch (failure) {
        case ProbeFailure::ClientUnavailable:
            return MSG_PROBE_CLIENT_UNAVAILABLE;
        case ProbeFailure::BadDiscoveryUrl:
            return MSG_PROBE_BAD_DISCOVERY_URL;
        case ProbeFailure::Timeout:
            return MSG_PROBE_TIMEOUT;
        case ProbeFailure::Connect:
            return MSG_PROBE_UNREACHABLE;
        case ProbeFailure::Transfer:
            return MSG_PROBE_TRANSFER_FAILED;
    }
    // Reached only for a value outside the listed enumerators, which then gets the
    // transfer-failure sentence.
    return MSG_PROBE_TRANSFER_FAILED;
}

Diagnostic failure_diagnostic(std::string url, std::string message) {
    Diagnostic diagnostic;
    diagnostic.url = std::move(url);
    diagnostic.message = std::move(message);
    return diagnostic;
}

Diagnostic probe_failure_diagnostic(std::string url, ProbeFailure failure) {
    Diagnostic diagnostic =
        failure_diagnostic(std::move(url), std::string(probe_failure_message(failure)));
    // Only the two failures that happen before any request is sent leave the address unconfirmed.
    diagnostic.address_ok =
        failure != ProbeFailure::ClientUnavailable && failure != ProbeFailure::BadDiscoveryUrl;
    return diagnostic;
}

Diagnostic proxy_failure_diagnostic(std::string url, std::string_view proxy, int proxy_status) {
    // The message starts empty and is filled on both paths below.
    Diagnostic diagnostic = failure_diagnostic(std::move(url), std::string());
    diagnostic.address_ok = true;
    if (proxy.empty()) {
        diagnostic.message = MSG_PROBE_PROXY_SETTINGS;
        return diagnostic;
    }
    // 407 gives the authentication reason, any other non-zero status gives refused, and 0 gives
    // unreachable.
    const std::string_view reason = proxy_status == 407 ? PROXY_REASON_AUTHENTICATION
                                    : proxy_status != 0 ? PROXY_REASON_REFUSED
                                                        : PROXY_REASON_UNREACHABLE;
    // The sentence's two "{}" in turn, written as appends: g++ 12 misreads replace at -O3.
    const std::string_view sentence = MSG_PROBE_VIA_PROXY;
    const std::size_t first = sentence.find("{}");
    // The second search starts after the first placeholder, so it finds the other "{}".
    const std::size_t second = sentence.find("{}", first + 2);
    std::string text(sentence.substr(0, first));
    text.append(proxy);
    // This is the text between the two placeholders, " : ". With proxy "host:3128" and status 407
    // the result is "Connexion impossible via le proxy host:3128 : authentification demandée.
    // Vérifiez …".
    text.append(sentence.substr(first + 2, second - first - 2));
    text.append(reason);
    text.append(sentence.substr(second + 2));
    diagnostic.message = std::move(text);
    return diagnostic;
}

Diagnostic diagnose_answer(std::string url, int status, const std::optional<std::string>& body,
                           std::uint64_t latency_ms) {
    Diagnostic diagnostic;
    diagnostic.url = std::move(url);
    diagnostic.address_ok = true;
    diagnostic.latency_ms = latency_ms;

    // Exactly one JSON text with nothing but white space around it: no raw NUL, no byte-order
    // mark, no repeated key.
    const std::optional<nlohmann::json> parsed =
        body ? base::parse_json_strict(*body) : std::nullopt;
    // Both an unread body and one the strict reader rejects land here. address_ok stays true,
    // because an answer did arrive.
    if (!parsed) {
        diagnostic.message = MSG_PROBE_NO_DISCOVERY;
        return diagnostic;
    }
    const nlohmann::json& document = *parsed;
    // web_ok is set only after the object shape, the service name and a literal true "reachable"
    // have all been checked.
    if (!document.is_object() || !is_orva_service(document) ||
        !is_true_literal(document, "reachable")) {
        diagnostic.message = MSG_PROBE_NOT_ORVA;
        return diagnostic;
    }
    diagnostic.web_ok = true;
    // The status is judged only after the discovery document. A non-2xx answer with a valid
    // document still credits the web service but reports the backend down.
    const bool status_good = status >= 200 && status <= 299;
    if (!is_true_literal(document, "backend_reachable") || !status_good) {
        diagnostic.message = MSG_PROBE_BACKEND_DOWN;
        return diagnostic;
    }
    diagnostic.backend_ok = true;
    diagnostic.message =
        fill_latency(latency_ms > SLOW_ANSWER_MS ? MSG_PROBE_OK_SLOW : MSG_PROBE_OK, latency_ms);
    return diagnostic;
}

nlohmann::ordered_json to_json(const Diagnostic& diagnostic) {
    // ordered_json keeps insertion order, so the keys come out in the order written below.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["url"] = diagnostic.url;
    object["address_ok"] = diagnostic.address_ok;
    object["web_ok"] = diagnostic.web_ok;
    object["backend_ok"] = diagnostic.backend_ok;
    object["latency_ms"] = diagnostic.latency_ms;
    object["message"] = diagnostic.message;
    return object;
}

}  // namespace orva::core
