#include "core/diagnostic.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orva::core {
namespace {

constexpr const char* URL = "https://agenda.example.org/";
constexpr const char* HEALTHY =
    R"({"service": "orva-web", "reachable": true, "backend_reachable": true})";
const std::string BACKEND_DOWN = std::string(MSG_PROBE_BACKEND_DOWN);
const std::string NOT_ORVA = std::string(MSG_PROBE_NOT_ORVA);
const std::string NO_DISCOVERY = std::string(MSG_PROBE_NO_DISCOVERY);

struct AnswerCase {
    const char* name;
    int status;
    std::optional<std::string> body;
    std::uint64_t latency_ms;
    bool web_ok;
    bool backend_ok;
    std::string message;
};

class DiagnoseAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(DiagnoseAnswer, FirstMatchingRowDecides) {
    const AnswerCase& c = GetParam();
    Diagnostic expected;
    expected.url = URL;
    expected.address_ok = true;
    expected.web_ok = c.web_ok;
    expected.backend_ok = c.backend_ok;
    expected.latency_ms = c.latency_ms;
    expected.message = c.message;
    EXPECT_EQ(diagnose_answer(URL, c.status, c.body, c.latency_ms), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DiagnoseAnswer,
    testing::Values(
        AnswerCase{"Healthy", 200, HEALTHY, 120, true, true, "Connexion vérifiée en 120 ms."},
        AnswerCase{"HealthyUnderOneMillisecond", 200, HEALTHY, 0, true, true,
                   "Connexion vérifiée en 0 ms."},
        AnswerCase{"ThresholdIsNotSlow", 200, HEALTHY, 2500, true, true,
                   "Connexion vérifiée en 2500 ms."},
        AnswerCase{"JustAboveThresholdIsSlow", 200, HEALTHY, 2501, true, true,
                   "Connexion vérifiée, mais lente (2501 ms)."},
        AnswerCase{"LargeLatencyNoGrouping", 204, HEALTHY, 12345, true, true,
                   "Connexion vérifiée, mais lente (12345 ms)."},
        AnswerCase{"OvraWebAccepted", 200,
                   R"({"service":"ovra-web","reachable":true,"backend_reachable":true})", 5, true,
                   true, "Connexion vérifiée en 5 ms."},
        AnswerCase{"ExtraMembersIgnored", 299,
                   R"({"version":"9","service":"orva-web","reachable":true,)"
                   R"("backend_reachable":true,"x":[1,{"y":null}]})",
                   7, true, true, "Connexion vérifiée en 7 ms."},
        AnswerCase{"Status503", 503, HEALTHY, 40, true, false, BACKEND_DOWN},
        AnswerCase{"Status199", 199, HEALTHY, 40, true, false, BACKEND_DOWN},
        AnswerCase{"Status300", 300, HEALTHY, 40, true, false, BACKEND_DOWN},
        AnswerCase{"BackendFalse", 200,
                   R"({"service":"orva-web","reachable":true,"backend_reachable":false})", 40, true,
                   false, BACKEND_DOWN},
        AnswerCase{"BackendMissing", 200, R"({"service":"orva-web","reachable":true})", 40, true,
                   false, BACKEND_DOWN},
        AnswerCase{"BackendAsString", 200,
                   R"({"service":"orva-web","reachable":true,"backend_reachable":"true"})", 40,
                   true, false, BACKEND_DOWN},
        AnswerCase{"BackendAsNumber", 200,
                   R"({"service":"orva-web","reachable":true,"backend_reachable":1})", 40, true,
                   false, BACKEND_DOWN},
        AnswerCase{"ServiceUpperCase", 200,
                   R"({"service":"ORVA-WEB","reachable":true,"backend_reachable":true})", 40, false,
                   false, NOT_ORVA},
        AnswerCase{"ServiceOther", 200,
                   R"({"service":"orva-api","reachable":true,"backend_reachable":true})", 40, false,
                   false, NOT_ORVA},
        AnswerCase{"ServiceWithSpace", 200,
                   R"({"service":"orva-web ","reachable":true,"backend_reachable":true})", 40,
                   false, false, NOT_ORVA},
        AnswerCase{"ServiceNotString", 200,
                   R"({"service":["orva-web"],"reachable":true,"backend_reachable":true})", 40,
                   false, false, NOT_ORVA},
        AnswerCase{"ServiceMissing", 200, R"({"reachable":true,"backend_reachable":true})", 40,
                   false, false, NOT_ORVA},
        AnswerCase{"ReachableAsString", 200,
                   R"({"service":"orva-web","reachable":"true","backend_reachable":true})", 40,
                   false, false, NOT_ORVA},
        AnswerCase{"ReachableFalse", 200,
                   R"({"service":"orva-web","reachable":false,"backend_reachable":true})", 40,
                   false, false, NOT_ORVA},
        AnswerCase{"NotOrvaBeatsBadStatus", 500, R"({"service":"other"})", 40, false, false,
                   NOT_ORVA},
        AnswerCase{"ArrayBody", 200, R"([{"service":"orva-web","reachable":true}])", 40, false,
                   false, NOT_ORVA},
        AnswerCase{"NumberBody", 200, "42", 40, false, false, NOT_ORVA},
        AnswerCase{"StringBody", 200, R"("orva-web")", 40, false, false, NOT_ORVA},
        AnswerCase{"NullBody", 200, "null", 40, false, false, NOT_ORVA},
        AnswerCase{"SurroundingWhiteSpaceIsFine", 200, std::string(" \n") + HEALTHY + "\r\n", 40,
                   true, true, "Connexion vérifiée en 40 ms."},
        AnswerCase{"HtmlBody", 200, "<!doctype html><html><body>Agenda</body></html>", 40, false,
                   false, NO_DISCOVERY},
        AnswerCase{"EmptyBody", 200, "", 40, false, false, NO_DISCOVERY},
        AnswerCase{"TwoDocuments", 200, std::string(HEALTHY) + HEALTHY, 40, false, false,
                   NO_DISCOVERY},
        AnswerCase{"TrailingGarbage", 200, std::string(HEALTHY) + "x", 40, false, false,
                   NO_DISCOVERY},
        AnswerCase{"TruncatedDocument", 200, R"({"service":"orva-web","reachable":tr)", 40, false,
                   false, NO_DISCOVERY},
        AnswerCase{"InvalidUtf8InString", 200,
                   "{\"service\":\"orva-web\",\"reachable\":true,\"backend_reachable\":true,"
                   "\"n\":\"\xff\"}",
                   40, false, false, NO_DISCOVERY},
        AnswerCase{"BodyNotReadInFull", 200, std::nullopt, 40, false, false, NO_DISCOVERY},
        // The reader would stop at a raw NUL and skip a byte-order mark: neither is a document.
        AnswerCase{"RawNulThenGarbage", 200, std::string(HEALTHY) + std::string(1, '\0') + "<html>",
                   40, false, false, NO_DISCOVERY},
        AnswerCase{"ByteOrderMark", 200, std::string("\xEF\xBB\xBF") + HEALTHY, 40, false, false,
                   NO_DISCOVERY},
        AnswerCase{"RepeatedKey", 200,
                   R"({"service":"orva-web","reachable":false,"reachable":true,)"
                   R"("backend_reachable":true})",
                   40, false, false, NO_DISCOVERY},
        AnswerCase{"RedirectWithHtml", 301, "<a href=\"/x\">moved</a>", 3, false, false,
                   NO_DISCOVERY}),
    [](const testing::TestParamInfo<AnswerCase>& row) { return std::string(row.param.name); });

TEST(DiagnoseAnswerInvariants, VerdictsAreOrdered) {
    // backend_ok implies web_ok implies address_ok, whatever the answer.
    for (int status : {200, 404, 503}) {
        for (const char* body : {HEALTHY, "[]", "<html>", R"({"service":"orva-web"})"}) {
            const Diagnostic d = diagnose_answer(URL, status, std::string(body), 9);
            EXPECT_TRUE(d.address_ok);
            EXPECT_TRUE(!d.backend_ok || d.web_ok) << status << " " << body;
        }
    }
}

struct FailureCase {
    const char* name;
    ProbeFailure failure;
    bool address_ok;
    std::string_view message;
};

class ProbeFailureRecord : public testing::TestWithParam<FailureCase> {};

TEST_P(ProbeFailureRecord, CarriesTheSentenceAndNoLatency) {
    const FailureCase& c = GetParam();
    Diagnostic expected;
    expected.url = URL;
    expected.address_ok = c.address_ok;
    expected.message = std::string(c.message);
    EXPECT_EQ(probe_failure_diagnostic(URL, c.failure), expected);
}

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

TEST(DiagnosticJson, KeysInFixedOrderAndLatencyAlwaysANumber) {
    Diagnostic d = diagnose_answer(URL, 200, std::string(HEALTHY), 84);
    EXPECT_EQ(to_json(d).dump(),
              R"({"url":"https://agenda.example.org/","address_ok":true,"web_ok":true,)"
              R"("backend_ok":true,"latency_ms":84,"message":"Connexion vérifiée en 84 ms."})");

    const Diagnostic refused = failure_diagnostic("  http://x ", "Refus.");
    EXPECT_EQ(to_json(refused).dump(),
              R"({"url":"  http://x ","address_ok":false,"web_ok":false,"backend_ok":false,)"
              R"("latency_ms":0,"message":"Refus."})");
}

TEST(DiagnosticJson, LatencyKeepsFullUnsignedRange) {
    Diagnostic d;
    d.latency_ms = 18446744073709551615u;
    EXPECT_EQ(to_json(d)["latency_ms"].dump(), "18446744073709551615");
}

}  // namespace
}  // namespace orva::core
