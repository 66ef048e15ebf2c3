// Pages that stop during the day: a web process that ended (reloaded once a minute, then the
// stopped page), and the network that comes back (failed pages and the launcher try again).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diagnostic.h"
#include "core/load_failure.h"
#include "desktop/page_accidents.h"
#include "desktop/platform_window.h"
#include "desktop/popups.h"
#include "desktop_fixture.h"

namespace orva::test {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view A = "https://a.example.org/";
constexpr std::string_view TEMPLATE = "<main>/*page-data*/null</main>";

class PageAccidentsTest : public DesktopFixture {
  protected:
    PageAccidentsTest() { desktop_.load_failure_page = std::string(TEMPLATE); }

    void open_platform() {
        start();
        set_servers({std::string(A)});
        ASSERT_TRUE(desktop::open_platform_window(desktop_, "/agenda/"));
    }

    void ended(const std::string& label, shell::ViewKind kind = shell::ViewKind::Platform) {
        events_.on_web_process_ended(label, kind);
    }
};

TEST_F(PageAccidentsTest, ReloadsOnceAMinuteThenShowsTheStoppedPage) {
    open_platform();
    auto& window = shell_.window("main");
    const std::string address = window.url;

    ended("main");
    EXPECT_EQ(window.reloads, 1U);
    EXPECT_FALSE(window.substitute);

    ticks_ += 59s;
    ended("main");
    EXPECT_EQ(window.reloads, 1U) << "no second reload within the minute";
    ASSERT_TRUE(window.substitute);
    EXPECT_EQ(*window.substitute, *core::stopped_page(TEMPLATE, address));
    EXPECT_EQ(window.url, address) << "the window keeps its address";

    // Its "Recharger" loads the page (a reload of the view); a minute after the automatic
    // reload, an end reloads by itself again.
    ticks_ += 1s;
    ended("main");
    EXPECT_EQ(window.reloads, 2U);
}

TEST_F(PageAccidentsTest, EachWindowHasItsOwnAllowanceAndTheLauncherAlwaysReloads) {
    open_platform();
    desktop::create_popup_window(desktop_, std::string(A) + "agenda/notes/",
                                 url::parse_url(A)->origin(), "main");
    ASSERT_TRUE(shell_.exists("popup-1"));
    // The opener and its pop-up share a web process: both end.
    ended("main");
    ended("popup-1");
    EXPECT_EQ(shell_.window("main").reloads, 1U);
    EXPECT_EQ(shell_.window("popup-1").reloads, 1U);
    ended("popup-1");
    EXPECT_TRUE(shell_.window("popup-1").substitute);
    EXPECT_FALSE(shell_.window("main").substitute);

    for (int i = 0; i < 3; ++i) {
        ended("settings", shell::ViewKind::Local);
    }
    EXPECT_EQ(shell_.window("settings").reloads, 3U);
    EXPECT_FALSE(shell_.window("settings").substitute);
}

TEST_F(PageAccidentsTest, WithoutItsPageTheWindowReloads) {
    open_platform();
    desktop_.load_failure_page = "<p>no marker</p>";
    ended("main");
    ended("main");
    EXPECT_EQ(shell_.window("main").reloads, 2U);
    ended("gone");  // a window that no longer exists: nothing to do
}

TEST_F(PageAccidentsTest, NetworkBackRetriesFailedPagesAtOnceOncePerBurst) {
    open_platform();
    probe_answer_ = core::failure_diagnostic("", std::string(core::MSG_PROBE_UNREACHABLE));
    const std::string page = std::string(A) + "agenda/";
    ASSERT_TRUE(events_.on_load_failed(
        {"main", shell::ViewKind::Platform, page, core::LoadFailureKind::Connect}));
    ASSERT_EQ(shell_.timer_delays(), (std::vector<std::chrono::milliseconds>{15s}));

    events_.on_network_back();
    shell_.run_posted();
    EXPECT_EQ(probes_.size(), 1U) << "checked at once";
    EXPECT_EQ(shell_.window("settings").scripts.back(), desktop::NETWORK_BACK_SCRIPT);
    ticks_ += 1s;
    events_.on_network_back();  // the same burst
    shell_.run_posted();
    EXPECT_EQ(probes_.size(), 1U);

    // Still down: the slot scheduled before no longer counts, the schedule goes on.
    shell_.run_timers();
    shell_.run_posted();
    EXPECT_EQ(probes_.size(), 2U) << "one timer, not two";

    probe_answer_ = healthy_diagnostic();
    ticks_ += 10s;
    events_.on_network_back();
    shell_.run_posted();
    EXPECT_EQ(shell_.window("main").navigations.back(), page);
    EXPECT_FALSE(shell_.window("main").substitute);
}

}  // namespace
}  // namespace orva::test
