// The proxy route: the resolver's answers turned into libcurl's settings, and the transport going
// (or not going) through a real loopback CONNECT proxy.
#include "net/proxy.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "support/https_test_server.h"

namespace orva::net {
namespace {

using namespace std::chrono_literals;
using test::ConnectTestProxy;
using test::HttpsTestServer;
using test::TestPki;

struct AnswerCase {
    const char* name;
    std::vector<std::string> answers;  // the resolver's list, in its order
    bool usable;
    std::string curl_proxy;  // when usable
    std::string shown;
};

class ResolverAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(ResolverAnswer, BecomesTheRouteLibcurlTakes) {
    const AnswerCase& c = GetParam();
    const auto route = choose_proxy(c.answers);
    ASSERT_EQ(route.has_value(), c.usable) << (route ? route->curl_proxy : route.error());
    if (c.usable) {
        EXPECT_EQ(*route, (ProxyRoute{c.curl_proxy, c.shown}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ResolverAnswer,
    testing::Values(
        AnswerCase{"Direct", {"direct://"}, true, "", ""},
        AnswerCase{
            "HttpProxy", {"http://10.0.0.1:3128"}, true, "http://10.0.0.1:3128", "10.0.0.1:3128"},
        AnswerCase{"HttpsProxyWithTrailingSlash",
                   {"https://proxy.corp.example:8443/"},
                   true,
                   "https://proxy.corp.example:8443",
                   "proxy.corp.example:8443"},
        AnswerCase{
            "MissingPortIsTheSchemesOwn", {"http://proxy"}, true, "http://proxy:80", "proxy:80"},
        AnswerCase{"CredentialsGoToLibcurlNotToTheUser",
                   {"http://j%40d:p%3Ass@10.0.0.1:3128"},
                   true,
                   "http://j%40d:p%3Ass@10.0.0.1:3128",
                   "10.0.0.1:3128"},
        AnswerCase{"GnomeSocksIsSocks5WithRemoteNames",
                   {"socks://10.0.0.2:1080"},
                   true,
                   "socks5h://10.0.0.2:1080",
                   "10.0.0.2:1080"},
        AnswerCase{"Socks5", {"socks5://s:1081"}, true, "socks5h://s:1081", "s:1081"},
        AnswerCase{"Socks4aAndSocks4Stay",
                   {"socks4a://s:1", "socks4://s:2"},
                   true,
                   "socks4a://s:1",
                   "s:1"},
        AnswerCase{"BracketedIpv6",
                   {"http://[fd00::1]:3128"},
                   true,
                   "http://[fd00::1]:3128",
                   "[fd00::1]:3128"},
        AnswerCase{"SchemeCaseIgnored", {"HTTP://p:8080"}, true, "http://p:8080", "p:8080"},
        AnswerCase{"FirstUsableWinsOverALaterDirect",
                   {"ftp://p:21", "http://p:3128", "direct://"},
                   true,
                   "http://p:3128",
                   "p:3128"},
        AnswerCase{"UnusableThenDirect", {"pac+http://wpad/wpad.dat", "direct://"}, true, "", ""},
        AnswerCase{"NothingIsNotDirect", {}, false, "", ""},
        AnswerCase{"OnlyUnknownSchemesIsNotDirect", {"ftp://p:21"}, false, "", ""},
        AnswerCase{"PortZero", {"http://p:0"}, false, "", ""},
        AnswerCase{"PortTooLarge", {"http://p:65536"}, false, "", ""},
        AnswerCase{"EmptyPort", {"http://p:"}, false, "", ""},
        AnswerCase{"NoHost", {"http://:3128"}, false, "", ""},
        AnswerCase{"PathAfterHost", {"http://p:3128/x"}, false, "", ""},
        AnswerCase{"SpaceInside", {"http://p q:3128"}, false, "", ""},
        AnswerCase{"ControlCharacterInside", {std::string("http://p\n:3128")}, false, "", ""},
        AnswerCase{"UnclosedBracket", {"http://[fd00::1:3128"}, false, "", ""},
        AnswerCase{"TooLong", {"http://" + std::string(MAX_PROXY_URI, 'a') + ":1"}, false, "", ""}),
    [](const testing::TestParamInfo<AnswerCase>& row) { return std::string(row.param.name); });

// The resolver (glib-networking's) follows the environment outside a desktop session, as the web
// views do; no_proxy is applied by it, not by libcurl.
TEST(ProxyLookup, FollowsTheEnvironmentLikeTheWebViews) {
    ::setenv("https_proxy", "http://10.0.0.1:3128", 1);
    ::setenv("no_proxy", "direct.example", 1);
    const auto proxied = lookup_proxy("https://agenda.example.org/mobile/setup/", 5s, {});
    const auto excepted = lookup_proxy("https://direct.example/", 5s, {});
    ::unsetenv("https_proxy");
    ::unsetenv("no_proxy");
    const auto none = lookup_proxy("https://agenda.example.org/", 5s, {});
    ASSERT_TRUE(proxied) << proxied.error();
    EXPECT_EQ(*proxied, (ProxyRoute{"http://10.0.0.1:3128", "10.0.0.1:3128"}));
    ASSERT_TRUE(excepted) << excepted.error();
    EXPECT_TRUE(excepted->direct());
    ASSERT_TRUE(none) << none.error();
    EXPECT_TRUE(none->direct());
}

HttpRequest request_to(const std::string& url, std::optional<ProxyRoute> route) {
    HttpRequest request;
    request.url = url;
    request.trust = TrustAnchors::from_pem(TestPki::instance().read("ca.pem"));
    request.timeout = 5s;
    request.proxy = std::move(route);
    return request;
}

ProxyRoute through(const ConnectTestProxy& proxy) {
    return {"http://" + proxy.shown(), proxy.shown()};
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ProxyTransport, ANameOnlyTheProxyKnowsIsReachedThroughIt) {
    HttpsTestServer server({"--body", "{}"});
    const std::string log = TestPki::instance().file("proxy-reached.log");
    ConnectTestProxy proxy({"--log", log});
    const std::string url = "https://agenda.test:" + std::to_string(server.port()) + "/";

    const auto direct = http_get(request_to(url, ProxyRoute::direct_route()));
    ASSERT_FALSE(direct);
    EXPECT_EQ(direct.error().kind, HttpErrorKind::Connect) << direct.error().detail;

    const auto answer = http_get(request_to(url, through(proxy)));
    ASSERT_TRUE(answer) << answer.error().detail;
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->proxy, through(proxy));
    EXPECT_EQ(read_file(log), "CONNECT agenda.test:" + std::to_string(server.port()) + " 200\n");
}

TEST(ProxyTransport, ADirectRouteIgnoresTheProxyVariables) {
    HttpsTestServer server({"--body", "{}"});
    ::setenv("https_proxy", "http://127.0.0.1:1", 1);
    const auto answer = http_get(request_to(server.url(), ProxyRoute::direct_route()));
    ::unsetenv("https_proxy");
    ASSERT_TRUE(answer) << answer.error().detail;
    EXPECT_EQ(answer->status, 200);
}

struct FaultCase {
    const char* name;
    std::vector<std::string> proxy;  // arguments of connect_proxy.py; empty: no proxy listening
    HttpErrorKind kind;
    int proxy_status;
};

class ProxyFault : public testing::TestWithParam<FaultCase> {};

TEST_P(ProxyFault, IsTheProxysNotTheServers) {
    const FaultCase& c = GetParam();
    HttpsTestServer server({"--body", "{}"});
    std::optional<ConnectTestProxy> proxy;
    ProxyRoute route;
    if (c.proxy.empty()) {
        const std::string shown = "127.0.0.1:" + std::to_string(test::unused_loopback_port());
        route = {"http://" + shown, shown};
    } else {
        proxy.emplace(c.proxy);
        route = through(*proxy);
    }
    const std::string url = "https://agenda.test:" + std::to_string(server.port()) + "/";
    const auto answer = http_get(request_to(url, route));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, c.kind) << answer.error().detail;
    EXPECT_EQ(answer.error().proxy_status, c.proxy_status);
    EXPECT_EQ(answer.error().proxy, route);
    EXPECT_FALSE(answer.error().answered);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ProxyFault,
    testing::Values(FaultCase{"NothingListening", {}, HttpErrorKind::Proxy, 0},
                    FaultCase{"CredentialsAskedFor", {"--refuse-all"}, HttpErrorKind::Proxy, 407},
                    // The proxy works but cannot reach the server: the server is at fault.
                    FaultCase{"TargetUnknownToTheProxy",
                              {"--host", "agenda.test=127.0.0.1:0"},
                              HttpErrorKind::Connect,
                              0}),
    [](const testing::TestParamInfo<FaultCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace orva::net
