// The probe against a real loopback HTTPS server: every outcome is produced by an exchange.
#include "probe/probe.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/https_test_server.h"

namespace orva::probe {
using net::TrustAnchors;
namespace {

using namespace std::chrono_literals;
using test::HttpsTestServer;
using test::TestPki;

const std::string HEALTHY = R"({"service":"orva-web","reachable":true,"backend_reachable":true})";

core::CanonicalUrl canonical(const std::string& text) {
    auto url = core::normalize_server_address(text);
    if (!url) {
        ADD_FAILURE() << text << ": " << url.error();
        return {};
    }
    return *url;
}

ProbeOptions trusting_test_ca() {
    return ProbeOptions{TrustAnchors::from_pem(TestPki::instance().read("ca.pem")), std::nullopt};
}

std::string fill(std::string_view pattern, std::uint64_t latency_ms) {
    std::string text(pattern);
    const auto at = text.find("{}");
    if (at != std::string::npos) {
        text.replace(at, 2, std::to_string(latency_ms));
    }
    return text;
}

struct ExchangeCase {
    const char* name;
    std::vector<std::string> server;  // arguments of https_test_server.py
    bool rogue_certificate;
    int limit_seconds;
    bool address_ok;
    bool web_ok;
    bool backend_ok;
    std::string_view message;      // "{}" stands for the measured latency
    std::uint64_t min_latency_ms;  // answers only; 0 otherwise
};

class ProbeExchange : public testing::TestWithParam<ExchangeCase> {};

TEST_P(ProbeExchange, YieldsTheExpectedRecord) {
    const ExchangeCase& c = GetParam();
    HttpsTestServer server(c.server, c.rogue_certificate);
    const core::CanonicalUrl url = canonical("127.0.0.1:" + std::to_string(server.port()));
    ASSERT_EQ(url.text, server.url());

    const auto started = std::chrono::steady_clock::now();
    const core::Diagnostic d =
        probe_blocking(url, std::chrono::seconds(c.limit_seconds), trusting_test_ca());
    const auto elapsed = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(d.url, server.url()) << "the record names the server, not the discovery URL";
    EXPECT_EQ(d.address_ok, c.address_ok);
    EXPECT_EQ(d.web_ok, c.web_ok);
    EXPECT_EQ(d.backend_ok, c.backend_ok);
    EXPECT_EQ(d.message, fill(c.message, d.latency_ms));
    const bool answered = c.address_ok && c.message != core::MSG_PROBE_TIMEOUT &&
                          c.message != core::MSG_PROBE_UNREACHABLE &&
                          c.message != core::MSG_PROBE_TRANSFER_FAILED;
    if (answered) {
        EXPECT_GE(d.latency_ms, c.min_latency_ms);
        EXPECT_LE(std::chrono::milliseconds(d.latency_ms), elapsed);
    } else {
        EXPECT_EQ(d.latency_ms, 0u);
    }
    EXPECT_LT(elapsed, std::chrono::seconds(c.limit_seconds) + 2s) << "the limit was not kept";
}

const std::string MIB_PLUS_ONE = std::to_string(1024 * 1024 + 1);
const std::string MIB = std::to_string(1024 * 1024);

INSTANTIATE_TEST_SUITE_P(
    Loopback, ProbeExchange,
    testing::Values(
        ExchangeCase{.name = "Healthy",
                     .server = {"--body", HEALTHY, "--delay-ms", "120"},
                     .rogue_certificate = false,
                     .limit_seconds = 5,
                     .address_ok = true,
                     .web_ok = true,
                     .backend_ok = true,
                     .message = core::MSG_PROBE_OK,
                     .min_latency_ms = 120},
        ExchangeCase{.name = "Slow",
                     .server = {"--body", HEALTHY, "--delay-ms", "2520"},
                     .rogue_certificate = false,
                     .limit_seconds = 10,
                     .address_ok = true,
                     .web_ok = true,
                     .backend_ok = true,
                     .message = core::MSG_PROBE_OK_SLOW,
                     .min_latency_ms = 2501},
        ExchangeCase{.name = "HealthyDocumentWith503",
                     .server = {"--status", "503", "--body", HEALTHY},
                     .rogue_certificate = false,
                     .limit_seconds = 5,
                     .address_ok = true,
                     .web_ok = true,
                     .backend_ok = false,
                     .message = core::MSG_PROBE_BACKEND_DOWN,
                     .min_latency_ms = 0},
        ExchangeCase{
            .name = "OvraWeb",
            .server = {"--body",
                       R"({"service":"ovra-web","reachable":true,"backend_reachable":true})"},
            .rogue_certificate = false,
            .limit_seconds = 5,
            .address_ok = true,
            .web_ok = true,
            .backend_ok = true,
            .message = core::MSG_PROBE_OK,
            .min_latency_ms = 0},
        ExchangeCase{
            .name = "BackendDown",
            .server = {"--body",
                       R"({"service":"orva-web","reachable":true,"backend_reachable":false})"},
            .rogue_certificate = false,
            .limit_seconds = 5,
            .address_ok = true,
            .web_ok = true,
            .backend_ok = false,
            .message = core::MSG_PROBE_BACKEND_DOWN,
            .min_latency_ms = 0},
        ExchangeCase{
            .name = "OtherService",
            .server = {"--body",
                       R"({"service":"nextcloud","reachable":true,"backend_reachable":true})"},
            .rogue_certificate = false,
            .limit_seconds = 5,
            .address_ok = true,
            .web_ok = false,
            .backend_ok = false,
            .message = core::MSG_PROBE_NOT_ORVA,
            .min_latency_ms = 0},
        ExchangeCase{
            .name = "ReachableAsString",
            .server = {"--body",
                       R"({"service":"orva-web","reachable":"true","backend_reachable":true})"},
            .rogue_certificate = false,
            .limit_seconds = 5,
            .address_ok = true,
            .web_ok = false,
            .backend_ok = false,
            .message = core::MSG_PROBE_NOT_ORVA,
            .min_latency_ms = 0},
        ExchangeCase{.name = "ArrayBody",
                     .server = {"--body", "[1,2]"},
                     .rogue_certificate = false,
                     .limit_seconds = 5,
                     .address_ok = true,
                     .web_ok = false,
                     .backend_ok = false,
                     .message = core::MSG_PROBE_NOT_ORVA,
                     .min_latency_ms = 0},
        ExchangeCase{.name = "NumberBody",
                     .server = {"--body", "7"},
                     .rogue_certificate = false,
                     .limit_seconds = 5,
                     .address_ok = true,
                     .web_ok = false,
                     .backend_ok = false,
                     .message = core::MSG_PROBE_NOT_ORVA,
                     .min_latency_ms = 0},
        ExchangeCase{.name = "StringBody",
                     .server = {"--body", R"("orva-web")"},
                     .rogue_certificate = false,
                     .limit_seconds = 5,
                     .address_ok = true,
                     .web_ok = false,
                     .backend_ok = false,
                     .message = core::MSG_PROBE_NOT_ORVA,
                     .min_latency_ms = 0},
        ExchangeCase{.name = "HtmlBody",
                     .server = {"--content-type", "text/html", "--body",
                                "<!doctype html><p>Agenda</p>", "--delay-ms", "30"},
                     .rogue_certificate = false,
                     .limit_seconds = 5,
                     .address_ok = true,
                     .web_ok = false,
                     .backend_ok = false,
                     .message = core::MSG_PROBE_NO_DISCOVERY,
                     .min_latency_ms = 30},
        // A redirect is the answer: its own body is judged and its status is not good. Were it
        // followed, the redirect to itself would loop and fail instead.
        ExchangeCase{.name = "RedirectNotFollowed",
                     .server = {"--status", "301", "--header", "Location: /mobile/setup/", "--body",
                                HEALTHY},
                     .rogue_certificate = false,
                     .limit_seconds = 5,
                     .address_ok = true,
                     .web_ok = true,
                     .backend_ok = false,
                     .message = core::MSG_PROBE_BACKEND_DOWN,
                     .min_latency_ms = 0},
        ExchangeCase{.name = "BodyOfExactlyOneMebibyte",
                     .server = {"--json-string-bytes", MIB},
                     .rogue_certificate = false,
                     .limit_seconds = 5,
                     .address_ok = true,
                     .web_ok = false,
                     .backend_ok = false,
                     .message = core::MSG_PROBE_NOT_ORVA,
                     .min_latency_ms = 0},
        ExchangeCase{.name = "BodyOverOneMebibyteIsNoDocument",
                     .server = {"--json-string-bytes", MIB_PLUS_ONE},
                     .rogue_certificate = false,
                     .limit_seconds = 5,
                     .address_ok = true,
                     .web_ok = false,
                     .backend_ok = false,
                     .message = core::MSG_PROBE_NO_DISCOVERY,
                     .min_latency_ms = 0},
        ExchangeCase{.name = "BodyCutOffByTheLimit",
                     .server = {"--mode", "stall-body", "--body", HEALTHY, "--delay-ms", "20"},
                     .rogue_certificate = false,
                     .limit_seconds = 1,
                     .address_ok = true,
                     .web_ok = false,
                     .backend_ok = false,
                     .message = core::MSG_PROBE_NO_DISCOVERY,
                     .min_latency_ms = 20},
        ExchangeCase{.name = "UntrustedCertificate",
                     .server = {"--body", HEALTHY},
                     .rogue_certificate = true,
                     .limit_seconds = 5,
                     .address_ok = true,
                     .web_ok = false,
                     .backend_ok = false,
                     .message = core::MSG_PROBE_UNREACHABLE,
                     .min_latency_ms = 0},
        ExchangeCase{.name = "NeverAnswers",
                     .server = {"--mode", "hang"},
                     .rogue_certificate = false,
                     .limit_seconds = 1,
                     .address_ok = true,
                     .web_ok = false,
                     .backend_ok = false,
                     .message = core::MSG_PROBE_TIMEOUT,
                     .min_latency_ms = 0},
        ExchangeCase{.name = "NeverStartsTls",
                     .server = {"--mode", "no-handshake"},
                     .rogue_certificate = false,
                     .limit_seconds = 1,
                     .address_ok = true,
                     .web_ok = false,
                     .backend_ok = false,
                     .message = core::MSG_PROBE_TIMEOUT,
                     .min_latency_ms = 0},
        ExchangeCase{.name = "ClosedAfterHandshake",
                     .server = {"--mode", "close"},
                     .rogue_certificate = false,
                     .limit_seconds = 5,
                     .address_ok = true,
                     .web_ok = false,
                     .backend_ok = false,
                     .message = core::MSG_PROBE_TRANSFER_FAILED,
                     .min_latency_ms = 0}),
    [](const testing::TestParamInfo<ExchangeCase>& row) { return std::string(row.param.name); });

TEST(Probe, ConnectionRefusedIsUnreachable) {
    const int port = test::unused_loopback_port();
    const core::CanonicalUrl url = canonical("https://127.0.0.1:" + std::to_string(port));
    const core::Diagnostic d = probe_blocking(url, 5s, trusting_test_ca());
    core::Diagnostic expected =
        core::failure_diagnostic("https://127.0.0.1:" + std::to_string(port) + "/",
                                 std::string(core::MSG_PROBE_UNREACHABLE));
    expected.address_ok = true;
    EXPECT_EQ(d, expected);
}

TEST(Probe, UnusableTrustAnchorsMeanNoNetworkTest) {
    HttpsTestServer server({"--body", HEALTHY});
    const core::Diagnostic d = probe_blocking(
        canonical(server.url()), 5s, {TrustAnchors::from_pem("not a certificate"), std::nullopt});
    EXPECT_EQ(
        d, core::failure_diagnostic(server.url(), std::string(core::MSG_PROBE_CLIENT_UNAVAILABLE)));
}

TEST(Probe, SendsOneGetWithOnlyItsOwnHeaders) {
    const std::string log = TestPki::instance().file("requests.log");
    HttpsTestServer server({"--body", HEALTHY, "--request-log", log});
    // Any path typed with the address is dropped; the probe asks for the discovery document.
    const core::Diagnostic d =
        probe_blocking(canonical(server.url() + "dashboard/"), 5s, trusting_test_ca());
    ASSERT_TRUE(d.backend_ok) << d.message;

    std::ifstream in(log, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "GET /mobile/setup/ HTTP/1.1");
    EXPECT_EQ(lines.back(), "--");
    std::set<std::string> headers(lines.begin() + 1, lines.end() - 1);
    EXPECT_EQ(headers, (std::set<std::string>{"Host: 127.0.0.1:" + std::to_string(server.port()),
                                              "User-Agent: ORVA-Agenda-Desktop/1.0.0",
                                              "Accept: application/json"}));
}

TEST(Probe, BuiltInRootsIgnoreTheSystemStoreAndItsVariables) {
    // The built-in list is the public web PKI only; the system's variables pointing at the test
    // CA change nothing.
    HttpsTestServer server({"--body", HEALTHY});
    const std::string ca = TestPki::instance().file("ca.pem");
    ::setenv("SSL_CERT_FILE", ca.c_str(), 1);
    ::setenv("SSL_CERT_DIR", TestPki::instance().dir.c_str(), 1);
    ::setenv("CURL_CA_BUNDLE", ca.c_str(), 1);
    const core::Diagnostic d = probe_blocking(canonical(server.url()), 5s);
    ::unsetenv("SSL_CERT_FILE");
    ::unsetenv("SSL_CERT_DIR");
    ::unsetenv("CURL_CA_BUNDLE");
    EXPECT_EQ(d.message, core::MSG_PROBE_UNREACHABLE);
    EXPECT_TRUE(d.address_ok);
}

TEST(Probe, RunProbeDeliversOnAWorkerThread) {
    HttpsTestServer healthy({"--body", HEALTHY});
    HttpsTestServer hanging({"--mode", "hang"});
    base::Executor executor(2);
    std::promise<std::pair<core::Diagnostic, std::thread::id>> slow_result;
    std::promise<std::pair<core::Diagnostic, std::thread::id>> fast_result;
    // The hanging probe is queued first; the healthy one still completes on the other worker.
    run_probe(
        canonical(hanging.url()), 4s, executor,
        [&](core::Diagnostic d) {
            slow_result.set_value({d, std::this_thread::get_id()});
        },
        trusting_test_ca());
    run_probe(
        canonical(healthy.url()), 5s, executor,
        [&](core::Diagnostic d) {
            fast_result.set_value({d, std::this_thread::get_id()});
        },
        trusting_test_ca());
    auto fast = fast_result.get_future();
    ASSERT_EQ(fast.wait_for(3s), std::future_status::ready);
    const auto [healthy_record, healthy_thread] = fast.get();
    EXPECT_TRUE(healthy_record.backend_ok) << healthy_record.message;
    EXPECT_NE(healthy_thread, std::this_thread::get_id());
    auto slow = slow_result.get_future();
    ASSERT_EQ(slow.wait_for(8s), std::future_status::ready);
    EXPECT_EQ(slow.get().first.message, core::MSG_PROBE_TIMEOUT);
}

// The application's run time: probes waiting on a silent server hold no other probe back.
TEST(Probe, SilentServersDoNotDelayAHealthyCheck) {
    HttpsTestServer healthy({"--body", HEALTHY});
    HttpsTestServer silent({"--mode", "hang"});
    std::atomic<int> timed_out{0};
    std::promise<void> all_timed_out;
    std::promise<core::Diagnostic> answer;
    base::Executor executor(base::RUN_TIME_THREADS, base::RUN_TIME_MAX_THREADS);
    for (int i = 0; i < 3; ++i) {
        run_probe(
            canonical(silent.url()), 3s, executor,
            [&](core::Diagnostic d) {
                if (d.message == core::MSG_PROBE_TIMEOUT && ++timed_out == 3) {
                    all_timed_out.set_value();
                }
            },
            trusting_test_ca());
    }
    std::this_thread::sleep_for(200ms);  // the three requests are out and waiting
    const auto asked = std::chrono::steady_clock::now();
    run_probe(
        canonical(healthy.url()), 5s, executor,
        [&](core::Diagnostic d) { answer.set_value(std::move(d)); }, trusting_test_ca());
    auto healthy_answer = answer.get_future();
    ASSERT_EQ(healthy_answer.wait_for(2s), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1500ms);
    EXPECT_TRUE(healthy_answer.get().backend_ok);
    EXPECT_EQ(all_timed_out.get_future().wait_for(8s), std::future_status::ready);
}

TEST(Probe, StoppingTheExecutorAbandonsARunningProbe) {
    HttpsTestServer hanging({"--mode", "hang"});
    base::Executor executor(1);
    std::atomic<bool> called{false};
    run_probe(
        canonical(hanging.url()), 30s, executor, [&](core::Diagnostic) { called = true; },
        trusting_test_ca());
    std::this_thread::sleep_for(300ms);  // the request is out and waiting for an answer
    const auto started = std::chrono::steady_clock::now();
    executor.shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_FALSE(called.load());
}

TEST(Probe, RunProbeOnAStoppedExecutorStillAnswers) {
    base::Executor executor(1);
    executor.shutdown();
    std::optional<core::Diagnostic> result;
    run_probe(canonical("agenda.example.org"), 5s, executor,
              [&](core::Diagnostic d) { result = std::move(d); });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, core::failure_diagnostic("https://agenda.example.org/",
                                                std::string(core::MSG_PROBE_CLIENT_UNAVAILABLE)));
}

struct ProxyCase {
    const char* name;
    std::vector<std::string> proxy;  // arguments of connect_proxy.py; empty: nothing listening
    bool healthy;
    std::string_view reason;  // of the proxy's failure, when not healthy
};

class ProbeThroughProxy : public testing::TestWithParam<ProxyCase> {};

TEST_P(ProbeThroughProxy, NamesTheProxyWhenItIsTheProblem) {
    const ProxyCase& c = GetParam();
    HttpsTestServer server({"--body", HEALTHY});
    std::optional<test::ConnectTestProxy> proxy;
    std::string shown = "127.0.0.1:" + std::to_string(test::unused_loopback_port());
    if (!c.proxy.empty()) {
        proxy.emplace(c.proxy);
        shown = proxy->shown();
    }
    ProbeOptions options = trusting_test_ca();
    options.proxy = net::ProxyRoute{"http://" + shown, shown};
    // A name only the proxy resolves: nothing but a tunnel through it can answer.
    const auto url = canonical("agenda.test:" + std::to_string(server.port()));
    const ProbeOutcome outcome = probe_with_route(url, 5s, options);

    EXPECT_EQ(outcome.proxy, *options.proxy);
    if (c.healthy) {
        EXPECT_TRUE(core::is_healthy(outcome.diagnostic)) << outcome.diagnostic.message;
        return;
    }
    core::Diagnostic expected = core::failure_diagnostic(
        url.text, "Connexion impossible via le proxy " + shown + " : " + std::string(c.reason) +
                      ". Vérifiez les réglages de proxy du poste.");
    expected.address_ok = true;
    EXPECT_EQ(outcome.diagnostic, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Proxies, ProbeThroughProxy,
    testing::Values(ProxyCase{"Tunnels", {"--log", "/dev/null"}, true, {}},
                    ProxyCase{"AsksForCredentials",
                              {"--require-auth", "jd:secret"},
                              false,
                              core::PROXY_REASON_AUTHENTICATION},
                    ProxyCase{"NothingListening", {}, false, core::PROXY_REASON_UNREACHABLE}),
    [](const testing::TestParamInfo<ProxyCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace orva::probe
