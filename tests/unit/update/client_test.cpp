// The update client against the loopback HTTPS test server: the check exchange, manifests as
// served, the download and a whole installation of a signed archive into a throw-away bundle.
#include <gtest/gtest.h>

#include "core/version.h"
#include "support/https_test_server.h"
#include "support/update_fixtures.h"
#include "update/base64.h"
#include "update/client.h"
#include "update/manifest.h"
#include "update/messages.h"

namespace orva::update {
namespace {

using namespace orva::test::update;
using orva::test::HttpsTestServer;
using orva::test::TestPki;

// A fixed identity instead of build_identity(), so the expanded endpoint and the platform keys are
// the same on every machine: linux, x86_64, installer app, version 1.1.0.
const BuildIdentity IDENTITY{"linux", "x86_64", "app", "1.1.0"};
// What make-release signs: the version, then the platform and processor of IDENTITY.
const std::string SIGNED_1_2_0 = "version:1.2.0\tplatform:linux\tarch:x86_64";
// The three placeholders are filled from the identity; for IDENTITY this gives
// api/v1/apps/updates/agenda/linux/x86_64/1.1.0/, the folder write_manifest writes to.
constexpr const char* ENDPOINT_PATH =
    "api/v1/apps/updates/agenda/{{target}}/{{arch}}/{{current_version}}/";

// Each test gets a scratch tree with an "old" bundle and a release key pair made at test time; the
// client is pointed at a loopback HTTPS server that trusts only the test authority.
class UpdateClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Signing needs minisign and the test server's certificates need openssl, so without
        // either the test is skipped.
        if (!have_tool("minisign") || !have_tool("openssl")) {
            GTEST_SKIP() << "minisign and openssl are needed";
        }
        bundle_ = scratch_.path() / "apps" / "orva-agenda";
        write_file(bundle_ / "bin" / "orva-agenda", "old\n");
        write_file(bundle_ / "share" / "version.txt", "old\n");
        key_ = KeyPair::generate(scratch_.path(), "release");
    }

    // Only the public key is set, as base64 of the public key file's contents; every other setting
    // keeps its default.
    UpdaterSettings settings() const {
        UpdaterSettings s;
        s.pubkey = base64_encode(read_file(key_.public_file));
        return s;
    }

    ClientOptions options(const std::string& server_url) const {
        ClientOptions o;
        // A single endpoint: the server's base URL followed by the unexpanded path.
        o.endpoints = {server_url + ENDPOINT_PATH};
        // Trusts only the test authority's certificate, given as PEM text.
        o.trust = net::TrustAnchors::from_pem(TestPki::instance().read("ca.pem"));
        // The client finds the bundle from this path, so it must lie in the bundle's bin folder.
        o.executable = bundle_ / "bin" / "orva-agenda";
        o.timeout = std::chrono::milliseconds(10000);
        // Temporary and home folders point into the scratch tree, so an installation writes
        // nothing outside it.
        o.install_hooks.temp_dir = scratch_.path();
        o.install_hooks.home_dir = scratch_.path();
        // The fixtures' bin/orva-agenda are scripts; program_check_test runs real programs.
        o.install_hooks.check_program = [](const fs::path&, std::string_view) {
            return base::Result<void, std::string>();
        };
        return o;
    }

    // Throws on a failed create so that a setup error ends the test with the client's own message.
    UpdateClient client(const std::string& server_url,
                        const BuildIdentity& identity = IDENTITY) const {
        auto created = UpdateClient::create(settings(), identity, options(server_url));
        if (!created) {
            throw std::runtime_error(created.error());
        }
        return std::move(*created);
    }

    // A site with the manifest at the endpoint of IDENTITY and a signed archive of version
    // `version` at /files/app.tar.gz; `signed_comment` is the trusted comment.
    fs::path make_site(const std::string& version, const std::string& signed_comment) {
        fs::path site = scratch_.path() / "site";
        fs::path archive = site / "files" / "app.tar.gz";
        fs::create_directories(archive.parent_path());
        make_bundle_archive(scratch_.path() / "staging", archive, version,
                            "orva-agenda-" + version);
        // Kept for the manifests, which carry the signature as text.
        signature_ = base64_encode(key_.sign(archive, signed_comment));
        return site;
    }

