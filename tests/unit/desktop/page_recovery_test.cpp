// Platform pages that could not load: the failure page in the engine's place, the server checked
// on the launcher's schedule, and the page loaded again once the server answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diagnostic.h"
#include "core/load_failure.h"
#include "desktop/platform_window.h"
#include "desktop_fixture.h"

namespace orva::test {
namespace {

using namespace std::chrono_literals;
using core::LoadFailureKind;
using Delays = std::vector<std::chrono::milliseconds>;

constexpr std::string_view A = "https://a.example.org:8443/";
constexpr std::string_view B = "https://b.example.org/";
constexpr std::string_view PAGE = "https://a.example.org:8443/agenda/?orva_app=agenda";

core::Diagnostic down_diagnostic() {
    return core::failure_diagnostic("", std::string(core::MSG_PROBE_UNREACHABLE));
}

class PageRecoveryTest : public DesktopFixture {
  protected:
    PageRecoveryTest() {
        desktop_.load_failure_page = "<main>/*page-data*/null</main>";
        probe_answer_ = down_diagnostic();
    }

    void open_platform() {
        start();
        set_servers({std::string(A)});
        ASSERT_TRUE(desktop::open_platform_window(desktop_, "/agenda/"));
    }

    bool fail(LoadFailureKind reason = LoadFailureKind::Connect, std::string label = "main",
              shell::ViewKind kind = shell::ViewKind::Platform) {
        return events_.on_load_failed({label, kind, std::string(PAGE), reason});
    }

