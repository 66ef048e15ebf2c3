/*
 * Exercises open_platform_window and the events around a platform window on an in-memory shell.
 * Opening builds the first address from the active server, the path and an orva_app query, checks
 * the path, and takes size, zoom and origin from the settings. A later open reuses the window only
 * while it stays on the origin it was created on. Navigations from the page are sorted into ones
 * the window loads, routes handled by the desktop, external hand-offs limited per window, and
 * silent refusals. Closing stores the geometry and brings the launcher back through a posted task.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/server_address.h"
#include "desktop/page_scripts.h"
#include "desktop/platform_window.h"
#include "desktop_fixture.h"

namespace orva::test {
namespace {

using core::NavigationAction;
using core::Settings;
using shell::NavigationVerdict;

// Short names for the two verdicts on_navigation returns.
constexpr auto ALLOW = NavigationVerdict::Allow;
constexpr auto REFUSE = NavigationVerdict::Refuse;

// Two servers on different hosts, both on the default https port.
constexpr std::string_view A = "https://a.example.org/";
constexpr std::string_view B = "https://b.example.org/";
// Script expected in the launcher once a platform window has closed.
constexpr std::string_view REFRESH = "window.refreshDesktopState&&window.refreshDesktopState()";
// Script expected in the launcher when a page asks for the server settings route.
constexpr std::string_view DRAWER = "window.showServerSettings&&window.showServerSettings()";

// Dereferences the parse result without a check, so it is only called with URLs that parse.
url::Origin origin_of(std::string_view url) {
    return url::parse_url(url)->origin();
}

// Fixture for single tests; the parameterised suites below derive from DesktopFixture directly.
class PlatformWindowTest : public DesktopFixture {};

// The second of two profiles is active, with a port, so the window must take that profile's
// address and keep the port in its origin.
TEST_F(PlatformWindowTest, CreatesTheWindowFromTheSettings) {
    start();
    ASSERT_TRUE(state_.update_settings([](Settings& s) {
        s.servers = {{"https://b.example.org/", "b", 0, 0, 0},
                     {"https://a.example.org:8443/", "a", 0, 0, 0}};
        s.active = "https://a.example.org:8443/";
        s.window = {1200, 800, true, 1.5};
        return base::Result<void, std::string>{};
    }));
    // Size, maximized state and zoom come from s.window; the minimum size of 860 by 640 does not
    // come from the settings.
    ASSERT_TRUE(desktop::open_platform_window(desktop_, "/agenda/"));
    const auto& window = shell_.window("main");
    EXPECT_EQ(window.spec.url, "https://a.example.org:8443/agenda/?orva_app=agenda");
    EXPECT_EQ(window.spec.title, "ORVA Agenda");
    EXPECT_EQ(window.spec.kind, shell::ViewKind::Platform);
    EXPECT_EQ(window.spec.width, 1200);
    EXPECT_EQ(window.spec.height, 800);
    EXPECT_EQ(window.spec.min_width, 860);
    EXPECT_EQ(window.spec.min_height, 640);
    EXPECT_TRUE(window.spec.maximized);
    EXPECT_EQ(window.spec.zoom, 1.5);
    EXPECT_EQ(window.spec.platform_origin, origin_of("https://a.example.org:8443/"));
    // The init script is the frozen shell object followed by the fixture's toolbar script.
    EXPECT_EQ(window.spec.init_script, desktop::platform_init_script("/* toolbar */"));
    // Opening the platform window hides the launcher.
    EXPECT_FALSE(shell_.window("settings").visible);
    // last_opened is recorded on the active profile only, and saved.
    EXPECT_EQ(settings().servers[0].last_opened, 0u);
    EXPECT_EQ(settings().servers[1].last_opened, static_cast<uint64_t>(TEST_NOW));
    EXPECT_EQ(saved(), settings());
}

