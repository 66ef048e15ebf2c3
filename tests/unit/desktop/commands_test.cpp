/*
 * Tests the commands that the local launcher page sends to the desktop layer. A guard admits only
 * the local window showing the embedded launcher, and argument decoding refuses bad calls before
 * any command runs. Immediate commands read or change the settings and reply with the desktop
 * state JSON; others open platform pages. Asynchronous commands probe a server and reply only once
 * the posted work runs. The fixture's call() runs a command as if sent from a window and returns a
 * CommandResult built with ok(...) or error(...); settings() and saved() show the settings in
 * memory and in the file, and probes_ records each probe with its timeout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/server_address.h"
#include "core/version.h"
#include "desktop/commands.h"
#include "desktop_fixture.h"

namespace orva::test {
namespace {

using core::ServerProfile;
using core::Settings;

constexpr std::string_view A = "https://a.example.org/";
constexpr std::string_view B = "https://b.example.org/";
constexpr std::string_view C = "https://c.example.org/";

// ---- Guard ----

struct GuardCase {
    // A nullopt url stands for a window whose URL could not be read.
    std::string name;
    std::string label;
    std::optional<std::string> url;
    base::Result<void, std::string> expected;
};

class GuardTest : public ::testing::TestWithParam<GuardCase> {};

TEST_P(GuardTest, AdmitsOnlyTheLocalWindowOnEmbeddedContent) {
    EXPECT_EQ(desktop::require_local_window(GetParam().label, GetParam().url), GetParam().expected);
}

// A default-constructed Result, which is a success.
const base::Result<void, std::string> ADMITTED;
const base::Result<void, std::string> LOCAL_ONLY =
    base::unexpected(std::string(desktop::MSG_LOCAL_ONLY));

// The label must match "settings" exactly and the URL must be the embedded launcher page. A URL
// that cannot be read gets its own message, distinct from the local-only refusal.
INSTANTIATE_TEST_SUITE_P(
    Callers, GuardTest,
    ::testing::Values(
        GuardCase{"LocalWindowOnLauncher", "settings", "orva-local://launcher/index.html",
                  ADMITTED},
        GuardCase{"PlatformWindow", "main", "https://a.example.org/agenda/", LOCAL_ONLY},
        GuardCase{"PlatformWindowOnEmbeddedUrl", "main", "orva-local://launcher/index.html",
                  LOCAL_ONLY},
        GuardCase{"PopUp", "popup-1", "orva-local://launcher/index.html", LOCAL_ONLY},
        GuardCase{"LocalWindowNavigatedAway", "settings", "https://evil.example/", LOCAL_ONLY},
        GuardCase{"LocalWindowOnAboutBlank", "settings", "about:blank", LOCAL_ONLY},
        GuardCase{"LabelCaseDiffers", "Settings", "orva-local://launcher/index.html", LOCAL_ONLY},
        GuardCase{"UrlUnreadable", "settings", std::nullopt,
                  base::unexpected(std::string(desktop::MSG_LOCAL_WINDOW_UNAVAILABLE))}),
    [](const auto& row) { return row.param.name; });

// Every command, called with valid arguments from a window that is not allowed, changes nothing.
struct RefusedCall {
    std::string name;
    std::string command;
    std::string args;
};

class RefusedCallTest : public DesktopFixture, public ::testing::WithParamInterface<RefusedCall> {};

// Each command is sent twice, from the platform window and from the local window on a platform
// URL. Both calls must be refused with no change to the settings, no probe and no window.
TEST_P(RefusedCallTest, ChangesNothing) {
    set_servers({std::string(A), std::string(B)});
    const Settings before = settings();
    for (const auto& [label, url] : std::vector<std::pair<std::string, std::string>>{
             {"main", "https://a.example.org/agenda/"},
             {"settings", "https://a.example.org/agenda/"}}) {
        EXPECT_EQ(call(GetParam().command, GetParam().args, label, url),
                  error(desktop::MSG_LOCAL_ONLY))
            << label;
    }
    EXPECT_EQ(settings(), before);
    EXPECT_TRUE(probes_.empty());
    EXPECT_TRUE(shell_.windows().empty());
}

// Each row uses arguments that would be valid, so the refusal can only come from the guard.
INSTANTIATE_TEST_SUITE_P(
    AllCommands, RefusedCallTest,
    ::testing::Values(RefusedCall{"desktop_state", "desktop_state", "{}"},
                      RefusedCall{"module_info", "module_info", "{}"},
                      RefusedCall{"select_server", "select_server", R"({"url":"b.example.org"})"},
                      RefusedCall{"remove_server", "remove_server", R"({"url":"a.example.org"})"},
                      RefusedCall{"set_auto_open", "set_auto_open", R"({"enabled":false})"},
                      RefusedCall{"open_platform", "open_platform", R"({"target":"notes"})"},
                      RefusedCall{"open_signup", "open_signup", "{}"},
                      RefusedCall{"check_active", "check_active", "{}"},
                      RefusedCall{"probe_server", "probe_server", R"({"address":"c.example.org"})"},
                      RefusedCall{"save_server", "save_server", R"({"address":"c.example.org"})"}),
    [](const auto& row) { return row.param.name; });

// ---- Decoding ----

struct DecodeCase {
    std::string name;
    std::string command;
    std::string args;
    shell::CommandResult expected;
};

class DecodeTest : public DesktopFixture, public ::testing::WithParamInterface<DecodeCase> {};

// Decoding fails before the command runs, so the settings and the probe log stay as they were.
TEST_P(DecodeTest, RefusesBeforeTheCommandRuns) {
    set_servers({std::string(A)});
    const Settings before = settings();
    EXPECT_EQ(call(GetParam().command, GetParam().args), GetParam().expected);
    EXPECT_EQ(settings(), before);
    EXPECT_TRUE(probes_.empty());
}

// Command names are case-sensitive. The arguments must parse as a JSON object, and a field of the
// wrong type names that field in the message. An args of "null" behaves like an empty object, so
// probe_server reports its address as missing.
INSTANTIATE_TEST_SUITE_P(
    BadCalls, DecodeTest,
    ::testing::Values(
        DecodeCase{"UnknownName", "desktop_State", "{}", error(desktop::MSG_UNKNOWN_COMMAND)},
        DecodeCase{"EmptyName", "", "{}", error(desktop::MSG_UNKNOWN_COMMAND)},
        DecodeCase{"NotJson", "desktop_state", "{", error(desktop::MSG_BAD_ARGUMENTS)},
        DecodeCase{"NotAnObject", "select_server", R"(["b"])", error(desktop::MSG_BAD_ARGUMENTS)},
        DecodeCase{"MissingUrl", "select_server", "{}",
                   error("Argument « url » absent ou invalide.")},
        DecodeCase{"UrlNotAString", "remove_server", R"({"url":1})",
                   error("Argument « url » absent ou invalide.")},
        DecodeCase{"EnabledAsText", "set_auto_open", R"({"enabled":"false"})",
                   error("Argument « enabled » absent ou invalide.")},
        DecodeCase{"TargetNumber", "open_platform", R"({"target":3})",
                   error("Argument « target » absent ou invalide.")},
        DecodeCase{"AddressNull", "save_server", R"({"address":null})",
                   error("Argument « address » absent ou invalide.")},
        DecodeCase{"LabelNumber", "save_server", R"({"address":"c.example.org","label":5})",
                   error("Argument « label » absent ou invalide.")},
        DecodeCase{"ProbeWithoutAddress", "probe_server", "null",
                   error("Argument « address » absent ou invalide.")}),
    [](const auto& row) { return row.param.name; });

// ---- Immediate commands ----

class CommandTest : public DesktopFixture {};

// A fresh start has no active server, auto_open on, no profiles and no platform window.
TEST_F(CommandTest, DesktopStateOnAFreshStart) {
    start();
    EXPECT_EQ(call("desktop_state"),
              ok(R"({"active":"","auto_open":true,"servers":[],"version":")" +
                 std::string(core::APP_VERSION) +
                 R"(","os":"Linux",)"
                 R"("platform_open":false})"));
    // No arguments at all is the same as an empty object.
    EXPECT_EQ(call("desktop_state", ""), call("desktop_state", "null"));
}

// Profiles keep their order, and each has its five keys in a fixed order. Opening the platform
// window stamps last_opened on the active profile, which is why B's last_opened is set.
TEST_F(CommandTest, DesktopStateListsProfilesInOrderWithTheirFiveKeys) {
    start();
    ASSERT_TRUE(state_.update_settings([](Settings& s) {
        s.servers = {{"https://a.example.org/", "Cabinet « A »", 5, 6, 7},
                     {"https://b.example.org:8443/", "b.example.org:8443", 0, 0, 0}};
        s.active = "https://b.example.org:8443/";
        s.auto_open = false;
        return base::Result<void, std::string>{};
    }));
    ASSERT_TRUE(desktop::open_platform_window(desktop_, "/agenda/"));
    EXPECT_EQ(
        call("desktop_state"),
        ok(R"({"active":"https://b.example.org:8443/","auto_open":false,"servers":[)"
           R"({"url":"https://a.example.org/","label":"Cabinet « A »","last_ok":5,"last_latency_ms":6,"last_opened":7},)"
           R"({"url":"https://b.example.org:8443/","label":"b.example.org:8443","last_ok":0,"last_latency_ms":0,)"
           R"("last_opened":1700000000}],"version":")" +
           std::string(core::APP_VERSION) + R"(","os":"Linux","platform_open":true})"));
}

TEST_F(CommandTest, ModuleInfoWithAndWithoutPublicServer) {
    const std::string pages =
        R"([["home","Agenda"],["prepare","Préparer les audiences"],["receive","Mes audiences"],)"
        R"(["notes","Notes"],["board","Tableau de bord"],["settings","Paramétrage des audiences"],)"
        R"j(["office","Outils du bureau"],["files","Mes fichiers (ORVA Cloud)"]])j";
    // An open_server of only white space is reported as null.
    desktop_.open_server = "  \t";
    EXPECT_EQ(call("module_info"), ok(R"({"name":"ORVA Agenda","start":"/agenda/","pages":)" +
                                      pages + R"(,"open_server":null})"));
    desktop_.open_server = "https://public.example.org/";
    EXPECT_EQ(call("module_info"), ok(R"({"name":"ORVA Agenda","start":"/agenda/","pages":)" +
                                      pages + R"(,"open_server":"https://public.example.org/"})"));
}

struct SettingsCase {
    std::string name;
    std::vector<std::string> servers;  // first one active
    std::string command;
    std::string args;
    std::optional<std::string> error;    // expected rejection, or success
    std::string active;                  // expected afterwards
    std::vector<std::string> remaining;  // expected profile URLs afterwards
};

class SettingsCommandTest : public DesktopFixture,
                            public ::testing::WithParamInterface<SettingsCase> {};

// Each profile starts with the default label and zero timestamps, and the first one is active.
TEST_P(SettingsCommandTest, ChangesAndSaves) {
    const auto& param = GetParam();
    ASSERT_TRUE(state_.update_settings([&](Settings& s) {
        for (const auto& url : param.servers) {
            s.servers.push_back({url, core::default_label(url), 0, 0, 0});
        }
        s.active = s.servers.empty() ? "" : s.servers.front().url;
        return base::Result<void, std::string>{};
    }));
    const Settings before = settings();
    const auto result = call(param.command, param.args);
    const Settings after = settings();
    std::vector<std::string> remaining;
    for (const auto& profile : after.servers) {
        remaining.push_back(profile.url);
    }
    EXPECT_EQ(after.active, param.active);
    EXPECT_EQ(remaining, param.remaining);
    if (param.error) {
        EXPECT_EQ(result, error(*param.error));
        EXPECT_EQ(after, before);
    } else {
        // The reply is the state of the changed settings, and the file holds them.
        EXPECT_EQ(result, ok(desktop::desktop_state_json(after, false).dump()));
        EXPECT_EQ(saved(), after);
    }
}

const std::vector<std::string> AB{std::string(A), std::string(B)};

// Typed addresses are trimmed and made canonical, so " b.example.org " selects B and
// "A.example.org" removes A. Removing the active server makes the first remaining one active, and
// removing the last leaves active empty. An unknown URL is still saved unchanged, and text that is
// not an address is matched raw.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsCommandTest,
    ::testing::Values(SettingsCase{"SelectTypedWithoutSlash", AB, "select_server",
                                   R"({"url":" b.example.org "})", std::nullopt, std::string(B),
                                   AB},
                      SettingsCase{"SelectUnknown", AB, "select_server",
                                   R"({"url":"c.example.org"})",
                                   std::string(desktop::MSG_UNKNOWN_SERVER), std::string(A), AB},
                      SettingsCase{"SelectRefusedAddress", AB, "select_server",
                                   R"({"url":"http://b.example.org"})",
                                   std::string(core::MSG_ADDRESS_NOT_HTTPS), std::string(A), AB},
                      SettingsCase{"SelectEmpty", AB, "select_server", R"({"url":"  "})",
                                   std::string(core::MSG_ADDRESS_EMPTY), std::string(A), AB},
                      SettingsCase{"RemoveActiveMakesFirstRemainingActive",
                                   AB,
                                   "remove_server",
                                   R"({"url":"A.example.org"})",
                                   std::nullopt,
                                   std::string(B),
                                   {std::string(B)}},
                      SettingsCase{"RemoveOther",
                                   AB,
                                   "remove_server",
                                   R"({"url":"https://b.example.org/"})",
                                   std::nullopt,
                                   std::string(A),
                                   {std::string(A)}},
                      SettingsCase{"RemoveLast",
                                   {std::string(A)},
                                   "remove_server",
                                   R"({"url":"a.example.org"})",
                                   std::nullopt,
                                   "",
                                   {}},
                      SettingsCase{"RemoveUnknownSavesUnchanged", AB, "remove_server",
                                   R"({"url":"c.example.org"})", std::nullopt, std::string(A), AB},
                      SettingsCase{"RemoveByRawTextWhenNotAnAddress", AB, "remove_server",
                                   R"({"url":"ftp://x"})", std::nullopt, std::string(A), AB},
                      SettingsCase{"AutoOpenOff", AB, "set_auto_open", R"({"enabled":false})",
                                   std::nullopt, std::string(A), AB}),
    [](const auto& row) { return row.param.name; });

TEST_F(CommandTest, RemoveServerMatchesAStoredNonCanonicalTextExactly) {
    // A profile that is not canonical (only possible in memory) is removed by its raw text.
    ASSERT_TRUE(state_.update_settings([](Settings& s) {
        // A profile that is not canonical can only be placed in memory, never loaded from a file.
        s.servers = {{"ftp://weird/", "weird", 0, 0, 0}, {std::string(A), "a", 0, 0, 0}};
        s.active = "ftp://weird/";
        return base::Result<void, std::string>{};
    }));
    ASSERT_TRUE(call("remove_server", R"({"url":"ftp://weird/"})"));
    EXPECT_EQ(settings().active, A);
    EXPECT_EQ(settings().servers.size(), 1u);
}

TEST_F(CommandTest, AutoOpenReplyCarriesTheNewValue) {
    const auto result = call("set_auto_open", R"({"enabled":false})");
    ASSERT_TRUE(result);
    // The reply carries the new value, not the one before the change.
    EXPECT_NE(result->find(R"("auto_open":false)"), std::string::npos);
    EXPECT_FALSE(saved()->auto_open);
}

TEST_F(CommandTest, FailedSaveIsReportedAndTheChangeStaysInMemory) {
    // A configuration "directory" that is a file cannot be written into.
    std::filesystem::create_directories(dir_.parent_path());
    std::ofstream(dir_) << "not a directory";
    EXPECT_EQ(call("set_auto_open", R"({"enabled":false})"), error(core::MSG_CONFIG_DIR));
    EXPECT_FALSE(settings().auto_open);
    // Removing the file frees the directory path again.
    std::filesystem::remove(dir_);
}

struct OpenCase {
    std::string name;
    std::string command;
    std::string args;
    std::string open_server;
    shell::CommandResult expected;
    std::optional<std::string> opened;  // URL of the platform window created
};

class OpenCommandTest : public DesktopFixture, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenCommandTest, OpensTheCataloguePage) {
    start();
    set_servers({std::string(A)});
    desktop_.open_server = GetParam().open_server;
    EXPECT_EQ(call(GetParam().command, GetParam().args), GetParam().expected);
    if (GetParam().opened) {
        ASSERT_TRUE(shell_.exists("main"));
        EXPECT_EQ(shell_.window("main").url, *GetParam().opened);
    } else {
        EXPECT_FALSE(shell_.exists("main"));
    }
}

// An absent or null target opens the home page, and "files" opens /cloud/. Targets are
// case-sensitive, and a menu id is not a target. Signup needs a non-blank public server but opens
// on the active server A, with outil=agenda in the query.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenCommandTest,
    ::testing::Values(OpenCase{"NoTargetIsHome", "open_platform", "{}", "", ok("null"),
                               "https://a.example.org/agenda/?orva_app=agenda"},
                      OpenCase{"NullTargetIsHome", "open_platform", R"({"target":null})", "",
                               ok("null"), "https://a.example.org/agenda/?orva_app=agenda"},
                      OpenCase{"Files", "open_platform", R"({"target":"files"})", "", ok("null"),
                               "https://a.example.org/cloud/?orva_app=agenda"},
                      OpenCase{"WrongCase", "open_platform", R"({"target":"Notes"})", "",
                               error(desktop::MSG_UNKNOWN_TARGET), std::nullopt},
                      OpenCase{"MenuIdIsNotATarget", "open_platform", R"({"target":"page:notes"})",
                               "", error(desktop::MSG_UNKNOWN_TARGET), std::nullopt},
                      OpenCase{"SignupWithoutPublicServer", "open_signup", "{}", " ",
                               error(desktop::MSG_NO_SIGNUP), std::nullopt},
                      OpenCase{"Signup", "open_signup", "{}", "https://public.example.org/",
                               ok("null"),
                               "https://a.example.org/inscription/?outil=agenda&orva_app=agenda"}),
    [](const auto& row) { return row.param.name; });

TEST_F(CommandTest, OpenPlatformPassesOnTheWindowError) {
    start();
    // With no server configured, the window's own error becomes the reply.
    EXPECT_EQ(call("open_platform"), error(core::MSG_NO_SERVER));
}

// ---- Asynchronous commands ----

TEST_F(CommandTest, AsynchronousRepliesWaitForTheUserInterfaceThread) {
    set_servers({std::string(A)});
    std::vector<shell::CommandResult> replies;
    // Sent from the local window on the launcher URL. The reply is delivered only by run_posted,
    // which runs exactly one posted task here.
    events_.on_command({"settings", std::string(core::LAUNCHER_URL), "check_active", "{}"},
                       [&](shell::CommandResult r) { replies.push_back(r); });
    EXPECT_TRUE(replies.empty());
    EXPECT_EQ(shell_.run_posted(), 1u);
    EXPECT_EQ(replies.size(), 1u);
}

TEST_F(CommandTest, CheckActiveWithoutServer) {
    // With no active server, the command answers at once without probing.
    EXPECT_EQ(call("check_active"), error(core::MSG_NO_SERVER));
    EXPECT_TRUE(probes_.empty());
}

TEST_F(CommandTest, CheckActiveRecordsAHealthyServer) {
    set_servers({std::string(A), std::string(B)});
    probe_answer_ = healthy_diagnostic(120);
    EXPECT_EQ(
        call("check_active"),
        ok(R"({"url":"https://a.example.org/","address_ok":true,"web_ok":true,)"
           R"("backend_ok":true,"latency_ms":120,"message":"Connexion vérifiée en 120 ms."})"));
    // check_active probes the active server with a 5 s timeout, while probe_server and save_server
    // use 10 s.
    EXPECT_EQ(probes_, (std::vector<ProbeCall>{{std::string(A), std::chrono::seconds(5)}}));
    // A healthy probe stamps last_ok with the clock and the measured latency, keeps last_opened at
    // 0, and saves the change.
    const ServerProfile expected{std::string(A), "a.example.org", TEST_NOW, 120, 0};
    EXPECT_EQ(settings().servers.front(), expected);
    EXPECT_EQ(saved()->servers.front(), expected);
}

TEST_F(CommandTest, CheckActiveLeavesSettingsAloneWhenTheServerFails) {
    set_servers({std::string(A)});
    probe_answer_ = healthy_diagnostic();
    probe_answer_.backend_ok = false;
    const Settings before = settings();
    const auto result = call("check_active");
    ASSERT_TRUE(result);
    // A failed check is still a successful reply; the failure is carried inside the diagnostic.
    EXPECT_NE(result->find(R"("backend_ok":false)"), std::string::npos);
    EXPECT_EQ(settings(), before);
}

TEST_F(CommandTest, CheckActiveClampsAClockBeforeTheEpoch) {
    set_servers({std::string(A)});
    // A clock reading before the epoch is stored as 0 instead of wrapping around in the unsigned
    // field.
    now_ = -5;
    ASSERT_TRUE(call("check_active"));
    EXPECT_EQ(settings().servers.front().last_ok, 0u);
}

TEST_F(CommandTest, ProbeServerTurnsARefusedAddressIntoADiagnostic) {
    // probe_server reports a refused address as a diagnostic with every check false, whereas
    // save_server returns an error.
    EXPECT_EQ(call("probe_server", R"({"address":"http://agenda.example.org"})"),
              ok(R"({"url":"http://agenda.example.org","address_ok":false,"web_ok":false,)"
                 R"("backend_ok":false,"latency_ms":0,"message":"Utilisez une adresse HTTPS sans )"
                 R"(identifiant, paramètre ni fragment."})"));
    EXPECT_TRUE(probes_.empty());
}

TEST_F(CommandTest, ProbeServerProbesTheCanonicalAddressAndSavesNothing) {
    ASSERT_TRUE(call("probe_server", R"({"address":"Agenda.Example.org"})"));
    // The host is lowercased, and https and a trailing slash are added before probing.
    EXPECT_EQ(probes_,
              (std::vector<ProbeCall>{{"https://agenda.example.org/", std::chrono::seconds(10)}}));
    EXPECT_FALSE(saved());
}

TEST_F(CommandTest, SaveServerStoresAHealthyServerAtTheFront) {
    set_servers({std::string(A)});
    // The new server goes first in the list and becomes active; the previous profile stays behind
    // it untouched. The 84 ms comes from the fixture's healthy diagnostic.
    EXPECT_EQ(
        call("save_server", R"({"address":"agenda.example.org"})"),
        ok(R"({"diagnostic":{"url":"https://agenda.example.org/","address_ok":true,"web_ok":true,)"
           R"("backend_ok":true,"latency_ms":84,"message":"Connexion vérifiée en 84 ms."},)"
           R"("state":{"active":"https://agenda.example.org/","auto_open":true,"servers":[)"
           R"({"url":"https://agenda.example.org/","label":"agenda.example.org",)"
           R"("last_ok":1700000000,"last_latency_ms":84,"last_opened":0},)"
           R"({"url":"https://a.example.org/","label":"a.example.org","last_ok":0,)"
           R"("last_latency_ms":0,"last_opened":0}],"version":")" +
           std::string(core::APP_VERSION) +
           R"(","os":"Linux",)"
           R"("platform_open":false}})"));
    EXPECT_EQ(probes_,
              (std::vector<ProbeCall>{{"https://agenda.example.org/", std::chrono::seconds(10)}}));
    EXPECT_EQ(saved(), settings());
}

TEST_F(CommandTest, SaveServerOfAnUnhealthyServerSavesNothing) {
    set_servers({std::string(A)});
    probe_answer_ = healthy_diagnostic();
    probe_answer_.backend_ok = false;
    const Settings before = settings();
    const auto result = call("save_server", R"({"address":"b.example.org","label":"B"})");
    ASSERT_TRUE(result);
    // The reply pairs the diagnostic for the canonical URL with the state from before the call.
    EXPECT_EQ(*result, R"({"diagnostic":)" +
                           core::to_json(core::Diagnostic{std::string(B), true, true, false, 84,
                                                          probe_answer_.message})
                               .dump() +
                           R"(,"state":)" + desktop::desktop_state_json(before, false).dump() +
                           "}");
    EXPECT_EQ(settings(), before);
}

TEST_F(CommandTest, SaveServerRefusesAnAddressWithoutProbing) {
    // save_server stops at address validation and never reaches the probe.
    EXPECT_EQ(call("save_server", R"({"address":"http://agenda.example.org"})"),
              error(core::MSG_ADDRESS_NOT_HTTPS));
    EXPECT_TRUE(probes_.empty());
}

TEST_F(CommandTest, SaveServerMovesAKnownServerToTheFrontKeepingLastOpened) {
    ASSERT_TRUE(state_.update_settings([](Settings& s) {
        s.servers = {{std::string(A), "A", 1, 2, 3}, {std::string(B), "Ancien", 4, 5, 6}};
        s.active = std::string(A);
        return base::Result<void, std::string>{};
    }));
    ASSERT_TRUE(call("save_server", R"({"address":"b.example.org","label":"Nouveau"})"));
    // A known server moves to the front with its new label, last_ok and latency, while its
    // last_opened of 6 is kept.
    EXPECT_EQ(settings().servers,
              (std::vector<ServerProfile>{{std::string(B), "Nouveau", TEST_NOW, 84, 6},
                                          {std::string(A), "A", 1, 2, 3}}));
    EXPECT_EQ(settings().active, B);
}

// ---- Saving a server, on the settings record ----

struct LabelCase {
    std::string name;
    std::optional<std::string> label;
    std::string stored;
};

class SavedLabelTest : public ::testing::TestWithParam<LabelCase> {};

// Runs on a bare Settings value, with no fixture, to check only how the label is stored.
TEST_P(SavedLabelTest, IsTrimmedAndCut) {
    Settings settings;
    desktop::record_saved_server(settings, "https://agenda.example.org:8443/", GetParam().label, 84,
                                 TEST_NOW);
    ASSERT_EQ(settings.servers.size(), 1u);
    EXPECT_EQ(settings.servers.front().label, GetParam().stored);
}

// Seventy ASCII letters. After trimming, only the first sixty are kept.
const std::string LETTERS_70 = std::string(35, 'a') + std::string(35, 'b');
std::string repeat(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// An absent, empty or blank label, including non-ASCII spaces, falls back to host:port. Labels are
// trimmed, and they are cut to 60 characters counted as code points, not bytes. So 61 two-byte
// characters keep 60, and 59 four-byte characters plus "ab" keep one letter, leaving no character
// split. Inner spaces survive the trim.
INSTANTIATE_TEST_SUITE_P(
    Labels, SavedLabelTest,
    ::testing::Values(LabelCase{"Absent", std::nullopt, "agenda.example.org:8443"},
                      LabelCase{"Empty", "", "agenda.example.org:8443"},
                      LabelCase{"OnlyWhiteSpace", " \t\u00a0\u3000 ", "agenda.example.org:8443"},
                      LabelCase{"Trimmed", "  Cabinet Martin \n", "Cabinet Martin"},
                      LabelCase{"SeventyLettersBetweenSpaces", "   " + LETTERS_70 + "   ",
                                LETTERS_70.substr(0, 60)},
                      LabelCase{"CutCountsCharactersNotBytes", repeat("é", 61), repeat("é", 60)},
                      LabelCase{"CutKeepsFourByteCharactersWhole", repeat("𝄞", 59) + "ab",
                                repeat("𝄞", 59) + "a"},
                      LabelCase{"InnerSpacesKept", " a  b ", "a  b"}),
    [](const auto& row) { return row.param.name; });

TEST(SavedServerList, KeepsTwelveMostRecentFirst) {
    Settings settings;
    // Thirteen saves with increasing times; each new server goes to the front and becomes active.
    for (int i = 1; i <= 13; ++i) {
        desktop::record_saved_server(settings, "https://s" + std::to_string(i) + ".example.org/",
                                     std::nullopt, 10, TEST_NOW + i);
    }
    ASSERT_EQ(settings.servers.size(), core::MAX_SAVED_SERVERS);
    EXPECT_EQ(settings.servers.front().url, "https://s13.example.org/");
    EXPECT_EQ(settings.servers.back().url, "https://s2.example.org/");  // s1 dropped
    EXPECT_EQ(settings.active, "https://s13.example.org/");
    // Saving a listed server again moves it up without dropping another one.
    desktop::record_saved_server(settings, "https://s5.example.org/", "Cinq", 10, TEST_NOW);
    EXPECT_EQ(settings.servers.size(), core::MAX_SAVED_SERVERS);
    EXPECT_EQ(settings.servers.front().label, "Cinq");
    EXPECT_EQ(settings.servers.back().url, "https://s2.example.org/");
}

TEST(SavedServerList, ALongerListLoadedFromFileIsCutAtTheNextSave) {
    Settings settings;
    for (int i = 1; i <= 15; ++i) {
        settings.servers.push_back(
            {"https://s" + std::to_string(i) + ".example.org/", "", 0, 0, 0});
    }
    // The new server goes first and the list is then cut to the cap, keeping s1 through s11 behind
    // it.
    desktop::record_saved_server(settings, "https://new.example.org/", std::nullopt, 1, TEST_NOW);
    ASSERT_EQ(settings.servers.size(), core::MAX_SAVED_SERVERS);
    EXPECT_EQ(settings.servers.back().url, "https://s11.example.org/");
}

}  // namespace
}  // namespace orva::test
