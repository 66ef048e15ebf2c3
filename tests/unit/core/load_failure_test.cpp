#include "core/load_failure.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/diagnostic.h"

namespace orva::core {
namespace {

using namespace std::chrono_literals;

// A null `reason` means the kind produces no message for the user.
struct ReasonCase {
    std::string name;
    LoadFailureKind kind;
    std::optional<std::string_view> reason;
};

class LoadFailureReason : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(LoadFailureReason, TellsTheUserOnlyAboutNetworkFailures) {
    EXPECT_EQ(load_failure_reason(GetParam().kind), GetParam().reason);
}

// Cancelled and interrupted loads give no reason; timeout, connect, TLS and other failures each
// map to their message constant.
INSTANTIATE_TEST_SUITE_P(
    Kinds, LoadFailureReason,
    ::testing::Values(
        ReasonCase{.name = "Cancelled", .kind = LoadFailureKind::Cancelled, .reason = {}},
        ReasonCase{.name = "Interrupted", .kind = LoadFailureKind::Interrupted, .reason = {}},
        ReasonCase{
            .name = "Timeout", .kind = LoadFailureKind::Timeout, .reason = MSG_PROBE_TIMEOUT},
        ReasonCase{
            .name = "Connect", .kind = LoadFailureKind::Connect, .reason = MSG_PROBE_UNREACHABLE},
        ReasonCase{
            .name = "Tls", .kind = LoadFailureKind::Tls, .reason = MSG_PROBE_TRANSFER_FAILED},
        ReasonCase{.name = "Other", .kind = LoadFailureKind::Other, .reason = MSG_LOAD_FAILED}),
    [](const auto& row) { return row.param.name; });

constexpr std::string_view TEMPLATE =
    "<p data-reason></p><script>var data = /*page-data*/null; show(data);</script>";

// The script literal the page receives, cut out of the filled page.
std::string literal_of(const std::string& page) {
    // `EXPECT_TRUE` records a mismatch but lets the function still return the middle, so a broken
    // fill shows up as a failure instead of stopping the test.
    const std::string head = "<p data-reason></p><script>var data = ";
    const std::string tail = "; show(data);</script>";
    EXPECT_TRUE(page.starts_with(head)) << page;
    EXPECT_TRUE(page.ends_with(tail)) << page;
    return page.substr(head.size(), page.size() - head.size() - tail.size());
}

nlohmann::json page_data(const std::string& page) {
    // Parsing the literal as JSON both checks it is valid and gives back the values for
    // comparison; a parse error throws, which fails the test.
    return nlohmann::json::parse(literal_of(page));
}

TEST(LoadFailurePage, FillsTheMarkerWithTheData) {
    // Besides the address and reason, the data carries a fixed settings path the page can link to.
    const auto page = load_failure_page(TEMPLATE, "https://a.example.org/agenda/?orva_app=agenda",
                                        MSG_PROBE_UNREACHABLE);
    ASSERT_TRUE(page);
    EXPECT_EQ(page_data(*page),
              (nlohmann::json{{"address", "https://a.example.org/agenda/?orva_app=agenda"},
                              {"reason", MSG_PROBE_UNREACHABLE},
                              {"settings", "/__orva_desktop_server_settings__"}}));
}

TEST(LoadFailurePage, NoTextLeavesTheScriptLiteral) {
    // Address text built to break out of a script block: a closing script tag, a comment opener,
    // an entity, multibyte UTF-8 sequences, a quote and a backslash.
    const std::string hostile =
        "https://a.example.org/</script><script>alert(1)</script><!--&amp;\xe2\x80\xa8"
        "\xe2\x80\xa9\"\\";
    const auto page = load_failure_page(TEMPLATE, hostile, "<b>é</b>");
    ASSERT_TRUE(page);
    // Every byte of the literal must be ASCII and none of < > &, so nothing can end the script or
    // open markup, while parsing still restores both strings unchanged.
    for (const char c : literal_of(*page)) {
        EXPECT_TRUE(c != '<' && c != '>' && c != '&' && static_cast<unsigned char>(c) < 0x80)
            << "unescaped byte " << static_cast<int>(static_cast<unsigned char>(c));
    }
    const auto data = page_data(*page);
    EXPECT_EQ(data["address"], hostile);
    EXPECT_EQ(data["reason"], "<b>é</b>");
}

TEST(LoadFailurePage, InvalidUtf8IsReplacedNotFatal) {
    // The 0xff byte is not valid UTF-8; the fill must still succeed, with the byte replaced by the
    // UTF-8 replacement character.
    const auto page = load_failure_page(TEMPLATE, "https://a.example.org/\xff", "x");
    ASSERT_TRUE(page);
    EXPECT_EQ(page_data(*page)["address"], "https://a.example.org/\xef\xbf\xbd");
}

TEST(StoppedPage, NamesItsViewAndEscapesTheAddress) {
    const std::string hostile = "https://a.example.org/</script><b>&";
    // The stopped page carries only the view name and the address, escaped the same way; a
    // template without the marker gives nullopt.
    const auto page = stopped_page(TEMPLATE, hostile);
    ASSERT_TRUE(page);
    EXPECT_EQ(literal_of(*page).find_first_of("<>&"), std::string::npos);
    EXPECT_EQ(page_data(*page), (nlohmann::json{{"view", "stopped"}, {"address", hostile}}));
    EXPECT_EQ(stopped_page("<p>no data</p>", hostile), std::nullopt);
}

TEST(LoadFailurePage, ATemplateWithoutMarkerGivesNothing) {
    EXPECT_EQ(load_failure_page("<p>no data</p>", "https://a.example.org/", "x"), std::nullopt);
}

// Each case gives the address asked for, the address committed, how many reloads happened before,
// and the expected action.
TEST(DroppedPage, AnEmptyDocumentInPlaceOfAWebPageIsLoadedAgainOnceThenAFailure) {
    struct Case {
        std::string_view asked;
        std::string_view committed;
        unsigned before;
        DroppedPageAction action;
    };
    const std::string_view agenda = "https://a.example.org/agenda/?orva_app=agenda";
    // Only a committed "about:blank" in place of a different asked address counts: the first time
    // (before 0) it is loaded again, and from then on it is shown as a failure. An asked empty
    // document, an empty asked address, a fragment on the blank page or "about:srcdoc" all give
    // None.
    const Case cases[] = {
        {agenda, "about:blank", 0, DroppedPageAction::LoadAgain},
        {agenda, "about:blank", 1, DroppedPageAction::ShowFailure},
        {agenda, "about:blank", 5, DroppedPageAction::ShowFailure},
        {"http://127.0.0.1:8080/", "about:blank", 0, DroppedPageAction::LoadAgain},
        // The page itself, whatever happened before.
        {agenda, agenda, 0, DroppedPageAction::None},
        {agenda, agenda, 1, DroppedPageAction::None},
        // A window asked for an empty document (a pop-up a page fills itself) has what it asked.
        {"about:blank", "about:blank", 0, DroppedPageAction::None},
        {"", "about:blank", 0, DroppedPageAction::None},
        // Only the empty document counts: one with a fragment or a query is a page's own doing.
        {agenda, "about:blank#x", 0, DroppedPageAction::None},
        {agenda, "about:srcdoc", 0, DroppedPageAction::None},
    };
    // The message prints all three inputs so a failing case can be found among the rows.
    for (const Case& c : cases) {
        EXPECT_EQ(decide_dropped_page(c.asked, c.committed, c.before), c.action)
            << c.asked << " / " << c.committed << " / " << c.before;
    }
}

// The delay doubles from 15 s to 60 s and then stays there; `UINT_MAX` checks that a huge attempt
// count still gives 60 s.
TEST(RecheckDelay, FollowsTheLaunchersSchedule) {
    EXPECT_EQ(recheck_delay(0), 15s);
    EXPECT_EQ(recheck_delay(1), 30s);
    EXPECT_EQ(recheck_delay(2), 60s);
    EXPECT_EQ(recheck_delay(3), 60s);
    EXPECT_EQ(recheck_delay(40), 60s);
    EXPECT_EQ(recheck_delay(UINT_MAX), 60s);
}

}  // namespace
}  // namespace orva::core