// Without start() or set_servers there is no active profile, so opening fails with MSG_NO_SERVER
// and nothing else.
TEST_F(PlatformWindowTest, NeedsAnActiveServer) {
    EXPECT_EQ(
        desktop::open_platform_window(desktop_, "/agenda/"),
        (base::Result<void, std::string>(base::unexpected(std::string(core::MSG_NO_SERVER)))));
}

// One first-load case: the path given and the full URL the new window must get.
struct QueryCase {
    std::string name;
    std::string path;
    std::string url;
};

class AppQueryTest : public DesktopFixture, public ::testing::WithParamInterface<QueryCase> {};

// orva_app is appended to the path's own query with "&", an empty "?" gets it as the whole query,
// a fragment stays after it, and dot segments are resolved before the URL is built, so
// "/agenda/../cloud/" opens /cloud/.
TEST_P(AppQueryTest, IsAddedToTheFirstLoad) {
    set_servers({std::string(A)});
    ASSERT_TRUE(desktop::open_platform_window(desktop_, GetParam().path));
    EXPECT_EQ(shell_.window("main").spec.url, GetParam().url);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, AppQueryTest,
    ::testing::Values(
        QueryCase{"Home", "/agenda/", "https://a.example.org/agenda/?orva_app=agenda"},
        QueryCase{"Root", "/", "https://a.example.org/?orva_app=agenda"},
        QueryCase{"OwnQuery", "/agenda/?x=1", "https://a.example.org/agenda/?x=1&orva_app=agenda"},
        QueryCase{"EmptyQuery", "/agenda/?", "https://a.example.org/agenda/?orva_app=agenda"},
        QueryCase{"Fragment", "/agenda/#semaine",
                  "https://a.example.org/agenda/?orva_app=agenda#semaine"},
        QueryCase{"QueryAndFragment", "/agenda/?x=1#",
                  "https://a.example.org/agenda/?x=1&orva_app=agenda#"},
        QueryCase{"DotSegments", "/agenda/../cloud/",
                  "https://a.example.org/cloud/?orva_app=agenda"}),
    [](const auto& row) { return row.param.name; });

// One path that open_platform_window must refuse.
struct InvalidPathCase {
    std::string name;
    std::string path;
};

class InvalidPathTest : public DesktopFixture,
                        public ::testing::WithParamInterface<InvalidPathCase> {};

// A refused path returns MSG_INVALID_PAGE and creates no window.
TEST_P(InvalidPathTest, IsRefused) {
    set_servers({std::string(A)});
    EXPECT_EQ(desktop::open_platform_window(desktop_, GetParam().path),
              (base::Result<void, std::string>(
                  base::unexpected(std::string(desktop::MSG_INVALID_PAGE)))));
    EXPECT_FALSE(shell_.exists("main"));
}

// A path must start with a single "/", must not reach another host through a backslash, must lie
// under a platform path, and must not land on a reserved route. Dot segments, including
// percent-encoded ones in mixed case, are resolved before the check, so "/agenda/../admin/" is
// refused like "/admin/".
INSTANTIATE_TEST_SUITE_P(
    Paths, InvalidPathTest,
    ::testing::Values(InvalidPathCase{"Empty", ""}, InvalidPathCase{"Relative", "agenda/"},
                      InvalidPathCase{"TwoSlashes", "//evil.example/"},
                      InvalidPathCase{"Unresolvable", "/\\a b/"},
                      InvalidPathCase{"BackslashToAnotherHost", "/\\evil.example/agenda/"},
                      InvalidPathCase{"NotAPlatformPath", "/admin/"},
                      InvalidPathCase{"ReservedRoute", "/__orva_update__/install"},
                      InvalidPathCase{"DotSegmentsLeaveThePlatform", "/agenda/../admin/"},
                      InvalidPathCase{"DotSegmentsReachTheSettingsRoute",
                                      "/agenda/../__orva_desktop_server_settings__?x=1"},
                      InvalidPathCase{"EncodedDotSegmentsReachTheInstallRoute",
                                      "/agenda/%2E%2e/__orva_update__/install"}),
    [](const auto& row) { return row.param.name; });