    void write_manifest(const fs::path& site, const std::string& json) {
        // The manifest goes under the site at the endpoint folder of IDENTITY, as index.json.
        write_file(site / "api/v1/apps/updates/agenda/linux/x86_64/1.1.0/index.json", json);
    }

    std::string flat_manifest(const std::string& server_url, const std::string& version) const {
        return R"({"version":")" + version + R"(","notes":"Corrections","url":")" + server_url +
               R"(files/app.tar.gz","signature":")" + signature_ + "\"}";
    }

    std::string version_at_bundle() const { return read_file(bundle_ / "share" / "version.txt"); }

    TempDir scratch_;
    fs::path bundle_;
    KeyPair key_;
    std::string signature_;
};

struct CheckCase {
    std::string name;
    int status;
    std::string body;
    std::string expected;  // offered version, "" for no update, or "error:" + message prefix
};

// Each row makes the server answer every request with a fixed status and body.
class CheckExchange : public UpdateClientTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckExchange, InterpretsTheAnswer) {
    const auto& c = GetParam();
    HttpsTestServer server({"--status", std::to_string(c.status), "--body", c.body});
    auto result = client(server.url()).check_for_update();
    if (c.expected.rfind("error:", 0) == 0) {
        ASSERT_FALSE(result) << c.name;
        // Six is the length of "error:"; only the leading part of the message is compared, so
        // messages may carry more detail after it.
        EXPECT_EQ(result.error().substr(0, c.expected.size() - 6), c.expected.substr(6));
    } else {
        ASSERT_TRUE(result) << result.error();
        // A successful check holds an optional update; an empty one is compared as "".
        EXPECT_EQ(*result ? (*result)->version : "", c.expected);
    }
}

// FLAT_TAIL completes a flat manifest after its version field; ENTRY is one platform's entry.
const std::string FLAT_TAIL = R"(,"url":"https://127.0.0.1/a.tgz","signature":"c2ln"})";
const std::string ENTRY = R"({"url":"https://127.0.0.1/a.tgz","signature":"c2ln"})";

// 204 means no update, 404 and 503 give the same no-release message, and an equal version offers
// nothing. 1.1.0+1 is still offered, while a two-part version is refused as invalid.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckExchange,
    ::testing::Values(
        CheckCase{"no_content", 204, "", ""},
        CheckCase{"not_found", 404, "{}", "error:" + std::string(MSG_NO_RELEASE_JSON)},
        CheckCase{"server_error", 503, "", "error:" + std::string(MSG_NO_RELEASE_JSON)},
        CheckCase{"empty_body", 200, "", "error:[json.exception.parse_error.101]"},
        CheckCase{"flat", 200, R"({"version":"1.2.0")" + FLAT_TAIL, "1.2.0"},
        CheckCase{"leading_v", 200, R"({"version":"v1.2.0")" + FLAT_TAIL, "1.2.0"},
        CheckCase{"two_part_version", 200, R"({"version":"1.2")" + FLAT_TAIL,
                  "error:invalid semantic version `1.2`"},
        CheckCase{"same_version", 200, R"({"version":"1.1.0")" + FLAT_TAIL, ""},
        CheckCase{"build_metadata_newer", 200, R"({"version":"1.1.0+1")" + FLAT_TAIL, "1.1.0+1"},
        CheckCase{"bad_pub_date", 200,
                  R"({"version":"1.2.0","pub_date":"2026-02-30T00:00:00Z")" + FLAT_TAIL,
                  "error:invalid value for `pub_date`: input is out of range"},
        CheckCase{"platforms_os_arch", 200,
                  R"({"version":"1.2.0","platforms":{"linux-x86_64":)" + ENTRY + "}}", "1.2.0"},
        CheckCase{"wrong_platform_only_and_older", 200,
                  R"({"version":"1.0.0","platforms":{"darwin-aarch64":)" + ENTRY + "}}",
                  "error:None of the fallback platforms `[\"linux-x86_64-app\", \"linux-x86_64\"]` "
                  "were found"},
        CheckCase{"flat_without_signature", 200,
                  R"({"version":"1.2.0","url":"https://127.0.0.1/a.tgz"})",
                  "error:" + std::string(MSG_SIGNATURE_NOT_SET)},
        CheckCase{"relative_url", 200, R"({"version":"1.2.0","url":"a.tgz","signature":"s"})",
                  "error:invalid value for `url`"}),
    [](const auto& row) { return row.param.name; });

