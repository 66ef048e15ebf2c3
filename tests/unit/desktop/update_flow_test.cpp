/*
 * Tests the desktop update flow against a fake update service and the in-memory shell. A check,
 * automatic or from the menu, picks an endpoint, asks the service, and reports the answer as a
 * banner script given to one chosen window. An offer waits in a pending slot, which the install
 * route takes when a user's click reaches it: the route installs the offer, then restarts into the
 * new program. FakeUpdates answers checks from a queue and records each endpoint and installed
 * version. banners() parses the given scripts back into Shown values, so tests can compare them
 * with what the helpers build. SetUp must hand the fake service and the banner script to the
 * desktop before attach_update_flow runs.
 */
#include "desktop/update_flow.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/platform_window.h"
#include "desktop_fixture.h"

namespace orva::test {
namespace {

// Names each parameterised test after its case's name field, so failures read as
// "AvailableFromTheMenu" and not as an index.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

using desktop::CheckError;
using desktop::CheckFailure;
using desktop::CheckResult;
using desktop::InstallResult;
using desktop::OfferedUpdate;

// The test server. It ends with '/', which press_install relies on when it appends the install
// route.
constexpr std::string_view A = "https://agenda.example.org/";
constexpr std::string_view BANNER_SCRIPT = "(function (d) { /* banner */ })";
// The path each check is expected to add to the chosen server's scheme, host and port. The
// server's own path is dropped: a server at :8443/orva/ is asked at :8443 plus this path.
constexpr std::string_view API =
    "/api/v1/apps/updates/agenda/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D/";
// The program path a successful install returns by default, and so the program a restart is
// expected to start.
constexpr std::string_view NEW_PROGRAM = "/opt/orva-agenda/bin/orva-agenda";

// The current version is always "1.0.0". details holds the version string because
// FakeUpdates::install reads it back with any_cast<std::string>; any other type stored there would
// make that cast throw.
OfferedUpdate offer(std::string version, std::optional<std::string> notes = std::nullopt) {
    OfferedUpdate update;
    update.offer = {std::move(version), "1.0.0", std::move(notes)};
    update.details = update.offer.version;  // what the fake service reads back
    return update;
}

// A successful check carrying an offer.
CheckResult available(std::string version, std::optional<std::string> notes = std::nullopt) {
    return std::optional<OfferedUpdate>(offer(std::move(version), std::move(notes)));
}

// A successful check with an empty optional, which the flow reports as up to date.
CheckResult up_to_date() {
    return std::optional<OfferedUpdate>();
}

// A check that failed, with the failure kind and the service's own text.
CheckResult failed(CheckFailure kind, std::string text) {
    return base::unexpected(CheckError{kind, std::move(text)});
}

// Answers checks from a queue (up to date when it is empty) and records every request.
class FakeUpdates final : public desktop::UpdateService {
  public:
    // The endpoint is recorded before answering, and done runs before check returns. An empty
    // queue answers up to date, so extra checks never fail for lack of answers.
    void check(const std::string& endpoint, std::function<void(CheckResult)> done) override {
        checked.push_back(endpoint);
        CheckResult answer = up_to_date();
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        done(answer);
    }
    // The version is recorded even when the answer is held, so tests can see that an install
    // started while it still runs.
    void install(const OfferedUpdate& update, std::function<void(InstallResult)> done) override {
        installed.push_back(std::any_cast<std::string>(update.details));
        if (hold_install) {
            held_install = std::move(done);
            return;
        }
        done(install_answer);
    }