// The window is minimized and hidden and the launcher holds the focus, so the reuse path has to
// restore, show and focus it.
TEST_F(PlatformWindowTest, AnOpenWindowIsNavigatedWithoutTheQueryAndBroughtForward) {
    start();
    set_servers({std::string(A)});
    ASSERT_TRUE(desktop::open_platform_window(desktop_, "/agenda/"));
    auto& window = shell_.window("main");
    window.minimized = true;
    window.visible = false;
    ASSERT_TRUE(shell_.focus("settings"));
    // Both later opens navigate the existing window: the URLs carry no orva_app query, and the
    // count of two windows shows that no second platform window was created.
    ASSERT_TRUE(desktop::open_platform_window(desktop_, "/agenda/audiences/"));
    ASSERT_TRUE(desktop::open_platform_window(desktop_, "/agenda/"));
    EXPECT_EQ(window.navigations,
              (std::vector<std::string>{"https://a.example.org/agenda/audiences/",
                                        "https://a.example.org/agenda/"}));
    EXPECT_FALSE(window.minimized);
    EXPECT_TRUE(window.visible);
    EXPECT_TRUE(window.focused);
    EXPECT_EQ(shell_.windows().size(), 2u);
    // The geometry is recorded only when the window is created.
    EXPECT_EQ(settings().servers[0].last_opened, static_cast<uint64_t>(TEST_NOW));
}

// created_on is the server that is active, and listed first, when the window opens; the test then
// makes A active.
struct OtherOriginCase {
    std::string name;
    std::string created_on;  // the active server when the window was created
};

class OtherServerTest : public DesktopFixture,
                        public ::testing::WithParamInterface<OtherOriginCase> {};

// The window belongs to created_on, so opening a page on A is refused with MSG_OTHER_SERVER_OPEN.
// OtherPort shows that a port alone makes a different origin.
TEST_P(OtherServerTest, IsRefusedAndTheWindowKeepsItsPage) {
    set_servers({GetParam().created_on, std::string(A)});
    ASSERT_TRUE(desktop::open_platform_window(desktop_, "/agenda/"));
    const std::string page = shell_.window("main").url;
    ASSERT_TRUE(state_.update_settings([](Settings& s) {
        s.active = std::string(A);
        return base::Result<void, std::string>{};
    }));
    EXPECT_EQ(desktop::open_platform_window(desktop_, "/agenda/notes/"),
              (base::Result<void, std::string>(
                  base::unexpected(std::string(desktop::MSG_OTHER_SERVER_OPEN)))));
    // Nothing is loaded into the window: its address is unchanged and it records no navigation.
    EXPECT_EQ(shell_.window("main").url, page);
    EXPECT_TRUE(shell_.window("main").navigations.empty());
}

INSTANTIATE_TEST_SUITE_P(Origins, OtherServerTest,
                         ::testing::Values(OtherOriginCase{"OtherHost", std::string(B)},
                                           OtherOriginCase{"OtherPort",
                                                           "https://a.example.org:8443/"}),
                         [](const auto& row) { return row.param.name; });

// What the window shows now does not count, only the origin it was created on: a redirect to a
// refused URL, a page of another site or an opaque page leave it usable.
struct ShownPageCase {
    // The address the window claims to show when the next open comes; an empty string stands for
    // one that cannot be read.
    std::string name;
    std::string current_url;
};

class ShownPageTest : public DesktopFixture, public ::testing::WithParamInterface<ShownPageCase> {};