TEST_F(UpdateClientTest, SendsTheExpandedEndpointWithItsHeaders) {
    fs::path log = scratch_.path() / "requests.log";
    HttpsTestServer server({"--status", "204", "--request-log", log.string()});
    BuildIdentity identity = IDENTITY;
    // The "+" of the build metadata must reach the path percent-encoded, as %2B.
    identity.current_version = "1.1.0+build.5";
    auto result = client(server.url(), identity).check_for_update();
    ASSERT_TRUE(result) << result.error();
    // The server answers 204, so the check succeeds without an update.
    EXPECT_FALSE(*result);
    std::string head = read_file(log);
    EXPECT_EQ(
        head.rfind("GET /api/v1/apps/updates/agenda/linux/x86_64/1.1.0%2Bbuild.5/ HTTP/1.1\r\n", 0),
        0u)
        << head;
    // The request must ask for JSON and name the updater in its User-Agent.
    EXPECT_NE(head.find("\r\nAccept: application/json\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nUser-Agent: orva-agenda-updater/"), std::string::npos) << head;
}

TEST_F(UpdateClientTest, RefusesAnOversizedManifest) {
    // The served JSON string alone is one byte over MAX_MANIFEST_BYTES, 1048576 bytes as the
    // expected message shows.
    HttpsTestServer server({"--json-string-bytes", std::to_string(MAX_MANIFEST_BYTES + 1)});
    auto result = client(server.url()).check_for_update();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "the update manifest is larger than 1048576 bytes");
}

TEST_F(UpdateClientTest, ValidatesCertificatesAgainstTheGivenAnchorsOnly) {
    // A server constructed with the second argument true; the client given only the test authority
    // refuses it with a transport error rather than the no-release message.
    HttpsTestServer rogue({"--status", "204"}, true);
    auto refused = client(rogue.url()).check_for_update();
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error(), MSG_NO_RELEASE_JSON);

    HttpsTestServer server({"--status", "204"});
    ClientOptions o = options(server.url());
    o.trust = net::TrustAnchors::system();  // the throw-away test root is not in the system store
    auto system_client = UpdateClient::create(settings(), IDENTITY, o);
    ASSERT_TRUE(system_client) << system_client.error();
    // With the system store the test server's certificate is refused, so the check fails.
    EXPECT_FALSE(system_client->check_for_update());
}

TEST_F(UpdateClientTest, NoResponseGivesTheTransportText) {
    // No server listens on this port, so no response arrives at all.
    std::string url =
        "https://127.0.0.1:" + std::to_string(orva::test::unused_loopback_port()) + "/";
    auto result = client(url).check_for_update();
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().empty());
    // The error is the transport's own text, not the message given for a response without a
    // release.
    EXPECT_NE(result.error(), MSG_NO_RELEASE_JSON);
}

struct CreateCase {
    std::string name;
    std::function<void(UpdaterSettings&, ClientOptions&)> change;
    std::string error;  // empty: created
};

class CreateClient : public UpdateClientTest, public ::testing::WithParamInterface<CreateCase> {};

// UpdateClient::create checks the settings before any request is made, so the endpoint on port 1
// is never contacted.
TEST_P(CreateClient, ChecksItsConfigurationBeforeAnyRequest) {
    const auto& c = GetParam();
    UpdaterSettings s = settings();
    ClientOptions o = options("https://127.0.0.1:1/");
    c.change(s, o);
    auto created = UpdateClient::create(s, IDENTITY, o);
    if (c.error.empty()) {
        EXPECT_TRUE(created) << created.error();
    } else {
        ASSERT_FALSE(created);
        EXPECT_EQ(created.error(), c.error);
    }
}

