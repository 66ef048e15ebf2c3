/*
 * Tests the desktop's start-up and window lifecycle through the fixture. With no server, start
 * opens only the local launcher window. When the active server's launch check is healthy and
 * auto_open is on, the platform window opens first and the launcher follows, hidden. Launch links
 * and second launches fold into the running application, navigation in the local window is
 * filtered, and close requests follow fixed verdicts per window. Tests drive events_ handlers,
 * inspect the windows, navigations, scripts and timers recorded by shell_, and step asynchronous
 * work in order by releasing held probes and running posted tasks or timers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/lifecycle.h"
#include "desktop/platform_window.h"
#include "desktop_fixture.h"

namespace orva::test {
namespace {

using shell::NavigationVerdict;

constexpr std::string_view A = "https://a.example.org/";
// Script run in the launcher when it is brought forward; tests compare it with the last script the
// local window ran.
constexpr std::string_view REFRESH = "window.refreshDesktopState&&window.refreshDesktopState()";

class LifecycleTest : public DesktopFixture {};

TEST_F(LifecycleTest, StartOpensOnlyTheLocalWindow) {
    start();
    // With no server configured, start creates exactly one window.
    ASSERT_EQ(shell_.windows().size(), 1u);
    const auto& spec = shell_.window("settings").spec;
    EXPECT_EQ(spec.url, "orva-local://launcher/index.html");
    EXPECT_EQ(spec.title, "ORVA Agenda");
    EXPECT_EQ(spec.kind, shell::ViewKind::Local);
    EXPECT_EQ(spec.width, 980);
    EXPECT_EQ(spec.height, 680);
    EXPECT_EQ(spec.min_width, 420);
    EXPECT_EQ(spec.min_height, 560);
    EXPECT_TRUE(spec.init_script.empty());
    // Opening the launcher leaves the stored settings unwritten.
    EXPECT_FALSE(saved());  // nothing is written at start
}

TEST_F(LifecycleTest, StartPreparesThePlatformWindowOnlyWhenTheLauncherOpensItByItself) {
    // Keeps every probe pending, so the start cannot open the platform window on its own.
    hold_probes_ = true;  // the launch check has not ended when the launcher opens
    start();              // no server
    // Closed so that the next start creates the launcher anew.
    ASSERT_TRUE(shell_.close("settings"));
    set_servers({std::string(A)});
    // Also sets zoom to 1.2, so the test can see that the prepared spec takes the zoom from the
    // settings.
    const auto set_auto_open = [this](bool on) {
        ASSERT_TRUE(state_.update_settings([on](core::Settings& settings) {
            settings.auto_open = on;
            settings.window.zoom = 1.2;
            return base::Result<void, std::string>{};
        }));
    };
    set_auto_open(false);
    start();
    // With auto_open off, the launcher's page is not expected to open the platform, so nothing is
    // prepared.
    EXPECT_TRUE(shell_.prepared.empty());

    set_auto_open(true);
    // Closed again, because the previous start recreated the launcher.
    ASSERT_TRUE(shell_.close("settings"));
    start();
    ASSERT_EQ(shell_.prepared.size(), 1u);
    const shell::WindowSpec& prepared = shell_.prepared[0];
    EXPECT_FALSE(shell_.exists("main"));  // nothing shown, nothing loaded
    // Preparing only builds the spec: no window exists yet and no URL is set.
    EXPECT_TRUE(prepared.url.empty());
    // The launcher's page then opens the window with the very set-up prepared.
    ASSERT_TRUE(desktop::open_platform_window(desktop_, "/agenda/"));
    const shell::WindowSpec& opened = shell_.window("main").spec;
    EXPECT_EQ(prepared.label, opened.label);
    EXPECT_EQ(prepared.kind, opened.kind);
    EXPECT_EQ(prepared.platform_origin, opened.platform_origin);
    EXPECT_EQ(prepared.init_script, opened.init_script);
    EXPECT_EQ(prepared.share_process_with, opened.share_process_with);
    EXPECT_EQ(prepared.zoom, 1.2);
}

// At start the active server's check runs first. When it says healthy before any launcher page
// has made a call, the platform opens on its start page at once, as the page would have opened
// it, and the launcher's window is created hidden behind it once the platform page has loaded:
// its page would only have competed with the platform page. While the check runs, no window
// shows for up to LAUNCHER_WAIT; then, or when the check does not open the platform, the
// launcher shows, and from its page's first call on, the page alone decides. The page's own
// first check takes the launch check's result (one probe in all).
enum class CheckEnds { BeforeTheStart, WithinTheWait, AfterThePageCalled };

struct LaunchOpenCase {
    const char* name;
    // When the launch check ends relative to the start and to the launcher page's first call.
    CheckEnds ends = CheckEnds::BeforeTheStart;
    bool auto_open = true;
    bool healthy = true;
    // Whether the platform window is expected to open from the launch check.
    bool opens = false;
};

class LaunchOpen : public DesktopFixture, public ::testing::WithParamInterface<LaunchOpenCase> {};

TEST_P(LaunchOpen, OpensThePlatformOnlyBeforeTheLauncherPageDecides) {
    const LaunchOpenCase& param = GetParam();
    set_servers({std::string(A)});
    ASSERT_TRUE(state_.update_settings([&](core::Settings& settings) {
        settings.auto_open = param.auto_open;
        return base::Result<void, std::string>{};
    }));
    if (!param.healthy)
        probe_answer_.backend_ok = false;
    // Holds the probe for WithinTheWait and AfterThePageCalled, so the check is still running when
    // start returns.
    hold_probes_ = param.ends != CheckEnds::BeforeTheStart;
    start();
    // A wait happens only when auto_open is on and the check is pending; with auto_open off the
    // launcher shows at once.
    const bool waits = param.auto_open && param.ends != CheckEnds::BeforeTheStart;
    // While the check runs, the application has no window and must not end for that.
    EXPECT_EQ(shell_.exists("settings"), !waits && !param.opens);
    EXPECT_EQ(shell_.staying_without_windows, waits);
    if (param.ends == CheckEnds::AfterThePageCalled) {
        // The timer ends the wait, the launcher shows, and its page's first call hands the
        // decision to the page, so the later healthy result opens nothing.
        shell_.run_timers();  // the wait is over: the launcher shows and its page calls
        ASSERT_TRUE(shell_.exists("settings"));
        ASSERT_TRUE(call("desktop_state"));
    }
    // Ending the probe posts its result; running posted tasks delivers it.
    release_probes();
    shell_.run_posted();
    EXPECT_FALSE(shell_.staying_without_windows);
    ASSERT_EQ(shell_.exists("main"), param.opens);
    if (param.opens) {
        // The URL is the server, the start path and the orva_app query.
        EXPECT_EQ(shell_.window("main").spec.url, "https://a.example.org/agenda/?orva_app=agenda");
        EXPECT_EQ(settings().servers[0].last_opened, static_cast<uint64_t>(TEST_NOW));
        EXPECT_FALSE(shell_.exists("settings"));
        // The platform page has loaded: the launcher follows, hidden behind it.
        events_.on_page_loaded("main");
        EXPECT_FALSE(shell_.exists("settings"));
        shell_.run_timers();
        EXPECT_EQ(shell_.labels(), (std::vector<std::string>{"main", "settings"}));
    }
    // The launcher is visible exactly when the platform did not open in front of it.
    EXPECT_EQ(shell_.window("settings").visible, !param.opens);
    const auto checked = call("check_active");
    ASSERT_TRUE(checked);
    // Whatever the case, the page's first check takes the launch check's result, so one probe runs
    // in all.
    EXPECT_EQ(probes_.size(), 1u);  // the page's check took the launch check
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchOpen,
    ::testing::Values(
        LaunchOpenCase{.name = "HealthyBeforeTheStart", .opens = true},
        LaunchOpenCase{
            .name = "HealthyWithinTheWait", .ends = CheckEnds::WithinTheWait, .opens = true},
        LaunchOpenCase{.name = "ThePageCalledFirst", .ends = CheckEnds::AfterThePageCalled},
        LaunchOpenCase{.name = "AutoOpenOff", .auto_open = false},
        LaunchOpenCase{.name = "DataServiceDown", .healthy = false},
        LaunchOpenCase{.name = "DataServiceDownWithinTheWait",
                       .ends = CheckEnds::WithinTheWait,
                       .healthy = false}),
    [](const ::testing::TestParamInfo<LaunchOpenCase>& test) {
        // Each case is named after its name field.
        return std::string(test.param.name);
    });

TEST_F(LifecycleTest, WhileTheStartWaitsForTheCheckASecondLaunchShowsTheLauncher) {
    set_servers({std::string(A)});
    hold_probes_ = true;
    start();
    // While the start waits on the pending check, no window exists.
    ASSERT_TRUE(shell_.windows().empty());
    // A second launch ends the wait at once: the launcher shows and the application no longer
    // stays open without windows.
    events_.on_second_launch({"orva-agenda"});
    ASSERT_TRUE(shell_.exists("settings"));
    EXPECT_TRUE(shell_.window("settings").visible);
    EXPECT_FALSE(shell_.staying_without_windows);
    // The launcher's page decides from now on: the check opens nothing by itself.
    ASSERT_TRUE(call("desktop_state"));
    release_probes();
    shell_.run_posted();
    // After the page's call, a healthy check arriving late opens nothing.
    EXPECT_FALSE(shell_.exists("main"));
}

TEST_F(LifecycleTest, ALauncherPutOffComesEvenWhenThePlatformPageNeverLoads) {
    set_servers({std::string(A)});
    // The probe is not held and is healthy, so the platform opens at start with the launcher put
    // off.
    start();
    ASSERT_TRUE(shell_.exists("main"));
    ASSERT_FALSE(shell_.exists("settings"));
    // One timer of LAUNCHER_LATEST is armed, so the launcher comes even if the platform page never
    // reports loaded.
    EXPECT_EQ(shell_.timer_delays(),
              std::vector<std::chrono::milliseconds>{desktop::LAUNCHER_LATEST});
    shell_.run_timers();
    ASSERT_TRUE(shell_.exists("settings"));
    EXPECT_FALSE(shell_.window("settings").visible);
    // Closing the platform window brings it forward, as after any start.
    EXPECT_EQ(shell_.user_closes(events_, "main"), shell::CloseVerdict::Allow);
    shell_.run_posted();
    EXPECT_TRUE(shell_.window("settings").visible);
}

TEST_F(LifecycleTest, ALaunchLinkOpensItsOwnPageAndTheLaunchCheckOpensNothingMore) {
    set_servers({std::string(A)});
    // The link's own page opens, so the launch check's own opening is skipped.
    start({"/usr/bin/orva-agenda", "orva-agenda://open?path=/agenda/notes/"});
    shell_.run_posted();
    EXPECT_EQ(shell_.window("main").spec.url,
              "https://a.example.org/agenda/notes/?orva_app=agenda");
    // The launcher is created before the platform window.
    EXPECT_EQ(shell_.labels(), (std::vector<std::string>{"settings", "main"}));
}

TEST_F(LifecycleTest, StartFailsWhenTheLocalWindowCannotBeCreated) {
    // Failing the launcher's creation makes start_desktop return an error, checked word for word.
    shell_.fail("create_window", "settings");
    EXPECT_EQ(desktop::start_desktop(desktop_, {"orva-agenda"}).error(),
              "create_window a échoué pour la fenêtre settings");
}

TEST_F(LifecycleTest, StartFollowsTheLaunchLinks) {
    set_servers({std::string(A)});
    start({"/usr/bin/orva-agenda", "orva-agenda://open?path=/agenda/notes/"});
    ASSERT_TRUE(shell_.exists("main"));
    EXPECT_EQ(shell_.window("main").spec.url,
              "https://a.example.org/agenda/notes/?orva_app=agenda");
    // A followed link leaves the launcher hidden behind the platform window.
    EXPECT_FALSE(shell_.window("settings").visible);
}

TEST(DeepLinkArguments, KeepOnlyLinksInOrder) {
    // Only arguments with the exact lower-case scheme followed by "//" are kept, in their order;
    // the program path, an option, a single slash and an upper-case scheme are dropped.
    EXPECT_EQ(desktop::deep_link_arguments({"/usr/bin/orva-agenda", "orva-agenda://open?path=/v/",
                                            "--help", "orva-agenda:/", "ORVA-AGENDA://open",
                                            "orva-agenda://"}),
              (std::vector<std::string>{"orva-agenda://open?path=/v/", "orva-agenda://"}));
}

struct LaunchCase {
    std::string name;
    std::vector<std::string> arguments;
    // The platform window is opened, then minimized and hidden, before the second launch.
    bool platform_open_before;
    std::vector<std::string> platform_navigations;  // of the open window
    std::optional<std::string> created;             // URL of a window created by the launch
    // Whether the local window is brought forward.
    bool local_shown;                               // the local window was brought forward
};

class SecondLaunchTest : public DesktopFixture, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(SecondLaunchTest, FoldsIntoTheRunningApplication) {
    const auto& param = GetParam();
    // Servers are set only after start, so no launch check opens the platform by itself.
    start();
    set_servers({std::string(A)});
    if (param.platform_open_before) {
        ASSERT_TRUE(desktop::open_platform_window(desktop_, "/agenda/"));
        shell_.window("main").minimized = true;
        shell_.window("main").visible = false;
    }
    // The launcher is hidden first, so the test can see whether the launch brings it forward.
    ASSERT_TRUE(shell_.hide("settings"));
    events_.on_second_launch(param.arguments);

    EXPECT_EQ(shell_.window("settings").visible, param.local_shown);
    if (param.local_shown) {
        EXPECT_EQ(shell_.window("settings").scripts.back(), REFRESH);
    }
    if (param.platform_open_before) {
        const auto& window = shell_.window("main");
        EXPECT_EQ(window.navigations, param.platform_navigations);
        // When the launch does not fall back to the launcher, the platform window must be shown,
        // focused and restored.
        if (!param.local_shown) {
            EXPECT_TRUE(window.visible);
            EXPECT_TRUE(window.focused);
            EXPECT_FALSE(window.minimized);
        }
    } else if (param.created) {
        ASSERT_TRUE(shell_.exists("main"));
        EXPECT_EQ(shell_.window("main").spec.url, *param.created);
    } else {
        EXPECT_FALSE(shell_.exists("main"));
    }
    // One window for the launcher, plus one when the platform window existed or was created.
    EXPECT_EQ(shell_.windows().size(), param.platform_open_before || param.created ? 2u : 1u);
}

// A plain launch passes only the program path.
const std::string PROGRAM = "/usr/bin/orva-agenda";

// Navigations of an open window use the bare page URL, while a newly created window's URL carries
// orva_app, appended with & after any query. The first path parameter wins. Refused paths (root,
// admin, a doubled slash, a backslash, an encoded line break, a wrong-case host, and dot segments
// reaching admin, the settings route or the install route, double-encoded too) open and navigate
// nothing and show the launcher instead.
INSTANTIATE_TEST_SUITE_P(
    Launches, SecondLaunchTest,
    ::testing::Values(
        LaunchCase{"PlainShowsLocal", {PROGRAM}, false, {}, std::nullopt, true},
        LaunchCase{"PlainRaisesPlatform", {PROGRAM}, true, {}, std::nullopt, false},
        LaunchCase{
            "SchemeAndOneSlashIsNoLink", {PROGRAM, "orva-agenda:/"}, true, {}, std::nullopt, false},
        LaunchCase{"NotesLinkOpens",
                   {PROGRAM, "orva-agenda://open?path=/agenda/notes/"},
                   false,
                   {},
                   "https://a.example.org/agenda/notes/?orva_app=agenda",
                   false},
        LaunchCase{"NotesLinkNavigates",
                   {PROGRAM, "orva-agenda://open?path=/agenda/notes/"},
                   true,
                   {"https://a.example.org/agenda/notes/"},
                   std::nullopt,
                   false},
        LaunchCase{"EncodedPath",
                   {"orva-agenda://open?path=%2Fagenda%2F"},
                   false,
                   {},
                   "https://a.example.org/agenda/?orva_app=agenda",
                   false},
        LaunchCase{"PathWithQuery",
                   {"orva-agenda://open?path=/agenda/?week=2"},
                   false,
                   {},
                   "https://a.example.org/agenda/?week=2&orva_app=agenda",
                   false},
        LaunchCase{"FirstPathWins",
                   {"orva-agenda://open?x=1&path=/cloud/&path=/agenda/"},
                   false,
                   {},
                   "https://a.example.org/cloud/?orva_app=agenda",
                   false},
        LaunchCase{"RootRefused", {"orva-agenda://open?path=/"}, false, {}, std::nullopt, true},
        LaunchCase{
            "AdminRefused", {"orva-agenda://open?path=/admin/"}, true, {}, std::nullopt, true},
        LaunchCase{"TwoSlashesRefused",
                   {"orva-agenda://open?path=//evil/x"},
                   false,
                   {},
                   std::nullopt,
                   true},
        LaunchCase{"BackslashRefused",
                   {"orva-agenda://open?path=/agenda/\\x"},
                   false,
                   {},
                   std::nullopt,
                   true},
        LaunchCase{"EncodedLineBreakRefused",
                   {"orva-agenda://open?path=/agenda/%0A"},
                   false,
                   {},
                   std::nullopt,
                   true},
        LaunchCase{"HostIsCaseSensitive",
                   {"orva-agenda://OPEN?path=/agenda/"},
                   false,
                   {},
                   std::nullopt,
                   true},
        LaunchCase{"DotSegmentsToAdminRefused",
                   {"orva-agenda://open?path=/agenda/../admin/"},
                   true,
                   {},
                   std::nullopt,
                   true},
        LaunchCase{"DotSegmentsToTheSettingsRouteRefused",
                   {"orva-agenda://open?path=/agenda/../__orva_desktop_server_settings__"},
                   false,
                   {},
                   std::nullopt,
                   true},
        LaunchCase{"EncodedDotSegmentsToTheInstallRouteRefused",
                   {"orva-agenda://open?path=/agenda/%252e%252e/__orva_update__/install"},
                   true,
                   {},
                   std::nullopt,
                   true},
        LaunchCase{"BareSchemeShowsLocal", {"orva-agenda://"}, true, {}, std::nullopt, true},
        LaunchCase{"EachLinkInOrder",
                   {"orva-agenda://open?path=/agenda/notes/", "orva-agenda://open?path=/cloud/"},
                   true,
                   {"https://a.example.org/agenda/notes/", "https://a.example.org/cloud/"},
                   std::nullopt,
                   false}),
    [](const auto& row) { return row.param.name; });

TEST_F(LifecycleTest, ALinkThatCannotOpenShowsTheLocalWindow) {
    start();
    ASSERT_TRUE(shell_.hide("settings"));
    // A valid link with no server configured falls back to the launcher.
    events_.on_second_launch({"orva-agenda://open?path=/agenda/"});  // no server configured
    EXPECT_TRUE(shell_.window("settings").visible);
    EXPECT_FALSE(shell_.exists("main"));
}

TEST_F(LifecycleTest, WindowFailuresOfASecondLaunchAreIgnored) {
    start();
    set_servers({std::string(A)});
    ASSERT_TRUE(desktop::open_platform_window(desktop_, "/agenda/"));
    // The window calls fail on main, yet the second launch still focuses it without reporting an
    // error.
    shell_.fail("unminimize", "main");
    shell_.fail("show", "main");
    shell_.window("main").focused = false;
    events_.on_second_launch({PROGRAM});
    EXPECT_TRUE(shell_.window("main").focused);
}

// ---- Local window ----

struct LocalNavigationCase {
    std::string name;
    std::string url;
    NavigationVerdict verdict;
    // Whether a top-level navigation to the URL starts the update installation.
    bool installs;
};

class LocalNavigationTest : public DesktopFixture,
                            public ::testing::WithParamInterface<LocalNavigationCase> {};

TEST_P(LocalNavigationTest, AllowsOnlyEmbeddedContent) {
    start();
    int installs = 0;
    // Counts how often the installation is started.
    desktop_.hooks.start_update_install = [&](bool) { ++installs; };
    const auto& param = GetParam();
    // The true flag marks a top-level navigation, the false one below an embedded frame.
    EXPECT_EQ(events_.on_navigation({"settings", shell::ViewKind::Local, param.url, true, {}}),
              param.verdict);
    EXPECT_EQ(installs, param.installs ? 1 : 0);
    // An embedded frame never starts the installation.
    EXPECT_EQ(events_.on_navigation({"settings", shell::ViewKind::Local, param.url, false, {}}),
              param.verdict);
    EXPECT_EQ(installs, param.installs ? 1 : 0);
    // No URL in the local window is handed to the browser.
    EXPECT_TRUE(shell_.opened_urls.empty());
}

// Only orva-local launcher URLs are allowed. The exact install path is refused on any origin,
// whatever the query, and starts the installation from the top level, while a longer path is an
// ordinary launcher URL. An unparsable URL is refused.
INSTANTIATE_TEST_SUITE_P(
    Urls, LocalNavigationTest,
    ::testing::Values(
        LocalNavigationCase{"Launcher", "orva-local://launcher/index.html",
                            NavigationVerdict::Allow, false},
        LocalNavigationCase{"LauncherAsset", "orva-local://launcher/assets/app-icon.png",
                            NavigationVerdict::Allow, false},
        LocalNavigationCase{"Remote", "https://a.example.org/agenda/", NavigationVerdict::Refuse,
                            false},
        LocalNavigationCase{"Mailto", "mailto:a@example.org", NavigationVerdict::Refuse, false},
        LocalNavigationCase{"AboutBlank", "about:blank", NavigationVerdict::Refuse, false},
        LocalNavigationCase{"InstallRouteEmbedded", "orva-local://launcher/__orva_update__/install",
                            NavigationVerdict::Refuse, true},
        LocalNavigationCase{"InstallRouteRemote",
                            "https://a.example.org/__orva_update__/install?x=1",
                            NavigationVerdict::Refuse, true},
        LocalNavigationCase{"InstallRouteLonger", "orva-local://launcher/__orva_update__/install/x",
                            NavigationVerdict::Allow, false},
        LocalNavigationCase{"Unparsable", "https://exa mple.org/", NavigationVerdict::Refuse,
                            false}),
    [](const auto& row) { return row.param.name; });

TEST_F(LifecycleTest, ClosingTheLocalWindowHidesItWhileThePlatformWindowExists) {
    start();
    set_servers({std::string(A)});
    ASSERT_TRUE(desktop::open_platform_window(desktop_, "/agenda/"));
    ASSERT_TRUE(shell_.show("settings"));
    // With the platform window open, closing the launcher only hides it.
    EXPECT_EQ(shell_.user_closes(events_, "settings"), shell::CloseVerdict::Prevent);
    EXPECT_TRUE(shell_.exists("settings"));
    EXPECT_FALSE(shell_.window("settings").visible);

    // Closing the platform window brings it back; closing it then ends the application.
    EXPECT_EQ(shell_.user_closes(events_, "main"), shell::CloseVerdict::Allow);
    // Closing main posts the launcher's return; once it is the last window, closing it is allowed
    // and no window remains.
    shell_.run_posted();
    EXPECT_TRUE(shell_.window("settings").visible);
    EXPECT_EQ(shell_.user_closes(events_, "settings"), shell::CloseVerdict::Allow);
    EXPECT_TRUE(shell_.windows().empty());
}

TEST_F(LifecycleTest, OtherWindowsCloseOnceTheirPageAgrees) {
    // A window other than the launcher or the platform window asks its page first, and then closes
    // on the page's answer.
    EXPECT_EQ(events_.on_close_request("popup-1"), shell::CloseVerdict::AskPage);
    EXPECT_EQ(events_.on_page_close("popup-1", true), shell::CloseVerdict::Allow);
    // A pop-up's page may also close its own window by script.
    EXPECT_EQ(events_.on_page_close("popup-1", false), shell::CloseVerdict::Allow);
}

}  // namespace
}  // namespace orva::test