// Whatever the window shows now, it was created on A, so the open goes ahead as a navigation
// without the orva_app query.
TEST_P(ShownPageTest, DoesNotLockTheWindow) {
    set_servers({std::string(A)});
    ASSERT_TRUE(desktop::open_platform_window(desktop_, "/agenda/"));
    shell_.window("main").url = GetParam().current_url;
    ASSERT_TRUE(desktop::open_platform_window(desktop_, "/agenda/notes/"));
    EXPECT_EQ(shell_.window("main").navigations,
              (std::vector<std::string>{"https://a.example.org/agenda/notes/"}));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ShownPageTest,
    ::testing::Values(ShownPageCase{"RedirectedToAFile", "file:///etc/passwd"},
                      ShownPageCase{"OtherHost", "https://b.example.org/agenda/"},
                      ShownPageCase{"OtherScheme", "http://a.example.org/agenda/"},
                      ShownPageCase{"AboutBlank", "about:blank"},
                      ShownPageCase{"Data", "data:text/html,x"}, ShownPageCase{"Unreadable", ""}),
    [](const auto& row) { return row.param.name; });

// After the active profile moves to B, the window stays tied to A, so the same path is refused.
TEST_F(PlatformWindowTest, ChangingTheActiveServerKeepsTheWindowOnItsOrigin) {
    set_servers({std::string(A), std::string(B)});
    ASSERT_TRUE(desktop::open_platform_window(desktop_, "/agenda/"));
    ASSERT_TRUE(state_.update_settings([](Settings& s) {
        s.active = std::string(B);
        return base::Result<void, std::string>{};
    }));
    EXPECT_FALSE(desktop::open_platform_window(desktop_, "/agenda/"));
}

// A failed create_window is returned as is, and the launcher stays visible because no platform
// window replaced it.
TEST_F(PlatformWindowTest, ShellErrorsArePassedOnAndCosmeticFailuresIgnored) {
    start();
    set_servers({std::string(A)});
    shell_.fail("create_window", "main");
    EXPECT_EQ(desktop::open_platform_window(desktop_, "/agenda/").error(),
              "create_window a échoué pour la fenêtre main");
    EXPECT_TRUE(shell_.window("settings").visible);

    // A second Desktop on its own shell, with no launcher window and no probe or hooks, so only
    // the main window's own shell calls matter.
    MemoryShell other;
    desktop::Desktop desktop{.shell = other,
                             .state = state_,
                             .now = [] { return TEST_NOW; },
                             .probe = {},
                             .toolbar_script = "",
                             .open_server = "",
                             .hooks = {},
                             .load_failure_page = ""};
    ASSERT_TRUE(desktop::open_platform_window(desktop, "/agenda/"));
    // A failure to unminimize does not stop the open.
    other.fail("unminimize", "main");
    ASSERT_TRUE(desktop::open_platform_window(desktop, "/cloud/"));
    // Failures of focus, and of platform_origin when reading the window's origin, are returned as
    // errors.
    other.fail("focus", "main");
    EXPECT_EQ(desktop::open_platform_window(desktop, "/cloud/").error(),
              "focus a échoué pour la fenêtre main");
    other.fail("platform_origin", "main");
    EXPECT_EQ(desktop::open_platform_window(desktop, "/cloud/").error(),
              "platform_origin a échoué pour la fenêtre main");
}

// ---- Navigation policy ----