    std::deque<CheckResult> answers;
    std::vector<std::string> checked;
    std::vector<std::string> installed;
    // By default each install succeeds with NEW_PROGRAM; tests swap in an error to make it fail.
    InstallResult install_answer = std::string(NEW_PROGRAM);
    // Keeps the installation running until the test answers through held_install.
    bool hold_install = false;
    // Set only while hold_install is true. Calling it finishes the held installation with whatever
    // result the test gives.
    std::function<void(InstallResult)> held_install;
};

// One banner as the user sees it. A nullopt accept means the banner has no button. operator<< lets
// gtest print both sides when a comparison fails.
struct Shown {
    std::string title;
    std::string text;
    std::optional<std::string> accept;
    bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& shown) {
    return out << "{" << shown.title << " | " << shown.text << " | "
               << shown.accept.value_or("(none)") << "}";
}

// A banner titled with the application name alone and with no button.
Shown plain(std::string text) {
    return {"ORVA Agenda", std::move(text), std::nullopt};
}

// notes_line goes between the version line and the closing sentence, so a non-empty one must end
// with a newline.
Shown offered(std::string version, std::string notes_line = "") {
    return {"Mise à jour de ORVA Agenda",
            "Version " + version + " disponible (vous utilisez la 1.0.0).\n" + notes_line +
                "Vos documents et vos réglages sont conservés.",
            "Mettre à jour"};
}

// The banner shown once an installation has started. It has no button, so it cannot be pressed a
// second time.
const Shown INSTALLING{"Mise à jour de ORVA Agenda",
                       "Téléchargement et vérification en cours… L'application redémarrera "
                       "toute seule.",
                       std::nullopt};

// The banner for a failed install: the service's or shell's error text, then a line saying the
// current program stays.
Shown install_failed(const std::string& error) {
    return plain("La mise à jour n'a pas pu être installée : " + error +
                 "\nL'application actuelle reste en place.");
}

class UpdateFlowTest : public DesktopFixture {
  protected:
    // The service and the banner script must be in place before attach_update_flow, which wires
    // the flow to them.
    void SetUp() override {
        start();
        desktop_.updates = updates_;
        desktop_.update_banner_script = std::string(BANNER_SCRIPT);
        desktop::attach_update_flow(desktop_);
    }

    // The banners drawn in window `label`, read back from the scripts it was given.
    std::vector<Shown> banners(std::string_view label) {
        // Each banner script is BANNER_SCRIPT, a newline, "(", a JSON payload and ");". Any other
        // script in the window is skipped.
        std::vector<Shown> shown;
        const std::string prefix = std::string(BANNER_SCRIPT) + "\n(";
        for (const std::string& script : shell_.window(label).scripts) {
            if (!script.starts_with(prefix) || !script.ends_with(");")) {
                continue;
            }
            // The substring starts after the prefix and drops the two characters of the trailing
            // ");". What is left must parse as JSON, or parse throws and the test fails.
            const auto payload = nlohmann::json::parse(
                script.substr(prefix.size(), script.size() - prefix.size() - 2));
            // Every banner carries the install route, including those without a button.
            EXPECT_EQ(payload.at("route"), "/__orva_update__/install");
            shown.push_back({payload.at("title"), payload.at("text"),
                             payload.at("accept").is_null()
                                 ? std::nullopt
                                 : std::optional<std::string>(payload.at("accept"))});
        }
        return shown;
    }

    // Opens the platform window "main" on /agenda/ of A. The settings window stays as well.
    void open_platform() {
        set_servers({std::string(A)});
        ASSERT_TRUE(desktop::open_platform_window(desktop_, "/agenda/"));
    }

    // The platform page navigates to the install route, as the banner's button makes it do.
    shell::NavigationVerdict press_install(std::string_view origin = A, bool user = true) {
        return events_.on_navigation({"main", shell::ViewKind::Platform,
                                      std::string(origin) + "__orva_update__/install", true,
                                      url::parse_url(origin)->origin(), user});
    }

    // Drains posted tasks after starting the check, so anything the check posts has run before the
    // test reads banners or records.
    void check(bool interactive) {
        desktop::start_update_check(desktop_, interactive);
        shell_.run_posted();
    }

