// Pop-up windows through the in-memory shell: new-window requests, numbering, set-up, and what
// closing windows leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/page_scripts.h"
#include "desktop/platform_window.h"
#include "desktop/popups.h"
#include "desktop_fixture.h"

namespace orva::test {
namespace {

// The only server the fixture knows. origin_of(A) is the opener origin each request carries.
constexpr std::string_view A = "https://a.example.org/";

// The parse result is dereferenced without a check, so only URLs known to parse, such as A, may be
// passed.
url::Origin origin_of(std::string_view url) {
    return url::parse_url(url)->origin();
}

class PopupTest : public DesktopFixture {
  protected:
    // The server list is set before open_platform_window, so each test starts with the settings
    // window and the platform window "main" open on /agenda/.
    void SetUp() override {
        start();
        set_servers({std::string(A)});
        ASSERT_TRUE(desktop::open_platform_window(desktop_, "/agenda/"));
    }

    // A request of the page of `opener` after a click of its own.
    void request(const std::string& url, const std::string& opener = "main") {
        // The pre-increment gives each call a fresh user-action number, starting at 1. Consecutive
        // requests therefore never fall under the one-window-per-action rule.
        events_.on_new_window({opener, url, origin_of(A), true, ++user_actions_});
    }

    // Starts at zero, so the first request is user action 1.
    uint64_t user_actions_ = 0;
};

// One key press whose handler asks for eight windows, of the platform or elsewhere: the first
// opens, the rest is dropped; the next key press opens one again.
TEST_F(PopupTest, OneUserActionOpensOneWindow) {
    // All sixteen requests share user action 5: eight platform pages first, then eight mailto
    // links.
    for (int i = 0; i < 8; ++i) {
        events_.on_new_window(
            {"main", "https://a.example.org/agenda/" + std::to_string(i), origin_of(A), true, 5});
    }
    for (int i = 0; i < 8; ++i) {
        events_.on_new_window(
            {"main", "mailto:greffe" + std::to_string(i) + "@example.org", origin_of(A), true, 5});
    }
    // Pop-ups are only created by posted tasks, so nothing exists until the posted tasks run.
    shell_.run_posted();
    EXPECT_TRUE(shell_.exists("popup-1"));
    EXPECT_FALSE(shell_.exists("popup-2"));
    // The mailto links came after the window under the same action, so none of them reached the
    // desktop.
    EXPECT_TRUE(shell_.opened_urls.empty());
    // Action 6 is new, so only the first link goes to the desktop. The rule covers desktop
    // hand-offs as well as windows.
    for (int i = 0; i < 8; ++i) {
        events_.on_new_window(
            {"main", "mailto:greffe" + std::to_string(i) + "@example.org", origin_of(A), true, 6});
    }
    shell_.run_posted();
    EXPECT_EQ(shell_.opened_urls, std::vector<std::string>{"mailto:greffe0@example.org"});
    EXPECT_FALSE(shell_.exists("popup-2"));
}

TEST_F(PopupTest, APlatformPageOpensAfterTheRequestWasAnswered) {
    // A zoom of 1.3 set in the settings must reach the pop-up's spec.
    ASSERT_TRUE(state_.update_settings([](core::Settings& settings) {
        settings.window.zoom = 1.3;
        return base::Result<void, std::string>{};
    }));
    request("https://a.example.org/agenda/x");
    EXPECT_FALSE(shell_.exists("popup-1"));  // created from the posted task only
    shell_.run_posted();
    ASSERT_TRUE(shell_.exists("popup-1"));
    // The spec carries the requested URL, the fixed window sizes and the settings' zoom. It also
    // carries the opener origin, the platform init script and the opener's label as the process to
    // share.
    const shell::WindowSpec& spec = shell_.window("popup-1").spec;
    EXPECT_EQ(spec.url, "https://a.example.org/agenda/x");
    EXPECT_EQ(spec.title, "ORVA Agenda");
    EXPECT_EQ(spec.kind, shell::ViewKind::Platform);
    EXPECT_EQ(spec.width, 1200);
    EXPECT_EQ(spec.height, 800);
    EXPECT_EQ(spec.min_width, 640);
    EXPECT_EQ(spec.min_height, 480);
    EXPECT_FALSE(spec.maximized);
    EXPECT_EQ(spec.zoom, 1.3);
    EXPECT_EQ(spec.platform_origin, origin_of(A));
    EXPECT_EQ(spec.init_script, desktop::platform_init_script("/* toolbar */"));
    EXPECT_EQ(spec.share_process_with, "main");
    EXPECT_TRUE(shell_.opened_urls.empty());
    // The local window stays hidden and last_opened is the platform window's only.
    EXPECT_FALSE(shell_.window("settings").visible);
    EXPECT_EQ(settings().servers[0].last_opened, static_cast<uint64_t>(TEST_NOW));
}

// Two requests before one run_posted take 1 and 2 in request order. After both close, the next
// request gets 3, not 1.
TEST_F(PopupTest, NumbersAreNeverReused) {
    request("https://a.example.org/agenda/x");
    request("https://a.example.org/cloud/y");
    shell_.run_posted();
    EXPECT_EQ(shell_.window("popup-1").spec.url, "https://a.example.org/agenda/x");
    EXPECT_EQ(shell_.window("popup-2").spec.url, "https://a.example.org/cloud/y");
    EXPECT_EQ(shell_.user_closes(events_, "popup-1"), shell::CloseVerdict::Allow);
    EXPECT_EQ(shell_.user_closes(events_, "popup-2"), shell::CloseVerdict::Allow);
    shell_.run_posted();
    request("https://a.example.org/agenda/z");
    shell_.run_posted();
    EXPECT_TRUE(shell_.exists("popup-3"));
    EXPECT_FALSE(shell_.exists("popup-1") || shell_.exists("popup-2"));
}

TEST_F(PopupTest, APopupOpensFurtherPopupsWithTheOpenerOrigin) {
    request("https://a.example.org/agenda/x");
    shell_.run_posted();
    // The pop-up's own page may be elsewhere: the origin given at creation is what counts.
    shell_.window("popup-1").url = "https://a.example.org/agenda/x";
    events_.on_new_window({"popup-1", "https://a.example.org/bureau/",
                           shell_.window("popup-1").spec.platform_origin});
    shell_.run_posted();
    ASSERT_TRUE(shell_.exists("popup-2"));
    EXPECT_EQ(shell_.window("popup-2").spec.platform_origin, origin_of(A));
    // It shares the web process of the pop-up it came from.
    EXPECT_EQ(shell_.window("popup-2").spec.share_process_with, "popup-1");
}

// Creating popup-1 is made to fail. No fallback follows: nothing goes to the desktop, no
// notification, no script in main. The failed attempt still uses number 1.
TEST_F(PopupTest, APopupThatCannotBeBuiltIsSilentAndKeepsItsNumber) {
    shell_.fail("create_window", "popup-1");
    request("https://a.example.org/agenda/x");
    shell_.run_posted();
    EXPECT_FALSE(shell_.exists("popup-1"));
    EXPECT_TRUE(shell_.opened_urls.empty());
    EXPECT_TRUE(shell_.notifications.empty());
    EXPECT_TRUE(shell_.window("main").scripts.empty());
    request("https://a.example.org/agenda/x");
    shell_.run_posted();
    EXPECT_TRUE(shell_.exists("popup-2"));
}

// url is what the page asks for. opened lists what the desktop is expected to receive, which is
// empty when the URL goes nowhere.
struct ExternalCase {
    std::string name;
    std::string url;
    std::vector<std::string> opened;
};

class NewWindowElsewhereTest : public PopupTest,
                               public ::testing::WithParamInterface<ExternalCase> {};

// Nothing is posted for these URLs, so whatever reaches the desktop has been decided inside
// on_new_window itself.
TEST_P(NewWindowElsewhereTest, GoesToTheDesktopAndOpensNoWindow) {
    request(GetParam().url);
    EXPECT_EQ(shell_.posted_count(), 0u);
    shell_.run_posted();
    EXPECT_EQ(shell_.opened_urls, GetParam().opened);
    EXPECT_EQ(shell_.windows().size(), 2u);  // settings and main only
}

// Another host, a path outside the platform, plain http and mailto all go to the desktop. file,
// about:blank and javascript URLs are dropped. Each test is named after its case.
INSTANTIATE_TEST_SUITE_P(
    Urls, NewWindowElsewhereTest,
    ::testing::Values(
        ExternalCase{
            "OtherHost", "https://b.example.org/agenda/x", {"https://b.example.org/agenda/x"}},
        ExternalCase{
            "NonPlatformPath", "https://a.example.org/admin/", {"https://a.example.org/admin/"}},
        ExternalCase{
            "OtherScheme", "http://a.example.org/agenda/", {"http://a.example.org/agenda/"}},
        ExternalCase{"Mail", "mailto:greffe@example.org", {"mailto:greffe@example.org"}},
        ExternalCase{"FileGoesNowhere", "file:///etc/passwd", {}},
        ExternalCase{"AboutBlankGoesNowhere", "about:blank", {}},
        ExternalCase{"JavascriptGoesNowhere", "javascript:alert(1)", {}}),
    [](const auto& row) { return row.param.name; });

// ---- Closing windows while pop-ups are open ----

class PopupClosingTest : public PopupTest {
  protected:
    // Each closing test starts with popup-1 open beside main and the hidden settings window.
    void SetUp() override {
        PopupTest::SetUp();
        request("https://a.example.org/agenda/x");
        shell_.run_posted();
        ASSERT_TRUE(shell_.exists("popup-1"));
    }
};

// Closing main is allowed, and the settings window is shown again because popup-1 keeps the
// application running.
TEST_F(PopupClosingTest, ClosingThePlatformWindowKeepsPopupsAndBringsBackTheLocalWindow) {
    EXPECT_EQ(shell_.user_closes(events_, "main"), shell::CloseVerdict::Allow);
    shell_.run_posted();
    EXPECT_TRUE(shell_.exists("popup-1"));
    EXPECT_TRUE(shell_.window("settings").visible);
}

TEST_F(PopupClosingTest, TheLocalWindowIsOnlyHiddenWhilePopupsAreOpen) {
    EXPECT_EQ(shell_.user_closes(events_, "main"), shell::CloseVerdict::Allow);
    shell_.run_posted();
    // While popup-1 exists, closing the settings window is refused and the window is hidden
    // instead.
    EXPECT_EQ(shell_.user_closes(events_, "settings"), shell::CloseVerdict::Prevent);
    EXPECT_TRUE(shell_.exists("settings"));
    EXPECT_FALSE(shell_.window("settings").visible);
    EXPECT_TRUE(shell_.exists("popup-1"));
    // The last pop-up closing takes the hidden local window with it: the application ends.
    EXPECT_EQ(shell_.user_closes(events_, "popup-1"), shell::CloseVerdict::Allow);
    shell_.run_posted();
    // settings went too, with no further close from the user.
    EXPECT_TRUE(shell_.windows().empty());
}

// Here settings is visible, having been shown when main closed, so losing the last pop-up leaves
// it open.
TEST_F(PopupClosingTest, ClosingTheLastPopupLeavesAVisibleLocalWindowAlone) {
    EXPECT_EQ(shell_.user_closes(events_, "main"), shell::CloseVerdict::Allow);
    shell_.run_posted();
    EXPECT_EQ(shell_.user_closes(events_, "popup-1"), shell::CloseVerdict::Allow);
    shell_.run_posted();
    EXPECT_TRUE(shell_.exists("settings"));
    EXPECT_TRUE(shell_.window("settings").visible);
    // With no pop-up left, closing the local window ends the application.
    EXPECT_EQ(shell_.user_closes(events_, "settings"), shell::CloseVerdict::Allow);
    // No run_posted is needed here: the shell is empty as soon as the close returns.
    EXPECT_TRUE(shell_.windows().empty());
}

// With main still open, closing a pop-up changes nothing else: the settings window stays hidden.
TEST_F(PopupClosingTest, ClosingAPopupWhileThePlatformWindowIsOpenKeepsEverything) {
    EXPECT_EQ(shell_.user_closes(events_, "popup-1"), shell::CloseVerdict::Allow);
    shell_.run_posted();
    EXPECT_TRUE(shell_.exists("main"));
    EXPECT_TRUE(shell_.exists("settings"));
    EXPECT_FALSE(shell_.window("settings").visible);
}

}  // namespace
}  // namespace orva::test