// Plain http is refused unless the dangerous insecure-transport setting is on, and an executable
// outside a bundle is refused at creation.
INSTANTIATE_TEST_SUITE_P(
    Table, CreateClient,
    ::testing::Values(
        CreateCase{"valid", [](UpdaterSettings&, ClientOptions&) {}, ""},
        CreateCase{"no_public_key", [](UpdaterSettings& s, ClientOptions&) { s.pubkey.clear(); },
                   std::string(MSG_NO_PUBLIC_KEY)},
        CreateCase{"no_endpoints", [](UpdaterSettings&, ClientOptions& o) { o.endpoints.clear(); },
                   std::string(MSG_NO_ENDPOINTS)},
        CreateCase{"plain_http",
                   [](UpdaterSettings&, ClientOptions& o) { o.endpoints = {"http://127.0.0.1/"}; },
                   std::string(MSG_INSECURE_ENDPOINT)},
        CreateCase{"plain_http_allowed",
                   [](UpdaterSettings& s, ClientOptions& o) {
                       o.endpoints = {"http://127.0.0.1/"};
                       // With this flag the same http endpoint is accepted.
                       s.dangerous_insecure_transport_protocol = true;
                   },
                   ""},
        CreateCase{"executable_outside_a_bundle",
                   [](UpdaterSettings&, ClientOptions& o) { o.executable = "/opt/orva-agenda"; },
                   std::string(MSG_NO_BUNDLE)}),
    [](const auto& row) { return row.param.name; });

TEST_F(UpdateClientTest, TheBuiltInSettingsRequireASignedVersion) {
    // The built-in settings always demand a signed version, and the identity comes from this
    // build: linux, installer app and the app's version.
    EXPECT_TRUE(built_in_updater_settings().require_signed_version);
    EXPECT_EQ(build_identity().os, "linux");
    EXPECT_EQ(build_identity().installer, "app");
    EXPECT_EQ(build_identity().current_version, core::APP_VERSION);
}

TEST_F(UpdateClientTest, ChecksDownloadsVerifiesAndInstalls) {
    // A timestamp field before the version and platform does not stop the signed fields from being
    // found.
    fs::path site = make_site("1.2.0", "timestamp:1\t" + SIGNED_1_2_0);
    HttpsTestServer server({"--mode", "site", "--site-dir", site.string()});
    // The manifest is written after the server starts because it contains the server's URL with
    // its port.
    write_manifest(site, flat_manifest(server.url(), "1.2.0"));
    UpdateClient updater = client(server.url());
    auto check = updater.check_for_update();
    ASSERT_TRUE(check) << check.error();
    ASSERT_TRUE(*check);
    const AvailableUpdate& update = **check;
    EXPECT_EQ(update.version, "1.2.0");
    EXPECT_EQ(update.current_version, "1.1.0");
    EXPECT_EQ(update.notes, "Corrections");
    EXPECT_EQ(update.target, "linux");
    // The bundle to install into is derived from the executable path in the options.
    EXPECT_EQ(update.install.bundle, bundle_);
    EXPECT_TRUE(update.install.require_signed_version);
    auto installed = updater.install_update(update);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(version_at_bundle(), "1.2.0\n");
}

TEST_F(UpdateClientTest, DownloadsTheArchiveAtTheURLAsTheParserSerialisesIt) {
    fs::path site = make_site("1.2.0", SIGNED_1_2_0);
    // The archive gets a file name with a space in it.
    fs::rename(site / "files" / "app.tar.gz", site / "files" / "my app.tar.gz");
    fs::path log = scratch_.path() / "requests.log";
    HttpsTestServer server(
        {"--mode", "site", "--site-dir", site.string(), "--request-log", log.string()});
    write_manifest(site, R"({"version":"1.2.0","url":")" + server.url() +
                             R"(files/my app.tar.gz","signature":")" + signature_ + "\"}");
    UpdateClient updater = client(server.url());
    auto check = updater.check_for_update();
    ASSERT_TRUE(check && *check);
    auto installed = updater.install_update(**check);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(version_at_bundle(), "1.2.0\n");
    // The space in the manifest's URL must reach the server encoded as %20.
    EXPECT_NE(read_file(log).find("GET /files/my%20app.tar.gz HTTP/1.1\r\n"), std::string::npos)
        << read_file(log);

    AvailableUpdate unparsable = **check;
    // A relative URL cannot be parsed, so installing refuses it with the invalid_url message.
    unparsable.download_url = "files/app.tar.gz";
    auto refused = updater.install_update(unparsable);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().rfind(invalid_url(""), 0), 0u) << refused.error();
}