    // The same object is handed to desktop_.updates, so the test can read what the flow asked of
    // it.
    std::shared_ptr<FakeUpdates> updates_ = std::make_shared<FakeUpdates>();
};

// When open_server is set, it is used even though another server is configured. When it is empty,
// the configured server is used, keeping its port 8443 and losing its /orva/ path.
TEST_F(UpdateFlowTest, BuiltInServerWinsOverTheActiveOne) {
    set_servers({"https://agenda.example.org:8443/orva/"});
    desktop_.open_server = "https://public.example.org/";
    check(true);
    desktop_.open_server = "";
    check(true);
    EXPECT_EQ(updates_->checked,
              (std::vector<std::string>{"https://public.example.org" + std::string(API),
                                        "https://agenda.example.org:8443" + std::string(API)}));
}

// With no server and no open_server, neither check asks the service. Only the menu's check
// explains why, in the settings window, which is the only window here.
TEST_F(UpdateFlowTest, WithoutServiceTheMenuSaysSoAndTheAutomaticCheckStaysSilent) {
    check(false);
    EXPECT_TRUE(banners("settings").empty());
    events_.on_menu_item("update");
    shell_.run_posted();
    EXPECT_TRUE(updates_->checked.empty());
    EXPECT_EQ(banners("settings"),
              (std::vector<Shown>{
                  plain("Aucun serveur de mises à jour n'est connu de cette application. "
                        "Connectez-vous à un serveur ORVA en https (menu de l'application), puis "
                        "recommencez.")}));
}

// One check answer, whether the check came from the menu, and the banners "main" should then hold.
struct OutcomeCase {
    std::string name;
    CheckResult answer;
    bool interactive;
    std::vector<Shown> expected;
};

class UpdateOutcomeTest : public UpdateFlowTest,
                          public ::testing::WithParamInterface<OutcomeCase> {};

// The banner goes to the platform window and not to the hidden settings window.
TEST_P(UpdateOutcomeTest, BannerInTheFocusedWindow) {
    open_platform();
    updates_->answers.push_back(GetParam().answer);
    check(GetParam().interactive);
    EXPECT_EQ(banners("main"), GetParam().expected);
    EXPECT_TRUE(banners("settings").empty());
}

// Notes are trimmed: " Plus rapide.\n" is shown as "Plus rapide.\n", and notes of only blanks ("
// \n ") leave no line. Automatic checks stay silent on up to date and on both failure kinds, but
// still show an offer.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, UpdateOutcomeTest,
    ::testing::Values(
        OutcomeCase{"UpToDateFromTheMenu", up_to_date(), true, {plain("ORVA Agenda est à jour.")}},
        OutcomeCase{"NotStartedFromTheMenu",
                    failed(CheckFailure::NotStarted, "Updater does not have any endpoints set."),
                    true,
                    {plain("La recherche de mise à jour n'a pas pu démarrer : Updater does not "
                           "have any endpoints set.")}},
        OutcomeCase{"ServiceErrorFromTheMenu",
                    failed(CheckFailure::ServiceError, "Could not fetch a valid release JSON"),
                    true,
                    {plain("Le serveur des mises à jour ne répond pas : Could not fetch a valid "
                           "release JSON")}},
        OutcomeCase{"AvailableFromTheMenu",
                    available("1.0.1", " Plus rapide.\n"),
                    true,
                    {offered("1.0.1", "Plus rapide.\n")}},
        OutcomeCase{"AutomaticUpToDateSilent", up_to_date(), false, {}},
        OutcomeCase{"AutomaticNotStartedSilent", failed(CheckFailure::NotStarted, "x"), false, {}},
        OutcomeCase{
            "AutomaticServiceErrorSilent", failed(CheckFailure::ServiceError, "x"), false, {}},
        OutcomeCase{
            "AutomaticAvailableShown", available("1.0.1", " \n "), false, {offered("1.0.1")}}),
    case_name<OutcomeCase>);

// The second offer replaces the first in the slot, so one click installs 1.0.2 only. The verdict
// is Refuse even when the install starts, so the page itself never loads the route.
TEST_F(UpdateFlowTest, TwoChecksLeaveTheSecondUpdatePendingAndItInstallsOnce) {
    open_platform();
    updates_->answers = {available("1.0.1"), available("1.0.2")};
    check(false);
    check(true);
    EXPECT_EQ(banners("main"), (std::vector<Shown>{offered("1.0.1"), offered("1.0.2")}));

    EXPECT_EQ(press_install(), shell::NavigationVerdict::Refuse);
    shell_.run_posted();
    EXPECT_EQ(updates_->installed, (std::vector<std::string>{"1.0.2"}));
    EXPECT_EQ(banners("main").back(), INSTALLING);
    EXPECT_EQ(shell_.restarts, (std::vector<std::string>{std::string(NEW_PROGRAM)}));

    // The older banner's button finds the slot empty.
    const auto drawn = shell_.window("main").scripts.size();
    EXPECT_EQ(press_install(), shell::NavigationVerdict::Refuse);
    shell_.run_posted();
    EXPECT_EQ(updates_->installed.size(), 1u);
    EXPECT_EQ(shell_.window("main").scripts.size(), drawn);
}

// An installation updated by the system (its package, an administrator's policy) announces
// offers without a button and installs nothing, even when the install route is reached by the
// user's click; with updates turned off nothing is asked and only the menu's check says why.
struct ManagedCase {
    std::string name;
    core::UpdateMode mode;
    bool interactive;
    std::vector<std::string> checked;  // endpoints asked
    std::vector<Shown> expected;
};

class ManagedUpdateTest : public UpdateFlowTest,
                          public ::testing::WithParamInterface<ManagedCase> {};

// Even a user's click on the install route installs nothing, restarts nothing and draws nothing
// for these modes.
TEST_P(ManagedUpdateTest, AnnouncesWithoutInstalling) {
    const ManagedCase& c = GetParam();
    desktop_.update_mode = c.mode;
    desktop_.open_server = "https://public.example.org/";
    open_platform();
    updates_->answers = {available("1.0.1", "Plus rapide.")};
    check(c.interactive);
    EXPECT_EQ(updates_->checked, c.checked);
    EXPECT_EQ(banners("main"), c.expected);

    const auto drawn = shell_.window("main").scripts.size();
    EXPECT_EQ(press_install(), shell::NavigationVerdict::Refuse);
    shell_.run_posted();
    EXPECT_TRUE(updates_->installed.empty());
    EXPECT_TRUE(shell_.restarts.empty());
    EXPECT_EQ(shell_.window("main").scripts.size(), drawn);
}

// The one request a managed installation is expected to make: to open_server, with the usual path.
const std::vector<std::string> PUBLIC_CHECK{"https://public.example.org" + std::string(API)};
// The managed offer keeps the version line and the notes, then points to the system's software
// manager instead of a button.
const Shown MANAGED_OFFER{"Mise à jour de ORVA Agenda",
                          "Version 1.0.1 disponible (vous utilisez la 1.0.0).\nPlus rapide.\n"
                          "Installez-la avec le gestionnaire de logiciels de votre système.",
                          std::nullopt};

// Managed mode asks the public endpoint and announces the offer, from a check of either kind. Off
// mode asks nothing, and its menu check names the organisation as the reason.
INSTANTIATE_TEST_SUITE_P(
    Modes, ManagedUpdateTest,
    ::testing::Values(
        ManagedCase{"ManagedAutomaticCheckAnnounces",
                    core::UpdateMode::Managed,
                    false,
                    PUBLIC_CHECK,
                    {MANAGED_OFFER}},
        ManagedCase{"ManagedMenuCheckAnnounces",
                    core::UpdateMode::Managed,
                    true,
                    PUBLIC_CHECK,
                    {MANAGED_OFFER}},
        ManagedCase{"OffAutomaticCheckAsksNothing", core::UpdateMode::Off, false, {}, {}},
        ManagedCase{
            "OffMenuCheckSaysTheOrganisationManagesUpdates",
            core::UpdateMode::Off,
            true,
            {},
            {plain("Les mises à jour de ORVA Agenda sont gérées par votre organisation.")}}),
    case_name<ManagedCase>);

// With no offer waiting, the install route neither checks nor installs, and no banner appears.
TEST_F(UpdateFlowTest, InstallWithNothingPendingAsksNothingAndShowsNothing) {
    open_platform();
    EXPECT_EQ(press_install(), shell::NavigationVerdict::Refuse);
    shell_.run_posted();
    EXPECT_TRUE(updates_->installed.empty());
    EXPECT_TRUE(updates_->checked.empty());
    EXPECT_TRUE(banners("main").empty());
    EXPECT_TRUE(shell_.restarts.empty());
}

// A failed install draws the offer, INSTALLING and the failure, in that order, and empties the
// slot. The second click therefore installs nothing, and three banners remain.
TEST_F(UpdateFlowTest, FailedInstallShowsWhyAndLeavesTheSlotEmpty) {
    open_platform();
    updates_->answers = {available("1.0.1")};
    updates_->install_answer = base::unexpected(std::string("The signature verification failed"));
    check(false);
    press_install();
    shell_.run_posted();
    EXPECT_EQ(banners("main"),
              (std::vector<Shown>{offered("1.0.1"), INSTALLING,
                                  install_failed("The signature verification failed")}));
    EXPECT_TRUE(shell_.restarts.empty());

    press_install();
    shell_.run_posted();
    EXPECT_EQ(updates_->installed.size(), 1u);
    EXPECT_EQ(banners("main").size(), 3u);
}

// The shell is made to fail the restart into NEW_PROGRAM. The expected text is the shell's failure
// message for that restart, shown through the same failure banner as a failed install.
TEST_F(UpdateFlowTest, RestartThatCannotStartTheProgramShowsTheFailureBanner) {
    open_platform();
    updates_->answers = {available("1.0.1")};
    shell_.fail("restart", NEW_PROGRAM);
    check(false);
    press_install();
    shell_.run_posted();
    EXPECT_EQ(banners("main").back(),
              install_failed("restart a échoué pour la fenêtre " + std::string(NEW_PROGRAM)));
}

// The install route reached without the user's click, or while an installation runs, does
// nothing: no download, no banner, and the offer stays for the user's own click.
struct UnaskedInstallCase {
    std::string name;
    shell::ViewKind kind;
    bool installing;  // the user's click has started an installation that still runs
};

class UnaskedInstallTest : public UpdateFlowTest,
                           public ::testing::WithParamInterface<UnaskedInstallCase> {};

// hold_install keeps the first installation running. In the installing case, the click starts
// installing 1.0.1, and the menu check then leaves 1.0.2 waiting.
TEST_P(UnaskedInstallTest, DoesNothing) {
    const auto& c = GetParam();
    open_platform();
    updates_->hold_install = true;
    updates_->answers = {available("1.0.1"), available("1.0.2")};
    check(false);
    if (c.installing) {
        press_install();
        shell_.run_posted();
        check(true);  // a new offer arrives while the first installation runs
    }
    // The records are snapshotted so that three refused attempts can be shown to change neither
    // installs nor banners.
    const auto installed = updates_->installed;
    const auto drawn = banners("main");
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The launcher page's route carries no origin. Its user flag is c.installing, so for the
        // Local case it is false.
        if (c.kind == shell::ViewKind::Local) {
            EXPECT_EQ(events_.on_navigation({"settings",
                                             shell::ViewKind::Local,
                                             "orva-local://launcher/__orva_update__/install",
                                             true,
                                             {},
                                             c.installing}),
                      shell::NavigationVerdict::Refuse);
        } else {
            EXPECT_EQ(press_install(A, c.installing), shell::NavigationVerdict::Refuse);
        }
        shell_.run_posted();
    }
    EXPECT_EQ(updates_->installed, installed);
    EXPECT_EQ(banners("main"), drawn);
    EXPECT_TRUE(shell_.restarts.empty());

