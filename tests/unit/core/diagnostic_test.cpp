/*
 * Checks how a probe's outcome becomes a Diagnostic record. diagnose_answer receives the HTTP
 * status, the body (or nullopt when the body was not read in full) and the latency, and its table
 * of cases shows a fixed order of checks: the body must parse as exactly one JSON document, then
 * identify the service, and only then are the status and backend flag looked at. The latency
 * decides only the wording of the success sentence. probe_failure_diagnostic builds records for
 * probes that got no answer. to_json serialises a record with a fixed key order and the full
 * unsigned latency range.
 */
#include "core/diagnostic.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orva::core {
namespace {

// Every expected record carries this URL, and the comparison covers the url field, so
// diagnose_answer must copy it unchanged.
constexpr const char* URL = "https://agenda.example.org/";
// The spaces after colons and commas show that JSON whitespace between tokens is accepted; most
// healthy rows reuse this body.
constexpr const char* HEALTHY =
    R"({"service": "orva-web", "reachable": true, "backend_reachable": true})";
// Copies of the header's message constants, held as std::string so they can fill
// AnswerCase::message in the table.
const std::string BACKEND_DOWN = std::string(MSG_PROBE_BACKEND_DOWN);
const std::string NOT_ORVA = std::string(MSG_PROBE_NOT_ORVA);
const std::string NO_DISCOVERY = std::string(MSG_PROBE_NO_DISCOVERY);

// One row of the table: the three inputs to diagnose_answer, the expected verdict flags and the
// expected sentence; name becomes the test's name through the lambda at the end of the
// instantiation.
struct AnswerCase {
    const char* name;
    int status;
    // nullopt stands for a body that was not read in full; that row expects the same verdict as an
    // unparseable body.
    std::optional<std::string> body;
    // Copied unchanged into the expected record in every row, so diagnose_answer always reports
    // the measured latency, whatever the verdict.
    std::uint64_t latency_ms;
    bool web_ok;
    bool backend_ok;
    std::string message;
};

class DiagnoseAnswer : public testing::TestWithParam<AnswerCase> {};

// The whole expected record is built, so any field not set here must keep its default value.
// address_ok is true in every row because an answer did arrive.
TEST_P(DiagnoseAnswer, FirstMatchingRowDecides) {
    const AnswerCase& c = GetParam();
    Diagnostic expected;
    expected.url = URL;
    expected.address_ok = true;
    expected.web_ok = c.web_ok;
    expected.backend_ok = c.backend_ok;
    expected.latency_ms = c.latency_ms;
    expected.message = c.message;
    // Relies on Diagnostic's equality operator, so a mismatch in any field fails the row.
    EXPECT_EQ(diagnose_answer(URL, c.status, c.body, c.latency_ms), expected);
}

// Worked order. A body that is not exactly one valid JSON document gives NO_DISCOVERY, even with
// status 301. Such bodies include HTML, an empty body, two documents, trailing bytes, invalid
// UTF-8, a NUL, a byte-order mark or a repeated key. A parsed body gives NOT_ORVA when it is not
// an object with service exactly "orva-web" or "ovra-web" and reachable the boolean true, even
// with status 500. After that, a status outside 200–299 (199 and 300 fail, 204 and 299 pass) or a
// backend_reachable other than the boolean true gives BACKEND_DOWN. Otherwise the wording depends
// on latency: 2500 ms is plain and 2501 is "lente", printed without digit grouping.
INSTANTIATE_TEST_SUITE_P(
    Table, DiagnoseAnswer,
    testing::Values(
        AnswerCase{.name = "Healthy",
                   .status = 200,
                   .body = HEALTHY,
                   .latency_ms = 120,
                   .web_ok = true,
                   .backend_ok = true,
                   .message = "Connexion vérifiée en 120 ms."},
        AnswerCase{.name = "HealthyUnderOneMillisecond",
                   .status = 200,
                   .body = HEALTHY,
                   .latency_ms = 0,
                   .web_ok = true,
                   .backend_ok = true,
                   .message = "Connexion vérifiée en 0 ms."},
        AnswerCase{.name = "ThresholdIsNotSlow",
                   .status = 200,
                   .body = HEALTHY,
                   .latency_ms = 2500,
                   .web_ok = true,
                   .backend_ok = true,
                   .message = "Connexion vérifiée en 2500 ms."},
        AnswerCase{.name = "JustAboveThresholdIsSlow",
                   .status = 200,
                   .body = HEALTHY,
                   .latency_ms = 2501,
                   .web_ok = true,
                   .backend_ok = true,
                   .message = "Connexion vérifiée, mais lente (2501 ms)."},
        AnswerCase{.name = "LargeLatencyNoGrouping",
                   .status = 204,
                   .body = HEALTHY,
                   .latency_ms = 12345,
                   .web_ok = true,
                   .backend_ok = true,
                   .message = "Connexion vérifiée, mais lente (12345 ms)."},
        AnswerCase{.name = "OvraWebAccepted",
                   .status = 200,
                   .body = R"({"service":"ovra-web","reachable":true,"backend_reachable":true})",
                   .latency_ms = 5,
                   .web_ok = true,
                   .backend_ok = true,
                   .message = "Connexion vérifiée en 5 ms."},
        AnswerCase{.name = "ExtraMembersIgnored",
                   .status = 299,
                   .body = R"({"version":"9","service":"orva-web","reachable":true,)"
                           R"("backend_reachable":true,"x":[1,{"y":null}]})",
                   .latency_ms = 7,
                   .web_ok = true,
                   .backend_ok = true,
                   .message = "Connexion vérifiée en 7 ms."},
        AnswerCase{.name = "Status503",
                   .status = 503,
                   .body = HEALTHY,
                   .latency_ms = 40,
                   .web_ok = true,
                   .backend_ok = false,
                   .message = BACKEND_DOWN},
        AnswerCase{.name = "Status199",
                   .status = 199,
                   .body = HEALTHY,
                   .latency_ms = 40,
                   .web_ok = true,
                   .backend_ok = false,
                   .message = BACKEND_DOWN},
        AnswerCase{.name = "Status300",
                   .status = 300,
                   .body = HEALTHY,
                   .latency_ms = 40,
                   .web_ok = true,
                   .backend_ok = false,
                   .message = BACKEND_DOWN},
        AnswerCase{.name = "BackendFalse",
                   .status = 200,
                   .body = R"({"service":"orva-web","reachable":true,"backend_reachable":false})",
                   .latency_ms = 40,
                   .web_ok = true,
                   .backend_ok = false,
                   .message = BACKEND_DOWN},
        AnswerCase{.name = "BackendMissing",
                   .status = 200,
                   .body = R"({"service":"orva-web","reachable":true})",
                   .latency_ms = 40,
                   .web_ok = true,
                   .backend_ok = false,
                   .message = BACKEND_DOWN},
        AnswerCase{.name = "BackendAsString",
                   .status = 200,
                   .body = R"({"service":"orva-web","reachable":true,"backend_reachable":"true"})",
                   .latency_ms = 40,
                   .web_ok = true,
                   .backend_ok = false,
                   .message = BACKEND_DOWN},
        AnswerCase{.name = "BackendAsNumber",
                   .status = 200,
                   .body = R"({"service":"orva-web","reachable":true,"backend_reachable":1})",
                   .latency_ms = 40,
                   .web_ok = true,
                   .backend_ok = false,
                   .message = BACKEND_DOWN},
        AnswerCase{.name = "ServiceUpperCase",
                   .status = 200,
                   .body = R"({"service":"ORVA-WEB","reachable":true,"backend_reachable":true})",
                   .latency_ms = 40,
                   .web_ok = false,
                   .backend_ok = false,
                   .message = NOT_ORVA},
        AnswerCase{.name = "ServiceOther",
                   .status = 200,
                   .body = R"({"service":"orva-api","reachable":true,"backend_reachable":true})",
                   .latency_ms = 40,
                   .web_ok = false,
                   .backend_ok = false,
                   .message = NOT_ORVA},
        AnswerCase{.name = "ServiceWithSpace",
                   .status = 200,
                   .body = R"({"service":"orva-web ","reachable":true,"backend_reachable":true})",
                   .latency_ms = 40,
                   .web_ok = false,
                   .backend_ok = false,
                   .message = NOT_ORVA},
        AnswerCase{.name = "ServiceNotString",
                   .status = 200,
                   .body = R"({"service":["orva-web"],"reachable":true,"backend_reachable":true})",
                   .latency_ms = 40,
                   .web_ok = false,
                   .backend_ok = false,
                   .message = NOT_ORVA},
        AnswerCase{.name = "ServiceMissing",
                   .status = 200,
                   .body = R"({"reachable":true,"backend_reachable":true})",
                   .latency_ms = 40,
                   .web_ok = false,
                   .backend_ok = false,
                   .message = NOT_ORVA},
        AnswerCase{.name = "ReachableAsString",
                   .status = 200,
                   .body = R"({"service":"orva-web","reachable":"true","backend_reachable":true})",
                   .latency_ms = 40,
                   .web_ok = false,
                   .backend_ok = false,
                   .message = NOT_ORVA},
        AnswerCase{.name = "ReachableFalse",
                   .status = 200,
                   .body = R"({"service":"orva-web","reachable":false,"backend_reachable":true})",
                   .latency_ms = 40,
                   .web_ok = false,
                   .backend_ok = false,
                   .message = NOT_ORVA},
        AnswerCase{.name = "NotOrvaBeatsBadStatus",
                   .status = 500,
                   .body = R"({"service":"other"})",
                   .latency_ms = 40,
                   .web_ok = false,
                   .backend_ok = false,
                   .message = NOT_ORVA},
        AnswerCase{.name = "ArrayBody",
                   .status = 200,
                   .body = R"([{"service":"orva-web","reachable":true}])",
                   .latency_ms = 40,
                   .web_ok = false,
                   .backend_ok = false,
                   .message = NOT_ORVA},
        AnswerCase{.name = "NumberBody",
                   .status = 200,
                   .body = "42",
                   .latency_ms = 40,
                   .web_ok = false,
                   .backend_ok = false,
                   .message = NOT_ORVA},
        AnswerCase{.name = "StringBody",
                   .status = 200,
                   .body = R"("orva-web")",
                   .latency_ms = 40,
                   .web_ok = false,
                   .backend_ok = false,
                   .message = NOT_ORVA},
        AnswerCase{.name = "NullBody",
                   .status = 200,
                   .body = "null",
                   .latency_ms = 40,
                   .web_ok = false,
                   .backend_ok = false,
                   .message = NOT_ORVA},
        AnswerCase{.name = "SurroundingWhiteSpaceIsFine",
                   .status = 200,
                   .body = std::string(" \n") + HEALTHY + "\r\n",
                   .latency_ms = 40,
                   .web_ok = true,
                   .backend_ok = true,
                   .message = "Connexion vérifiée en 40 ms."},
        AnswerCase{.name = "HtmlBody",
                   .status = 200,
                   .body = "<!doctype html><html><body>Agenda</body></html>",
                   .latency_ms = 40,
                   .web_ok = false,
                   .backend_ok = false,
                   .message = NO_DISCOVERY},
        AnswerCase{.name = "EmptyBody",
                   .status = 200,
                   .body = "",
                   .latency_ms = 40,
                   .web_ok = false,
                   .backend_ok = false,
                   .message = NO_DISCOVERY},
        AnswerCase{.name = "TwoDocuments",
                   .status = 200,
                   .body = std::string(HEALTHY) + HEALTHY,
                   .latency_ms = 40,
                   .web_ok = false,
                   .backend_ok = false,
                   .message = NO_DISCOVERY},
        AnswerCase{.name = "TrailingGarbage",
                   .status = 200,
                   .body = std::string(HEALTHY) + "x",
                   .latency_ms = 40,
                   .web_ok = false,
                   .backend_ok = false,
                   .message = NO_DISCOVERY},
        AnswerCase{.name = "TruncatedDocument",
                   .status = 200,
                   .body = R"({"service":"orva-web","reachable":tr)",
                   .latency_ms = 40,
                   .web_ok = false,
                   .backend_ok = false,
                   .message = NO_DISCOVERY},
        AnswerCase{
            .name = "InvalidUtf8InString",
            .status = 200,
            .body = "{\"service\":\"orva-web\",\"reachable\":true,\"backend_reachable\":true,"
                    "\"n\":\"\xff\"}",
            .latency_ms = 40,
            .web_ok = false,
            .backend_ok = false,
            .message = NO_DISCOVERY},
        AnswerCase{.name = "BodyNotReadInFull",
                   .status = 200,
                   .body = std::nullopt,
                   .latency_ms = 40,
                   .web_ok = false,
                   .backend_ok = false,
                   .message = NO_DISCOVERY},
        // The reader would stop at a raw NUL and skip a byte-order mark: neither is a document.
        AnswerCase{.name = "RawNulThenGarbage",
                   .status = 200,
                   .body = std::string(HEALTHY) + std::string(1, '\0') + "<html>",
                   .latency_ms = 40,
                   .web_ok = false,
                   .backend_ok = false,
                   .message = NO_DISCOVERY},
        AnswerCase{.name = "ByteOrderMark",
                   .status = 200,
                   .body = std::string("\xEF\xBB\xBF") + HEALTHY,
                   .latency_ms = 40,
                   .web_ok = false,
                   .backend_ok = false,
                   .message = NO_DISCOVERY},
        AnswerCase{.name = "RepeatedKey",
                   .status = 200,
                   .body = R"({"service":"orva-web","reachable":false,"reachable":true,)"
                           R"("backend_reachable":true})",
                   .latency_ms = 40,
                   .web_ok = false,
                   .backend_ok = false,
                   .message = NO_DISCOVERY},
        AnswerCase{.name = "RedirectWithHtml",
                   .status = 301,
                   .body = "<a href=\"/x\">moved</a>",
                   .latency_ms = 3,
                   .web_ok = false,
                   .backend_ok = false,
                   .message = NO_DISCOVERY}),
    [](const testing::TestParamInfo<AnswerCase>& row) { return std::string(row.param.name); });

// Runs 3 statuses × 4 bodies = 12 answers, covering the success, BACKEND_DOWN, NOT_ORVA and
// NO_DISCOVERY paths.
TEST(DiagnoseAnswerInvariants, VerdictsAreOrdered) {
    // backend_ok implies web_ok implies address_ok, whatever the answer.
    for (int status : {200, 404, 503}) {
        // "[]" parses but is no object, "<html>" does not parse, and the last body has no
        // reachable member, so each lands on a different early verdict.
        for (const char* body : {HEALTHY, "[]", "<html>", R"({"service":"orva-web"})"}) {
            // The latency of 9 ms affects only the sentence, which this test does not inspect.
            const Diagnostic d = diagnose_answer(URL, status, std::string(body), 9);
            EXPECT_TRUE(d.address_ok);
            // Streaming the status and body labels which of the twelve combinations broke the
            // ordering.
            EXPECT_TRUE(!d.backend_ok || d.web_ok) << status << " " << body;
        }
    }
}

// One row for an answerless probe: the failure kind, the expected address_ok and the exact
// sentence.
struct FailureCase {
    const char* name;
    ProbeFailure failure;
    bool address_ok;
    // A string_view into a string literal, which lives for the whole program, so the rows stay
    // valid for every test that reads them.
    std::string_view message;
};

class ProbeFailureRecord : public testing::TestWithParam<FailureCase> {};

// web_ok, backend_ok and latency_ms keep their defaults in the expected record, so a failed probe
// reports both verdicts false and zero latency.
TEST_P(ProbeFailureRecord, CarriesTheSentenceAndNoLatency) {
    const FailureCase& c = GetParam();
    Diagnostic expected;
    expected.url = URL;
    expected.address_ok = c.address_ok;
    expected.message = std::string(c.message);
    EXPECT_EQ(probe_failure_diagnostic(URL, c.failure), expected);
}

// address_ok is false only for ClientUnavailable and BadDiscoveryUrl, and true for Timeout,
// Connect and Transfer. The sentences are compared byte for byte, typographic apostrophes
// included.
INSTANTIATE_TEST_SUITE_P(
    Table, ProbeFailureRecord,
    testing::Values(
        FailureCase{"ClientUnavailable", ProbeFailure::ClientUnavailable, false,
                    "Test réseau indisponible sur ce poste."},
        FailureCase{"BadDiscoveryUrl", ProbeFailure::BadDiscoveryUrl, false, "Adresse invalide."},
        FailureCase{"Timeout", ProbeFailure::Timeout, true,
                    "Le serveur n’a pas répondu à temps. Vérifiez votre connexion Internet."},
        FailureCase{"Connect", ProbeFailure::Connect, true,
                    "Serveur injoignable. Vérifiez l’adresse et votre connexion Internet."},
        FailureCase{"Transfer", ProbeFailure::Transfer, true,
                    "Échec de la connexion sécurisée au serveur."}),
    [](const testing::TestParamInfo<FailureCase>& row) { return std::string(row.param.name); });

// dump() with no arguments gives compact JSON, so the expected string fixes both the key order
// (url, address_ok, web_ok, backend_ok, latency_ms, message) and the absence of spaces.
TEST(DiagnosticJson, KeysInFixedOrderAndLatencyAlwaysANumber) {
    // 84 ms is under the 2500 ms threshold, so the plain sentence is expected.
    Diagnostic d = diagnose_answer(URL, 200, std::string(HEALTHY), 84);
    EXPECT_EQ(to_json(d).dump(),
              R"({"url":"https://agenda.example.org/","address_ok":true,"web_ok":true,)"
              R"("backend_ok":true,"latency_ms":84,"message":"Connexion vérifiée en 84 ms."})");

    // failure_diagnostic keeps the URL as given, surrounding spaces included, sets all three
    // verdicts false, and still writes latency_ms as the number 0.
    const Diagnostic refused = failure_diagnostic("  http://x ", "Refus.");
    EXPECT_EQ(to_json(refused).dump(),
              R"({"url":"  http://x ","address_ok":false,"web_ok":false,"backend_ok":false,)"
              R"("latency_ms":0,"message":"Refus."})");
}

TEST(DiagnosticJson, LatencyKeepsFullUnsignedRange) {
    Diagnostic d;
    // 2^64 − 1 cannot be held exactly by a double or by a signed 64-bit integer, so printing it
    // digit for digit proves the JSON value keeps the unsigned integer.
    d.latency_ms = 18446744073709551615u;
    EXPECT_EQ(to_json(d)["latency_ms"].dump(), "18446744073709551615");
}

}  // namespace
}  // namespace orva::core
