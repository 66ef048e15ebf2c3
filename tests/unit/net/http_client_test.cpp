// The HTTPS transport against a real loopback HTTPS server.
#include "net/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/https_test_server.h"

namespace orva::net {
namespace {

using namespace std::chrono_literals;
using test::HttpsTestServer;
using test::TestPki;

TEST(HttpClient, FollowsRedirectsOnlyWhenAskedAndReportsTheFinalAnswer) {
    HttpsTestServer server({"--redirect-to", "/final", "--body", "done", "--header", "X-Tag: A"});
    HttpRequest request;
    request.url = server.url() + "start";
    request.trust = TrustAnchors::from_pem(TestPki::instance().read("ca.pem"));
    request.timeout = 5s;

    auto first = http_get(request);
    ASSERT_TRUE(first) << first.error().detail;
    EXPECT_EQ(first->status, 302);

    request.follow_redirects = true;
    auto followed = http_get(request);
    ASSERT_TRUE(followed) << followed.error().detail;
    EXPECT_EQ(followed->status, 200);
    EXPECT_EQ(followed->body, "done");
    bool tagged = false;
    for (const auto& [name, value] : followed->headers) {
        tagged = tagged || (name == "x-tag" && value == "A");
    }
    EXPECT_TRUE(tagged) << "header names are lower-cased and values trimmed";
}

TEST(HttpClient, BodyOverTheCapIsAnErrorAfterTheAnswer) {
    HttpsTestServer server({"--json-string-bytes", "5000", "--delay-ms", "10"});
    HttpRequest request;
    request.url = server.url();
    request.trust = TrustAnchors::from_pem(TestPki::instance().read("ca.pem"));
    request.max_body = 4999;
    auto result = http_get(request);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, HttpErrorKind::BodyTooLarge);
    EXPECT_TRUE(result.error().answered);
    EXPECT_EQ(result.error().status, 200);
    EXPECT_GE(result.error().latency, 10ms);
}

TEST(HttpClient, LatencyEndsWithTheHeadNotTheBody) {
    HttpsTestServer server({"--mode", "stall-body", "--body", "0123456789", "--delay-ms", "30"});
    HttpRequest request;
    request.url = server.url();
    request.trust = TrustAnchors::from_pem(TestPki::instance().read("ca.pem"));
    request.timeout = 2s;
    auto result = http_get(request);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, HttpErrorKind::Timeout);
    EXPECT_TRUE(result.error().answered);
    EXPECT_GE(result.error().latency, 30ms);
    EXPECT_LT(result.error().latency, 1500ms) << "the stalled body counted in the latency";
}

TEST(HttpClient, RefusesPlainHttp) {
    HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(test::unused_loopback_port()) + "/";
    auto result = http_get(request);
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().answered);
    EXPECT_NE(result.error().kind, HttpErrorKind::Connect) << result.error().detail;
}

}  // namespace
}  // namespace orva::net