TEST_F(UpdateClientTest, AnAddedAuthorityIsTrustedBesideTheSystemStore) {
    // Combines the system CA bundle with the test authority into one PEM anchor.
    net::TrustAnchors anchors = system_anchors_and(TestPki::instance().file("ca.pem"));
    ASSERT_EQ(anchors.kind, net::TrustAnchors::Kind::Pem);
    // The combined PEM begins with the system bundle's contents; the test authority is appended
    // after it.
    EXPECT_EQ(anchors.pem.rfind(read_file(SYSTEM_CA_BUNDLE), 0), 0u);
    EXPECT_NE(anchors.pem.find(TestPki::instance().read("ca.pem")), std::string::npos);

    HttpsTestServer server({"--status", "204"});
    HttpsTestServer rogue({"--status", "204"}, true);
    // The same anchors are tried against both servers: only the test server's check may succeed.
    for (const auto* url : {&server, &rogue}) {
        ClientOptions o = options(url->url());
        o.trust = anchors;
        auto created = UpdateClient::create(settings(), IDENTITY, o);
        ASSERT_TRUE(created) << created.error();
        EXPECT_EQ(static_cast<bool>(created->check_for_update()), url == &server);
    }
}

// Only a build configured with ORVA_TEST_TRUST_CA_FILE trusts more than the system store.
TEST(DefaultTrustAnchors, AddOnlyTheConfiguredTestAuthority) {
#ifdef ORVA_CONFIGURED_TEST_CA
    // In a build with a configured test authority the default anchors are the system bundle plus
    // that authority.
    EXPECT_EQ(default_trust_anchors().pem, system_anchors_and(ORVA_CONFIGURED_TEST_CA).pem);
#else
    // Otherwise the default is the plain system store, carrying no PEM text.
    EXPECT_EQ(default_trust_anchors().kind, net::TrustAnchors::Kind::System);
    EXPECT_TRUE(default_trust_anchors().pem.empty());
#endif
}

struct InstallFailureCase {
    std::string name;
    std::string signed_comment;
    std::string url_path;  // of the archive
    // The size limit passed to the client's options for the archive download.
    std::size_t max_archive_bytes;
    std::string error;
};

class InstallFailure : public UpdateClientTest,
                       public ::testing::WithParamInterface<InstallFailureCase> {};

// Every row gets past the check; the installation then fails with exactly its message and the
// bundle keeps "old\n".
TEST_P(InstallFailure, LeavesTheBundleInPlace) {
    const auto& c = GetParam();
    fs::path site = make_site("1.2.0", c.signed_comment);
    HttpsTestServer server({"--mode", "site", "--site-dir", site.string()});
    write_manifest(site, R"({"version":"1.2.0","url":")" + server.url() + c.url_path +
                             R"(","signature":")" + signature_ + "\"}");
    ClientOptions o = options(server.url());
    o.max_archive_bytes = c.max_archive_bytes;
    auto updater = UpdateClient::create(settings(), IDENTITY, o);
    ASSERT_TRUE(updater) << updater.error();
    auto check = updater->check_for_update();
    ASSERT_TRUE(check && *check);
    auto installed = updater->install_update(**check);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), c.error);
    EXPECT_EQ(version_at_bundle(), "old\n");
}

// Rows cover a missing file (404), a 100-byte limit, a signature for 1.2.1 against the announced
// 1.2.0, a comment without a version or platform, and one signed for another processor or system.
INSTANTIATE_TEST_SUITE_P(
    Table, InstallFailure,
    ::testing::Values(
        InstallFailureCase{"download_not_found", SIGNED_1_2_0, "files/missing.tar.gz",
                           MAX_ARCHIVE_BYTES, "Download request failed with status: 404"},
        InstallFailureCase{"archive_too_large", SIGNED_1_2_0, "files/app.tar.gz", 100,
                           "the update archive is larger than 100 bytes"},
        InstallFailureCase{"signed_for_another_version", "version:1.2.1", "files/app.tar.gz",
                           MAX_ARCHIVE_BYTES, signed_version_mismatch("1.2.1", "1.2.0")},
        InstallFailureCase{"signed_without_version", "timestamp:1", "files/app.tar.gz",
                           MAX_ARCHIVE_BYTES, std::string(MSG_SIGNED_VERSION_REQUIRED)},
        InstallFailureCase{"signed_for_another_processor",
                           "version:1.2.0\tplatform:linux\tarch:aarch64", "files/app.tar.gz",
                           MAX_ARCHIVE_BYTES,
                           signed_for_other_platform("linux", "aarch64", "linux", "x86_64")},
        InstallFailureCase{"signed_for_another_system",
                           "version:1.2.0\tplatform:windows\tarch:x86_64", "files/app.tar.gz",
                           MAX_ARCHIVE_BYTES,
                           signed_for_other_platform("windows", "x86_64", "linux", "x86_64")},
        InstallFailureCase{"signed_without_platform", "version:1.2.0", "files/app.tar.gz",
                           MAX_ARCHIVE_BYTES, std::string(MSG_SIGNED_PLATFORM_REQUIRED)}),
    [](const auto& row) { return row.param.name; });

