// Closing platform windows and quitting: pages are asked first, and a page the user keeps keeps
// its window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/platform_window.h"
#include "desktop_fixture.h"

namespace orva::test {
namespace {

using shell::CloseVerdict;

// The only server configured for the platform windows these tests open.
constexpr std::string_view A = "https://a.example.org/";
// Script the launcher receives once a platform window has closed; the guard makes it do nothing on
// a page that lacks the function.
constexpr std::string_view REFRESH = "window.refreshDesktopState&&window.refreshDesktopState()";

class ClosingTest : public DesktopFixture {
  protected:
    // The local window, the platform window (1000 × 700, not maximized) and, when asked, a
    // pop-up beside it.
    void open_windows(bool with_popup) {
        start();
        set_servers({std::string(A)});
        ASSERT_TRUE(desktop::open_platform_window(desktop_, "/agenda/"));
        // A known size, so the tests can check that the width stored on close is 1000.
        shell_.window("main").size = {1000, 700};
        if (with_popup) {
            shell::WindowSpec popup;
            popup.label = "popup-1";
            popup.url = "https://a.example.org/agenda/notes/";
            // As a platform view, the pop-up is one of the pages asked in turn when quitting.
            popup.kind = shell::ViewKind::Platform;
            ASSERT_TRUE(shell_.create_window(popup));
        }
        // Snapshot of the stored geometry, used to prove that nothing is written while a page
        // keeps its window.
        stored_before_ = settings().window;
    }