TEST_F(PlatformWindowTest, NavigationActionsReachTheShell) {
    // Each navigation comes from the main window with a user gesture and A's origin.
    start();
    set_servers({std::string(A)});
    ASSERT_TRUE(desktop::open_platform_window(desktop_, "/agenda/"));
    int installs = 0;
    desktop_.hooks.start_update_install = [&](bool) { ++installs; };
    const auto origin = origin_of(std::string(A));
    // As a click in the page would do.
    auto navigate = [&](std::string url, bool main_frame) {
        return events_.on_navigation(
            {"main", shell::ViewKind::Platform, std::move(url), main_frame, origin, true});
    };

    // The settings route in the main frame is not loaded: the launcher is shown and focused and
    // runs the drawer script.
    EXPECT_EQ(navigate("https://a.example.org/__orva_desktop_server_settings__?x=1", true), REFUSE);
    EXPECT_TRUE(shell_.window("settings").visible);
    EXPECT_TRUE(shell_.window("settings").focused);
    EXPECT_EQ(shell_.window("settings").scripts.back(), DRAWER);

    // The install route is not loaded either; it calls the start_update_install hook once.
    EXPECT_EQ(navigate("https://a.example.org/__orva_update__/install", true), REFUSE);
    EXPECT_EQ(installs, 1);

    // Of the three foreign addresses, only the https one is handed to the system; the ms-settings
    // and ftp ones are dropped, and the main window loads none of them.
    EXPECT_EQ(navigate("https://b.example.org/page", true), REFUSE);
    EXPECT_EQ(navigate("ms-settings:privacy-microphone", true), REFUSE);
    EXPECT_EQ(navigate("ftp://files.example.org/x", true), REFUSE);
    EXPECT_EQ(shell_.opened_urls, (std::vector<std::string>{"https://b.example.org/page"}));
    EXPECT_TRUE(shell_.window("main").navigations.empty());

    // Embedded frames are refused silently.
    const auto scripts = shell_.window("settings").scripts.size();
    // In a subframe, a foreign address, the settings route and the install route are each refused
    // with no hand-off, no launcher script and no install. A same-origin frame is allowed.
    EXPECT_EQ(navigate("https://b.example.org/frame", false), REFUSE);
    EXPECT_EQ(navigate("https://a.example.org/__orva_desktop_server_settings__", false), REFUSE);
    EXPECT_EQ(navigate("https://a.example.org/__orva_update__/install", false), REFUSE);
    EXPECT_EQ(shell_.opened_urls.size(), 1u);
    EXPECT_EQ(shell_.window("settings").scripts.size(), scripts);
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(navigate("https://a.example.org/static/frame.html", false), ALLOW);
}

// ---- Hand-offs a page starts on its own ----

class HandOffTest : public DesktopFixture {
  protected:
    // Each hand-off test starts with the launcher and the main window open on A.
    void SetUp() override {
        start();
        set_servers({std::string(A)});
        ASSERT_TRUE(desktop::open_platform_window(desktop_, "/agenda/"));
    }
    // Sends a main-frame navigation from the given window label, with A as its origin;
    // user_gesture tells a click apart from a page acting on its own.
    NavigationVerdict navigate(std::string url, bool user_gesture, std::string label = "main") {
        return events_.on_navigation({std::move(label), shell::ViewKind::Platform, std::move(url),
                                      true, origin_of(std::string(A)), user_gesture});
    }
    // Counts how many times the drawer script has run in the launcher, that is, how often the
    // settings route got through.
    long drawers_shown() {
        const auto& scripts = shell_.window("settings").scripts;
        return std::count(scripts.begin(), scripts.end(), DRAWER);
    }
    // The settings route on A, which takes a share of a window's hand-off allowance like the
    // external schemes do.
    std::string settings_route = "https://a.example.org/__orva_desktop_server_settings__";
};