// The archive has its own limits: the check's time limit does not cut a download that keeps
// coming, and a download that has nearly stopped is abandoned well before the total limit.
struct ArchivePaceCase {
    std::string name;
    std::string trickle;  // bytes per piece and milliseconds between pieces
    // The archive download's own limits: a total time, a byte count and a time for the slow-pace
    // check.
    DownloadLimits limits;
    bool installs;
};

class ArchivePace : public UpdateClientTest,
                    public ::testing::WithParamInterface<ArchivePaceCase> {};

TEST_P(ArchivePace, DecidesTheDownload) {
    using namespace std::chrono_literals;
    const auto& c = GetParam();
    fs::path site = make_site("1.2.0", SIGNED_1_2_0);
    // The .trickle file beside the archive sets how the server paces that archive.
    write_file(site / "files" / "app.tar.gz.trickle", c.trickle);
    HttpsTestServer server({"--mode", "site", "--site-dir", site.string()});
    write_manifest(site, flat_manifest(server.url(), "1.2.0"));
    ClientOptions o = options(server.url());
    o.timeout = 1s;  // the check's limit, which the archive below takes longer than
    o.archive_limits = c.limits;
    auto updater = UpdateClient::create(settings(), IDENTITY, o);
    ASSERT_TRUE(updater) << updater.error();
    auto check = updater->check_for_update();
    ASSERT_TRUE(check && *check) << (check ? "no update" : check.error());
    // The time measured covers only the installation, which includes the download.
    const auto started = std::chrono::steady_clock::now();
    auto installed = updater->install_update(**check);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(static_cast<bool>(installed), c.installs) << (installed ? "" : installed.error());
    EXPECT_EQ(version_at_bundle(), c.installs ? "1.2.0\n" : "old\n");
    // Even the abandoned download must end well within 15 s, far below the 60 s total limit.
    EXPECT_LT(took, 15s);
}

// "50 500" is 50 bytes every half second, about 100 bytes a second, and must install; "1 5000" is
// one byte every 5 s and must be abandoned.
INSTANTIATE_TEST_SUITE_P(
    Table, ArchivePace,
    ::testing::Values(
        // About 3 s for the whole archive, at about 100 bytes a second.
        ArchivePaceCase{"slow_but_steady_beyond_the_check_limit",
                        "50 500",
                        {std::chrono::seconds(60), 10, std::chrono::seconds(2)},
                        true},
        ArchivePaceCase{"nearly_stopped",
                        "1 5000",
                        {std::chrono::seconds(60), 1000, std::chrono::seconds(1)},
                        false}),
    [](const auto& row) { return row.param.name; });

TEST(ArchiveRequest, KeepsTheCheckLimitForTheManifestOnly) {
    using namespace std::chrono_literals;
    ClientOptions options;
    // The default check limit is 25 s; the archive request below must not be bound by it.
    EXPECT_EQ(options.timeout, 25s);
    AvailableUpdate update;
    update.timeout = options.timeout;
    update.headers = {{"X-Channel", "stable"}};
    const net::HttpRequest request =
        archive_request("https://u.example.org/a.tar.gz", update, options);
    EXPECT_EQ(request.url, "https://u.example.org/a.tar.gz");
    // A 30 MB archive at the lowest accepted pace (4 kB/s) takes just over 2 h.
    EXPECT_GT(request.timeout, 2h + 5min);
    // A download slower than 4096 bytes a second for 30 s is abandoned.
    EXPECT_EQ(request.low_speed_bytes, 4096u);
    EXPECT_EQ(request.low_speed_time, 30s);
    // The archive body is capped at MAX_ARCHIVE_BYTES.
    EXPECT_EQ(request.max_body, MAX_ARCHIVE_BYTES);
    // The manifest's extra headers are sent with the archive request as well.
    EXPECT_NE(std::find(request.headers.begin(), request.headers.end(),
                        std::pair<std::string, std::string>{"X-Channel", "stable"}),
              request.headers.end());
}

}  // namespace
}  // namespace orva::update