    // Window geometry in the settings right after open_windows.
    core::WindowState stored_before_;
};

TEST_F(ClosingTest, APageTheUserKeepsKeepsItsWindowUntilItAgrees) {
    open_windows(false);
    // The in-memory page answers Prevent while page_keeps is set.
    shell_.window("main").page_keeps = true;
    EXPECT_EQ(shell_.user_closes(events_, "main"), CloseVerdict::Prevent);
    EXPECT_EQ(shell_.page_asks, (std::vector<std::string>{"main"}));
    shell_.run_posted();
    EXPECT_TRUE(shell_.exists("main"));
    EXPECT_FALSE(shell_.window("settings").visible);
    EXPECT_EQ(settings().window, stored_before_) << "nothing is stored while the page stays";

    shell_.window("main").page_keeps = false;
    EXPECT_EQ(shell_.user_closes(events_, "main"), CloseVerdict::Allow);
    EXPECT_FALSE(shell_.exists("main"));
    EXPECT_EQ(settings().window.width, 1000);
    // The geometry is updated in memory and written to the settings file by the same close.
    EXPECT_EQ(saved()->window, settings().window);
    shell_.run_posted();
    EXPECT_TRUE(shell_.window("settings").visible);
    // The launcher is shown only after the posted work runs, and it is told to refresh its state.
    EXPECT_EQ(shell_.window("settings").scripts.back(), REFRESH);
    EXPECT_EQ(shell_.quits, 0);
}

TEST_F(ClosingTest, APlatformPageCannotCloseThePlatformWindowByItself) {
    open_windows(false);
    // A close that the page starts itself is refused, and nothing is stored.
    EXPECT_EQ(events_.on_page_close("main", false), CloseVerdict::Prevent);
    shell_.run_posted();
    EXPECT_TRUE(shell_.exists("main"));
    EXPECT_FALSE(shell_.window("settings").visible);
    EXPECT_EQ(settings().window, stored_before_);
}

TEST_F(ClosingTest, QuitAsksEachPlatformPageInTurnThenQuits) {
    open_windows(true);
    events_.on_quit_request();
    // Pages are asked one at a time: the pop-up is asked only after main has answered.
    EXPECT_EQ(shell_.page_asks, (std::vector<std::string>{"main"}));
    EXPECT_EQ(shell_.quits, 0);

    EXPECT_EQ(shell_.answer_page(events_, "main"), CloseVerdict::Allow);
    EXPECT_EQ(settings().window.width, 1000) << "the geometry is stored on the way out";
    shell_.run_posted();
    EXPECT_EQ(shell_.page_asks, (std::vector<std::string>{"main", "popup-1"}));
    EXPECT_FALSE(shell_.window("settings").visible) << "quitting does not bring it back";
    EXPECT_EQ(shell_.quits, 0);

    EXPECT_EQ(shell_.answer_page(events_, "popup-1"), CloseVerdict::Allow);
    shell_.run_posted();
    EXPECT_EQ(shell_.quits, 1);
    EXPECT_FALSE(shell_.window("settings").visible);
}

// A page that keeps its window ends the quit. A later close of that window, which the page agrees
// to, does not restart the quit; a new quit request is needed.
TEST_F(ClosingTest, QuitStopsAtThePageTheUserKeepsAndMayBeAskedAgain) {
    open_windows(true);
    shell_.window("popup-1").page_keeps = true;
    events_.on_quit_request();
    shell_.answer_page(events_, "main");
    shell_.run_posted();
    EXPECT_EQ(shell_.answer_page(events_, "popup-1"), CloseVerdict::Prevent);
    shell_.run_posted();
    EXPECT_EQ(shell_.quits, 0);
    EXPECT_TRUE(shell_.exists("popup-1"));

    // Agreeing later to a close of its own does not resume the quit that stopped.
    shell_.window("popup-1").page_keeps = false;
    EXPECT_EQ(shell_.user_closes(events_, "popup-1"), CloseVerdict::Allow);
    shell_.run_posted();
    EXPECT_EQ(shell_.quits, 0);

    events_.on_quit_request();
    shell_.run_posted();
    EXPECT_EQ(shell_.quits, 1) << "only the local window was left";
}

TEST_F(ClosingTest, AnotherPageStayingDoesNotStopTheQuit) {
    open_windows(true);
    events_.on_quit_request();
    events_.on_quit_request();  // a second request while the first is under way changes nothing
    EXPECT_EQ(shell_.page_asks, (std::vector<std::string>{"main"}));
    // A page kept in another context does not cancel the quit under way, so the pop-up is still
    // asked.
    events_.on_page_kept("popup-1");  // e.g. a leave dialog of a navigation in the pop-up
    shell_.answer_page(events_, "main");
    shell_.run_posted();
    shell_.answer_page(events_, "popup-1");
    shell_.run_posted();
    EXPECT_EQ(shell_.quits, 1);
}

TEST_F(ClosingTest, PagesThatAnswerBeforeTheAskReturnsStillLeadToTheQuit) {
    open_windows(true);
    // Pages answer inside the ask itself, before it returns; the quit must still move on to the
    // next page and end.
    shell_.answer_at_once = &events_;
    events_.on_quit_request();
    shell_.run_posted();
    EXPECT_EQ(shell_.page_asks, (std::vector<std::string>{"main", "popup-1"}));
    EXPECT_FALSE(shell_.exists("main"));
    EXPECT_FALSE(shell_.exists("popup-1"));
    EXPECT_EQ(shell_.quits, 1);
    EXPECT_FALSE(shell_.window("settings").visible);
}

// With no platform page to ask, the quit happens within the request call.
TEST_F(ClosingTest, QuitWithoutPlatformPagesQuitsAtOnce) {
    start();
    events_.on_quit_request();
    EXPECT_TRUE(shell_.page_asks.empty());
    EXPECT_EQ(shell_.quits, 1);
}

TEST_F(ClosingTest, AWindowGoneBeforeItsTurnIsPassedOver) {
    open_windows(true);
    events_.on_quit_request();
    // The pop-up is asked and closed by the user before its turn, so the quit skips it after main
    // answers.
    EXPECT_EQ(shell_.user_closes(events_, "popup-1"), CloseVerdict::Allow);
    shell_.answer_page(events_, "main");
    shell_.run_posted();
    EXPECT_EQ(shell_.page_asks, (std::vector<std::string>{"main", "popup-1"}));
    EXPECT_EQ(shell_.quits, 1);
}

}  // namespace
}  // namespace orva::test
