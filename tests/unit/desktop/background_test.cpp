/*
 * Tests starting in the background. A launch with --background keeps the application alive without
 * any window and probes the saved server. Once the server answers, it loads the platform page in a
 * hidden window with the launcher hidden behind it; until then it rechecks on a timer whose delay
 * grows. BackgroundTest plugs fake start-at-login hooks into desktop_, so the switch, its refusal
 * and the first-time notice are driven by plain fields. Probes are held or answered through the
 * shared fixture. Later tests cover what opening the application shows, when closing the platform
 * window hides it, quitting, and the menu item that toggles the start at login.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/background.h"
#include "desktop/background.h"
#include "desktop/lifecycle.h"
#include "desktop/platform_window.h"
#include "desktop_fixture.h"

namespace orva::test {
namespace {

constexpr std::string_view A = "https://a.example.org/";
// Arguments as a login start passes them, program name first; the check at the end of
// StartsThatOpenSomething shows that the flag is not read from the first position.
const std::vector<std::string> BACKGROUND{"orva-agenda", "--background"};

// A diagnostic carrying only a message; as a probe answer it counts as not healthy, so no window
// is created.
core::Diagnostic unreachable() {
    core::Diagnostic diagnostic;
    diagnostic.message = "Serveur injoignable";
    return diagnostic;
}

class BackgroundTest : public DesktopFixture {
  protected:
    // The start-at-login hooks read and write the fields below. set fails with a fixed message
    // while refuse_login_start_ is set and then leaves login_start_ untouched.
    BackgroundTest() {
        desktop_.login_start = {
            .on = [this] { return login_start_; },
            .set = [this](bool on) -> base::Result<void, std::string> {
                if (refuse_login_start_)
                    return base::unexpected(std::string("accès refusé."));
                login_start_ = on;
                return {};
            },
            .first_stay_in_background = [this] { return !std::exchange(stayed_before_, true); },
        };
        // Records every check mark shown, so the menu test can compare the whole sequence.
        desktop_.hooks.show_login_start = [this](bool on) { check_marks_.push_back(on); };
    }

    bool visible(std::string_view label) { return shell_.window(label).visible; }

    bool login_start_ = false;
    bool refuse_login_start_ = false;
    bool stayed_before_ = false;
    std::vector<bool> check_marks_;
};

TEST_F(BackgroundTest, AHealthyServerLoadsThePlatformPageInHiddenWindows) {
    set_servers({std::string(A)});
    // Keeps the launch probe pending so the state before any answer can be checked.
    hold_probes_ = true;
    start(BACKGROUND);
    EXPECT_TRUE(shell_.windows().empty());
    EXPECT_TRUE(shell_.staying_without_windows);
    release_probes();  // the launch check ends
    shell_.run_posted();
    ASSERT_TRUE(shell_.exists("main"));
    EXPECT_FALSE(visible("main"));
    // The platform URL is the server plus the module's start path, with orva_app=agenda added to
    // the query.
    EXPECT_EQ(shell_.window("main").spec.url, "https://a.example.org/agenda/?orva_app=agenda");
    // The launcher waits hidden behind it, created after it: its page finds the platform open.
    EXPECT_EQ(shell_.labels(), (std::vector<std::string>{"main", "settings"}));
    EXPECT_FALSE(visible("settings"));
    EXPECT_TRUE(shell_.staying_without_windows);

    // Opening the application shows the platform window, and the application may end again
    // with its last window.
    events_.on_second_launch({"orva-agenda"});
    EXPECT_TRUE(visible("main"));
    EXPECT_TRUE(shell_.window("main").focused);
    EXPECT_FALSE(visible("settings"));
    EXPECT_FALSE(shell_.staying_without_windows);
}

TEST_F(BackgroundTest, AServerThatDoesNotAnswerIsCheckedAgainUntilItDoes) {
    set_servers({std::string(A)});
    probe_answer_ = unreachable();
    start(BACKGROUND);
    shell_.run_posted();
    EXPECT_TRUE(shell_.windows().empty());
    // Exactly one recheck is pending after the failed launch probe.
    ASSERT_EQ(shell_.timer_delays().size(), 1u);
    EXPECT_EQ(probes_.size(), 1u);

    shell_.run_timers();  // still down: the next check waits longer
    ASSERT_EQ(probes_.size(), 2u);
    ASSERT_EQ(shell_.timer_delays().size(), 1u);
    // The second wait is longer than the first delay, recheck_delay(0), so the delay grows with
    // each failure.
    EXPECT_GT(shell_.timer_delays()[0], std::chrono::milliseconds(core::recheck_delay(0)));

    // The network comes back: checked at once, and the slot scheduled before is dropped.
    probe_answer_ = healthy_diagnostic();
    events_.on_network_back();
    shell_.run_posted();
    EXPECT_EQ(probes_.size(), 3u);
    ASSERT_TRUE(shell_.exists("main"));
    EXPECT_FALSE(visible("main"));
    // Running the timers adds no probe, which shows that the recheck scheduled before the network
    // came back was dropped.
    shell_.run_timers();
    EXPECT_EQ(probes_.size(), 3u);
}

TEST_F(BackgroundTest, OpeningTheApplicationWithoutAHealthyServerShowsTheLauncher) {
    set_servers({std::string(A)});
    probe_answer_ = unreachable();
    start(BACKGROUND);
    shell_.run_posted();
    // With no healthy server, opening shows the launcher instead of the platform window.
    events_.on_menu_item(core::OPEN_ITEM);  // the status icon's "Ouvrir ORVA Agenda"
    ASSERT_TRUE(shell_.exists("settings"));
    EXPECT_TRUE(visible("settings"));
    EXPECT_FALSE(shell_.staying_without_windows);
    // The background checks stop: the launcher's page checks the server itself now.
    const auto probes = probes_.size();
    shell_.run_timers();
    EXPECT_EQ(probes_.size(), probes);
    EXPECT_FALSE(shell_.exists("main"));
}

TEST_F(BackgroundTest, StartsThatOpenSomethingAreNotInTheBackground) {
    set_servers({std::string(A)});
    // A deep link is a user opening the application.
    start({"orva-agenda", "--background", "orva-agenda://open?path=/agenda/notes/"});
    EXPECT_TRUE(visible("main"));
    EXPECT_FALSE(shell_.staying_without_windows);

    // The start at login of an application already running opens nothing.
    ASSERT_TRUE(shell_.hide("main"));
    // A login start while the application is running leaves the hidden platform window hidden.
    events_.on_second_launch(BACKGROUND);
    EXPECT_FALSE(visible("main"));
    EXPECT_FALSE(desktop::starts_in_background({"--background"}));  // program path first
}

// hidden is the expected outcome: the window is hidden and kept rather than closed.
struct CloseCase {
    std::string name;
    bool login_start;
    bool status_icon;
    bool hidden;
};

class PlatformClose : public BackgroundTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(PlatformClose, HidesOnlyWithTheStartAtLoginAndAStatusIcon) {
    const CloseCase& row = GetParam();
    set_servers({std::string(A)});
    start();
    shell_.run_posted();
    ASSERT_TRUE(shell_.exists("main"));
    // The page load and the timers let the hidden launcher be created, as after a normal start.
    events_.on_page_loaded("main");  // the launcher follows, hidden
    shell_.run_timers();
    login_start_ = row.login_start;
    shell_.status_icon = row.status_icon;

    const auto verdict = shell_.user_closes(events_, "main");
    shell_.run_posted();
    // The page is always asked before the close is decided, whatever the settings.
    EXPECT_EQ(shell_.page_asks, std::vector<std::string>{"main"});  // the page is asked first
    if (row.hidden) {
        EXPECT_EQ(verdict, shell::CloseVerdict::Prevent);
        ASSERT_TRUE(shell_.exists("main"));
        EXPECT_FALSE(visible("main"));
        EXPECT_FALSE(visible("settings"));
        // The background notice comes from the first_stay_in_background hook, which returns true
        // only once.
        EXPECT_EQ(shell_.notifications,
                  (std::vector<std::pair<std::string, std::string>>{
                      {"ORVA Agenda", std::string(core::BACKGROUND_NOTICE)}}));
        // Only the first time ever.
        ASSERT_TRUE(shell_.show("main"));
        EXPECT_EQ(shell_.user_closes(events_, "main"), shell::CloseVerdict::Prevent);
        EXPECT_EQ(shell_.notifications.size(), 1u);
    } else {
        // A closed platform window brings the launcher forward.
        EXPECT_EQ(verdict, shell::CloseVerdict::Allow);
        EXPECT_FALSE(shell_.exists("main"));
        EXPECT_TRUE(visible("settings"));
        EXPECT_TRUE(shell_.notifications.empty());
    }
}

// Only the row with both the start at login and a status icon hides the window.
INSTANTIATE_TEST_SUITE_P(Cases, PlatformClose,
                         testing::Values(CloseCase{"StartAtLoginAndIcon", true, true, true},
                                         CloseCase{"NoStatusIcon", true, false, false},
                                         CloseCase{"NoStartAtLogin", false, true, false},
                                         CloseCase{"Neither", false, false, false}),
                         [](const auto& row) { return row.param.name; });

TEST_F(BackgroundTest, QuittingClosesThePlatformWindowEvenWhenItWouldStay) {
    set_servers({std::string(A)});
    start();
    shell_.run_posted();
    login_start_ = true;
    shell_.status_icon = true;
    // Pages answer inside the ask, so the quit runs to the end within run_posted.
    shell_.answer_at_once = &events_;
    events_.on_quit_request();
    shell_.run_posted();
    // Quitting bypasses the hide-on-close rule, so no background notice is posted.
    EXPECT_EQ(shell_.quits, 1);
    EXPECT_TRUE(shell_.notifications.empty());
}

TEST_F(BackgroundTest, TheMenuItemTurnsTheStartAtLoginOnAndOff) {
    start();
    // Shows the initial check mark, false, before the menu item is used twice.
    desktop::show_login_start(desktop_);
    events_.on_menu_item(core::LOGIN_START_ITEM);
    EXPECT_TRUE(login_start_);
    events_.on_menu_item(core::LOGIN_START_ITEM);
    EXPECT_FALSE(login_start_);
    EXPECT_EQ(check_marks_, (std::vector<bool>{false, true, false}));

    // A failure is told in the launcher and changes nothing, the check mark included.
    refuse_login_start_ = true;
    events_.on_menu_item(core::LOGIN_START_ITEM);
    EXPECT_FALSE(login_start_);
    EXPECT_EQ(check_marks_.back(), false);
    EXPECT_TRUE(visible("settings"));
    // The refusal message from set is appended to the launcher's text and passed to a page
    // function that the script calls only if it exists.
    EXPECT_EQ(shell_.window("settings").scripts.back(),
              "window.showDesktopNotice&&window.showDesktopNotice(\"Le lancement à l'ouverture "
              "de session n'a pas pu être activé : accès refusé.\")");
}

}  // namespace
}  // namespace orva::test