// The flood is 300 rounds of 13 ms, about 3.9 s, with four hand-offs each and no gesture. Only the
// very first, b.example.org/0, is let through, and the settings route never shows the drawer.
TEST_F(HandOffTest, AFloodingPageReachesOutOncePerIntervalAndAClickStillPasses) {
    // A timer firing every 13 ms for about 4 seconds.
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(navigate("https://b.example.org/" + std::to_string(i), false), REFUSE);
        EXPECT_EQ(navigate("mailto:agenda@example.org", false), REFUSE);
        EXPECT_EQ(navigate("tel:+33100000000", false), REFUSE);
        EXPECT_EQ(navigate(settings_route, false), REFUSE);
        ticks_ += std::chrono::milliseconds(13);
    }
    EXPECT_EQ(shell_.opened_urls, (std::vector<std::string>{"https://b.example.org/0"}));
    EXPECT_EQ(drawers_shown(), 0);

    // The user's click passes at once, in the middle of the flood.
    EXPECT_EQ(navigate("https://c.example.org/", true), REFUSE);
    // Two clicks in a row both pass: the page opens externally and the drawer appears.
    EXPECT_EQ(navigate(settings_route, true), REFUSE);
    EXPECT_EQ(shell_.opened_urls.back(), "https://c.example.org/");
    EXPECT_EQ(drawers_shown(), 1);

    // Once the interval has passed since the last one let through, one more.
    ticks_ += std::chrono::milliseconds(1100);
    // After a quiet 1.1 s, the tel link passes and the mailto right after it does not.
    EXPECT_EQ(navigate("tel:+33100000000", false), REFUSE);
    EXPECT_EQ(navigate("mailto:agenda@example.org", false), REFUSE);
    EXPECT_EQ(shell_.opened_urls,
              (std::vector<std::string>{"https://b.example.org/0", "https://c.example.org/",
                                        "tel:+33100000000"}));
}

// ftp and ms-settings are dropped before the allowance is checked, so the https hand-off after
// them still goes through.
TEST_F(HandOffTest, WhatCannotLeaveDoesNotUseTheAllowance) {
    EXPECT_EQ(navigate("ftp://files.example.org/x", false), REFUSE);
    EXPECT_EQ(navigate("ms-settings:privacy-microphone", false), REFUSE);
    EXPECT_EQ(navigate("https://b.example.org/", false), REFUSE);
    EXPECT_EQ(shell_.opened_urls, (std::vector<std::string>{"https://b.example.org/"}));
}

// The settings route uses main's allowance, so main's mailto is refused while popup-1's passes on
// its own. The allowance is keyed by label, even though SetUp never opens a popup-1 window.
TEST_F(HandOffTest, EachWindowHasItsOwnAllowance) {
    EXPECT_EQ(navigate(settings_route, false), REFUSE);
    EXPECT_EQ(navigate("mailto:agenda@example.org", false, "popup-1"), REFUSE);
    EXPECT_EQ(navigate("mailto:agenda@example.org", false), REFUSE);
    EXPECT_EQ(drawers_shown(), 1);
    EXPECT_EQ(shell_.opened_urls, (std::vector<std::string>{"mailto:agenda@example.org"}));
}

// Clicks are capped too: with no time passing, only USER_HAND_OFFS_PER_SPAN of ten clicked links
// are opened.
TEST_F(HandOffTest, ABurstFromOneClickOpensOnlyAFew) {
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(navigate("https://b.example.org/" + std::to_string(i), true), REFUSE);
    }
    EXPECT_EQ(shell_.opened_urls.size(), core::USER_HAND_OFFS_PER_SPAN);
}

// ---- Close handling ----

struct CloseCase {
    // Case name, also used as the test name.
    std::string name;
    // Scale factor the shell reports for the window.
    double scale;
    // Inner size in physical pixels.
    shell::PhysicalSize physical;
    // Maximized state the shell reports.
    bool maximized;
    std::vector<std::string> failing;  // shell queries that fail
    // Window state expected in the settings after closing, as width, height, maximized and zoom.
    core::WindowState stored;
};

class PlatformCloseTest : public DesktopFixture, public ::testing::WithParamInterface<CloseCase> {};