    // The installation that ran ends; the offer still waiting installs on the user's click.
    if (updates_->held_install) {
        updates_->held_install(base::unexpected(std::string("failed")));
        shell_.run_posted();
    }
    updates_->hold_install = false;
    press_install();
    shell_.run_posted();
    // Without a running install the first offer, 1.0.1, stayed pending. In the installing case
    // 1.0.2 had replaced it.
    EXPECT_EQ(updates_->installed.back(), c.installing ? "1.0.2" : "1.0.1");
    EXPECT_EQ(shell_.restarts, (std::vector<std::string>{std::string(NEW_PROGRAM)}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnaskedInstallTest,
    ::testing::Values(UnaskedInstallCase{"PlatformPageWithoutClick", shell::ViewKind::Platform,
                                         false},
                      UnaskedInstallCase{"LauncherPageWithoutClick", shell::ViewKind::Local, false},
                      UnaskedInstallCase{"ClickWhileInstalling", shell::ViewKind::Platform, true}),
    case_name<UnaskedInstallCase>);

// Only servers are set, so the settings window is the one shown. A user's click on the launcher
// page's install route installs the offer just as the platform page's route does.
TEST_F(UpdateFlowTest, InstallRouteOfTheLocalPageInstallsToo) {
    set_servers({std::string(A)});
    updates_->answers = {available("1.0.1")};
    check(false);
    EXPECT_EQ(banners("settings"), (std::vector<Shown>{offered("1.0.1")}));
    events_.on_navigation({"settings",
                           shell::ViewKind::Local,
                           "orva-local://launcher/__orva_update__/install",
                           true,
                           {},
                           true});
    shell_.run_posted();
    EXPECT_EQ(updates_->installed, (std::vector<std::string>{"1.0.1"}));
}

// A bare platform window labelled popup-1, added so that banner_window has three windows to choose
// from.
shell::WindowSpec popup_spec() {
    shell::WindowSpec spec;
    spec.label = "popup-1";
    spec.kind = shell::ViewKind::Platform;
    return spec;
}

// expected is the label banner_window should return, or nullopt when no window qualifies.
struct WindowCase {
    std::string name;
    // Per window, in creation order (settings, main, popup-1): focused, visible, unreadable.
    std::vector<std::tuple<bool, bool, bool>> states;
    std::optional<std::string> expected;
};

class BannerWindowTest : public UpdateFlowTest, public ::testing::WithParamInterface<WindowCase> {};

// The focus and visibility flags are set on each window first. An unreadable window has both
// queries fail, so banner_window must pass over it.
TEST_P(BannerWindowTest, FirstFocusedElseFirstVisible) {
    open_platform();
    ASSERT_TRUE(shell_.create_window(popup_spec()));
    const std::vector<std::string> labels{"settings", "main", "popup-1"};
    ASSERT_EQ(shell_.labels(), labels);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const auto [focused, visible, unreadable] = GetParam().states[i];
        shell_.window(labels[i]).focused = focused;
        shell_.window(labels[i]).visible = visible;
        if (unreadable) {
            shell_.fail("is_focused", labels[i]);
            shell_.fail("is_visible", labels[i]);
        }
    }
    EXPECT_EQ(desktop::banner_window(shell_), GetParam().expected);

    updates_->answers = {available("1.0.1")};
    check(false);
    // The banner lands in exactly the window banner_window picked, and in no other.
    for (const auto& label : labels) {
        EXPECT_EQ(banners(label).size(), label == GetParam().expected ? 1u : 0u) << label;
    }
}

// Focus wins over order. Without focus, the first visible window wins, the local one included. A
// focused and visible but unreadable settings window loses to a visible popup-1. When the only
// readable windows are hidden, there is no banner window.
INSTANTIATE_TEST_SUITE_P(
    Windows, BannerWindowTest,
    ::testing::Values(
        WindowCase{"FocusedPopUpOverVisibleWindows",
                   {{false, true, false}, {false, true, false}, {true, true, false}},
                   "popup-1"},
        WindowCase{"NoFocusFirstVisibleLocalWindowIncluded",
                   {{false, true, false}, {false, true, false}, {false, true, false}},
                   "settings"},
        WindowCase{"NoFocusFirstVisibleAfterHiddenOnes",
                   {{false, false, false}, {false, true, false}, {false, true, false}},
                   "main"},
        WindowCase{"UnreadableWindowSkipped",
                   {{true, true, true}, {false, false, false}, {false, true, false}},
                   "popup-1"},
        WindowCase{"NothingVisibleNothingShown",
                   {{false, false, false}, {false, false, false}, {false, false, true}},
                   std::nullopt}),
    case_name<WindowCase>);

// Both windows are hidden, so no banner is drawn, but the offer stays pending and a click on the
// install route still installs it.
TEST_F(UpdateFlowTest, UpdateFoundWithoutAWindowToShowItStaysInstallable) {
    open_platform();
    ASSERT_TRUE(shell_.hide("main"));
    updates_->answers = {available("1.0.1")};
    check(false);
    EXPECT_TRUE(banners("main").empty());
    EXPECT_TRUE(banners("settings").empty());
    press_install();
    shell_.run_posted();
    EXPECT_EQ(updates_->installed, (std::vector<std::string>{"1.0.1"}));
}

}  // namespace
}  // namespace orva::test