    std::vector<ProbeCall> probes_of(std::size_t count) {
        return std::vector<ProbeCall>(count, ProbeCall{std::string(A), 5s});
    }
};

TEST_F(PageRecoveryTest, ShowsItsPageThenLoadsTheAddressAgainOnceTheServerAnswers) {
    open_platform();
    ASSERT_TRUE(fail());
    const auto& window = shell_.window("main");
    ASSERT_TRUE(window.substitute);
    EXPECT_EQ(*window.substitute, *core::load_failure_page(desktop_.load_failure_page, PAGE,
                                                           core::MSG_PROBE_UNREACHABLE));
    EXPECT_EQ(window.url, PAGE);
    EXPECT_TRUE(probes_.empty()) << "the first check waits";
    EXPECT_EQ(shell_.timer_delays(), (Delays{15s}));

    // The server stays down: checks after 15, 30, 60, then every 60 seconds.
    for (const auto next : {30s, 60s, 60s, 60s}) {
        EXPECT_EQ(shell_.run_timers(), 1u);
        EXPECT_EQ(shell_.timer_delays(), (Delays{next}));
    }
    EXPECT_EQ(probes_, probes_of(4));
    EXPECT_TRUE(window.navigations.empty());

    probe_answer_ = healthy_diagnostic();
    shell_.run_timers();
    EXPECT_EQ(window.navigations, (std::vector<std::string>{std::string(PAGE)}));
    EXPECT_EQ(probes_, probes_of(5));
    EXPECT_TRUE(shell_.timer_delays().empty());
    EXPECT_FALSE(window.substitute);
}

TEST_F(PageRecoveryTest, AWebThatAnswersWithoutItsDataServiceIsEnoughToReload) {
    open_platform();
    ASSERT_TRUE(fail(LoadFailureKind::Timeout));
    probe_answer_ = healthy_diagnostic();
    probe_answer_.backend_ok = false;
    shell_.run_timers();
    EXPECT_EQ(shell_.window("main").navigations, (std::vector<std::string>{std::string(PAGE)}));
}

TEST_F(PageRecoveryTest, ChecksTheWindowsOwnServerNotTheActiveOne) {
    open_platform();
    set_servers({std::string(B), std::string(A)});
    ASSERT_TRUE(fail());
    shell_.run_timers();
    EXPECT_EQ(probes_, probes_of(1));
}

TEST_F(PageRecoveryTest, StopsOnceAnotherPageIsShown) {
    open_platform();
    ASSERT_TRUE(fail());
    // "Réessayer" worked, or the user went elsewhere.
    ASSERT_TRUE(shell_.navigate("main", "https://a.example.org:8443/agenda/notes/"));
    shell_.run_timers();
    EXPECT_TRUE(probes_.empty());
    EXPECT_TRUE(shell_.timer_delays().empty());
    EXPECT_EQ(shell_.window("main").navigations.size(), 1u);
}

TEST_F(PageRecoveryTest, StopsWhenTheWindowCloses) {
    open_platform();
    ASSERT_TRUE(fail());
    shell_.user_closes(events_, "main");
    shell_.run_timers();
    EXPECT_TRUE(probes_.empty());
    EXPECT_TRUE(shell_.timer_delays().empty());
}

TEST_F(PageRecoveryTest, ANewFailureStartsTheScheduleAfresh) {
    open_platform();
    ASSERT_TRUE(fail());
    shell_.run_timers();
    shell_.run_timers();
    EXPECT_EQ(shell_.timer_delays(), (Delays{60s}));
    ASSERT_TRUE(fail(LoadFailureKind::Timeout));  // "Réessayer" failed again
    EXPECT_EQ(shell_.timer_delays(), (Delays{60s, 15s}));
    shell_.run_timers();  // the earlier schedule ends without a check
    EXPECT_EQ(probes_, probes_of(3));
    EXPECT_EQ(shell_.timer_delays(), (Delays{30s}));
}

TEST_F(PageRecoveryTest, TheProbeAnswerComesBackThroughTheInterfaceThread) {
    open_platform();
    std::vector<std::function<void(core::Diagnostic)>> pending;
    desktop_.probe = [&](const core::CanonicalUrl&, std::chrono::seconds,
                         std::function<void(core::Diagnostic)> done) {
        pending.push_back(std::move(done));
    };
    ASSERT_TRUE(fail());
    shell_.run_timers();
    ASSERT_EQ(pending.size(), 1u);
    pending.front()(healthy_diagnostic());  // on a worker thread in the application
    EXPECT_TRUE(shell_.window("main").navigations.empty());
    EXPECT_EQ(shell_.run_posted(), 1u);
    EXPECT_EQ(shell_.window("main").navigations, (std::vector<std::string>{std::string(PAGE)}));
}

struct IgnoredCase {
    std::string name;
    LoadFailureKind reason = LoadFailureKind::Connect;
    std::string label = "main";
    shell::ViewKind kind = shell::ViewKind::Platform;
    std::string page_template = "<main>/*page-data*/null</main>";
    std::vector<std::string> failing;
};

class IgnoredFailureTest : public PageRecoveryTest,
                           public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(IgnoredFailureTest, LeavesTheEngineToIt) {
    open_platform();
    desktop_.load_failure_page = GetParam().page_template;
    for (const auto& op : GetParam().failing) {
        shell_.fail(op, GetParam().label);
    }
    EXPECT_FALSE(fail(GetParam().reason, GetParam().label, GetParam().kind));
    for (const auto& [label, window] : shell_.windows()) {
        EXPECT_FALSE(window.substitute) << label;
    }
    EXPECT_TRUE(shell_.timer_delays().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, IgnoredFailureTest,
    ::testing::Values(
        IgnoredCase{.name = "Cancelled", .reason = LoadFailureKind::Cancelled, .failing = {}},
        IgnoredCase{
            .name = "InterruptedByTheShell", .reason = LoadFailureKind::Interrupted, .failing = {}},
        IgnoredCase{.name = "LocalWindow",
                    .label = "settings",
                    .kind = shell::ViewKind::Local,
                    .failing = {}},
        IgnoredCase{.name = "NoTemplate", .page_template = "", .failing = {}},
        IgnoredCase{.name = "TemplateWithoutMarker", .page_template = "<p>x</p>", .failing = {}},
        IgnoredCase{.name = "ShellCannotShowIt", .failing = {"show_substitute_page"}}),
    [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace orva::test