// The stored state starts at 1440 by 920 with zoom 1.25; a close writes new geometry and keeps the
// zoom.
TEST_P(PlatformCloseTest, StoresTheGeometryAndBringsTheLocalWindowBack) {
    start();
    set_servers({std::string(A)});
    ASSERT_TRUE(state_.update_settings([](Settings& s) {
        s.window = {1440, 920, false, 1.25};
        return base::Result<void, std::string>{};
    }));
    ASSERT_TRUE(desktop::open_platform_window(desktop_, "/agenda/"));
    auto& window = shell_.window("main");
    window.scale = GetParam().scale;
    window.size = GetParam().physical;
    window.maximized = GetParam().maximized;
    for (const auto& op : GetParam().failing) {
        shell_.fail(op, "main");
    }
    const auto scripts = shell_.window("settings").scripts.size();

    // Closing is allowed, removes the window, and updates the state both in memory and on disk.
    EXPECT_EQ(shell_.user_closes(events_, "main"), shell::CloseVerdict::Allow);
    EXPECT_FALSE(shell_.exists("main"));
    EXPECT_EQ(settings().window, GetParam().stored);
    EXPECT_EQ(saved()->window, GetParam().stored);
    // The local window comes back once the platform window is gone.
    shell_.run_posted();
    EXPECT_TRUE(shell_.window("settings").visible);
    EXPECT_TRUE(shell_.window("settings").focused);
    ASSERT_EQ(shell_.window("settings").scripts.size(), scripts + 1);
    EXPECT_EQ(shell_.window("settings").scripts.back(), REFRESH);
}

// The logical size is the physical size divided by the scale: 2400 by 1600 at 2 gives 1200 by 800,
// and 1500 by 999 at 1.5 gives 1000 by 666. A maximized window keeps the stored size and records
// true. An unreadable scale counts as 1, an unreadable size keeps the stored one, and an
// unreadable maximized state counts as false. Zoom stays 1.25 in every case.
INSTANTIATE_TEST_SUITE_P(
    Geometry, PlatformCloseTest,
    ::testing::Values(
        CloseCase{"ScaleFactorTwo", 2, {2400, 1600}, false, {}, {1200, 800, false, 1.25}},
        CloseCase{"ScaleFactorOne", 1, {1000, 700}, false, {}, {1000, 700, false, 1.25}},
        CloseCase{"FractionalScale", 1.5, {1500, 999}, false, {}, {1000, 666, false, 1.25}},
        CloseCase{
            "MaximizedKeepsTheStoredSize", 2, {3840, 2160}, true, {}, {1440, 920, true, 1.25}},
        CloseCase{"UnreadableScaleCountsAsOne",
                  2,
                  {1300, 900},
                  false,
                  {"scale_factor"},
                  {1300, 900, false, 1.25}},
        CloseCase{"UnreadableSizeKeepsTheStoredSize",
                  2,
                  {1300, 900},
                  false,
                  {"inner_size"},
                  {1440, 920, false, 1.25}},
        CloseCase{"UnreadableMaximizedCountsAsFalse",
                  1,
                  {1100, 900},
                  true,
                  {"is_maximized"},
                  {1100, 900, false, 1.25}}),
    [](const auto& row) { return row.param.name; });

// Once the close and its posted task have run, opening creates a new window, so the first-load URL
// with orva_app comes back.
TEST_F(PlatformWindowTest, ALaterOpenAfterCloseCreatesAFreshWindow) {
    start();
    set_servers({std::string(A)});
    ASSERT_TRUE(desktop::open_platform_window(desktop_, "/agenda/"));
    shell_.user_closes(events_, "main");
    shell_.run_posted();
    ASSERT_TRUE(desktop::open_platform_window(desktop_, "/cloud/"));
    EXPECT_EQ(shell_.window("main").spec.url, "https://a.example.org/cloud/?orva_app=agenda");
}

// Without start() there is no launcher, so show_local_window creates it as the only window,
// visible, on the local launcher page.
TEST_F(PlatformWindowTest, ShowLocalWindowWithoutALocalWindowCreatesTheLauncher) {
    desktop::show_local_window(desktop_, true);
    ASSERT_EQ(shell_.labels(), std::vector<std::string>{"settings"});
    EXPECT_TRUE(shell_.window("settings").visible);
    EXPECT_EQ(shell_.window("settings").spec.url, "orva-local://launcher/index.html");
}

}  // namespace
}  // namespace orva::test
