/*
 * Tests for the update offer: which server the update endpoint comes from, which banner a check
 * outcome produces, and how a banner is serialised for the page. update_endpoint prefers the
 * built-in server whenever it holds text after trimming, and otherwise uses the active server.
 * Either one is cut down to its origin and given the fixed API path. check_banner shows a banner
 * for an available update whatever started the check, and for other outcomes only when the check
 * was interactive. banner_payload turns a banner into compact JSON, and banner_script appends a
 * call with that JSON to a script asset.
 */
#include "core/update_offer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orva::core {
namespace {

// Gives each table row's name to GoogleTest as the instance name, so a failure names the row.
// GoogleTest needs these names to be unique and made only of letters, digits and underscores.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// The path every endpoint ends with: the placeholders as the URL parser writes them.
constexpr std::string_view API =
    "/api/v1/apps/updates/agenda/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D/";

std::string endpoint_of(std::string_view origin) {
    return std::string(origin) + std::string(API);
}

// open_server is the built-in server's raw text and active is the server currently in use.
// expected is nullopt when no endpoint can be formed.
struct EndpointCase {
    std::string name;
    std::string open_server;
    std::string active;
    std::optional<std::string> expected;
};

class UpdateEndpointTest : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(UpdateEndpointTest, ComesFromTheBuiltInServerElseTheActiveOne) {
    EXPECT_EQ(update_endpoint(GetParam().open_server, GetParam().active), GetParam().expected);
}

// Only the scheme, host and a non-default port survive: ":443" on https is dropped, ":9443" is
// kept, and the path, query and fragment are all removed. A built-in value that is only white
// space counts as absent and falls back to the active server. A built-in value with text never
// falls back, even when it is plain http, does not parse or has no scheme. An active server whose
// scheme is not https also gives none.
INSTANTIATE_TEST_SUITE_P(
    Servers, UpdateEndpointTest,
    ::testing::Values(
        EndpointCase{"BuiltInWinsOverTheActiveServer", "https://public.example.org/",
                     "https://agenda.example.org/", endpoint_of("https://public.example.org")},
        EndpointCase{"BuiltInTrimmedOfUnicodeWhiteSpace", "\u00a0 https://public.example.org/\n",
                     "", endpoint_of("https://public.example.org")},
        EndpointCase{"BuiltInKeepsItsPortDropsPathQueryAndFragment",
                     "https://public.example.org:9443/base/path/?x=1#f", "",
                     endpoint_of("https://public.example.org:9443")},
        EndpointCase{"DefaultPortWrittenOutIsDropped", "https://public.example.org:443/", "",
                     endpoint_of("https://public.example.org")},
        EndpointCase{"BuiltInHostInAsciiForm", "https://bücher.example/", "",
                     endpoint_of("https://xn--bcher-kva.example")},
        // A built-in server decides alone, even when it gives no service.
        EndpointCase{"BuiltInOverPlainHttpGivesNone", "http://public.example.org/",
                     "https://agenda.example.org/", std::nullopt},
        EndpointCase{"BuiltInThatDoesNotParseGivesNone", "https://exa mple.org/",
                     "https://agenda.example.org/", std::nullopt},
        EndpointCase{"BuiltInWithoutSchemeGivesNone", "public.example.org",
                     "https://agenda.example.org/", std::nullopt},
        EndpointCase{"ActiveServerWithItsPort", "", "https://agenda.example.org:8443/",
                     endpoint_of("https://agenda.example.org:8443")},
        EndpointCase{"WhiteSpaceBuiltInFallsBackToTheActiveServer", " \t",
                     "https://agenda.example.org/", endpoint_of("https://agenda.example.org")},
        EndpointCase{"ActiveServerPathDropped", "", "https://agenda.example.org/orva/",
                     endpoint_of("https://agenda.example.org")},
        EndpointCase{"NoServerAtAll", "", "", std::nullopt},
        EndpointCase{"ActiveServerThatDoesNotNormalise", "", "ftp://agenda.example.org/",
                     std::nullopt}),
    case_name<EndpointCase>);

// The last line of every available-update banner. It follows the version line and any notes.
constexpr std::string_view CLOSING = "Vos documents et vos réglages sont conservés.";

// interactive marks a check started from the menu. detail is the error text that some outcomes
// append after " : ". offer matters only for Available. An expected value of nullopt means no
// banner is shown.
struct BannerCase {
    std::string name;
    CheckOutcome outcome;
    bool interactive;
    std::string detail;
    UpdateOffer offer;
    std::optional<UpdateBanner> expected;
};

class CheckBannerTest : public ::testing::TestWithParam<BannerCase> {};

TEST_P(CheckBannerTest, TextsAndWhenTheyAreShown) {
    const auto& row = GetParam();
    EXPECT_EQ(check_banner(row.outcome, row.interactive, row.detail, row.offer), row.expected);
}

// A banner with the application's own title and no accept button. The fields are in the order
// title, text, accept.
UpdateBanner plain(std::string text) {
    return {"ORVA Agenda", std::move(text), std::nullopt};
}

// A banner with the update title and an accept button labelled "Mettre à jour".
UpdateBanner offered(std::string text) {
    return {"Mise à jour de ORVA Agenda", std::move(text), "Mettre à jour"};
}

// Offers 1.0.1 to a user on 1.0.0 with no notes. with_notes changes only the notes.
const UpdateOffer OFFER{"1.0.1", "1.0.0", std::nullopt};

UpdateOffer with_notes(std::optional<std::string> notes) {
    return {"1.0.1", "1.0.0", std::move(notes)};
}

// For NotStarted and ServiceError, detail is appended after " : ". When the check is automatic,
// the four outcomes other than Available give nullopt. Notes are trimmed at both ends, including
// U+00A0, tabs and newlines, and notes that are blank leave a two-line text. Inner line breaks are
// kept: "- un\n- deux\n\n" becomes "- un\n- deux" between the version line and CLOSING.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, CheckBannerTest,
    ::testing::Values(
        BannerCase{"NoServiceFromTheMenu",
                   CheckOutcome::NoService,
                   true,
                   "",
                   {},
                   plain("Aucun serveur de mises à jour n'est connu de cette application. "
                         "Connectez-vous à un serveur ORVA en https (menu de l'application), "
                         "puis recommencez.")},
        BannerCase{"NotStartedFromTheMenu",
                   CheckOutcome::NotStarted,
                   true,
                   "Updater does not have any endpoints set.",
                   {},
                   plain("La recherche de mise à jour n'a pas pu démarrer : Updater does not "
                         "have any endpoints set.")},
        BannerCase{"ServiceErrorFromTheMenu",
                   CheckOutcome::ServiceError,
                   true,
                   "Could not fetch a valid release JSON from the remote",
                   {},
                   plain("Le serveur des mises à jour ne répond pas : Could not fetch a valid "
                         "release JSON from the remote")},
        BannerCase{"UpToDateFromTheMenu",
                   CheckOutcome::UpToDate,
                   true,
                   "",
                   {},
                   plain("ORVA Agenda est à jour.")},
        BannerCase{
            "AutomaticNoServiceSilent", CheckOutcome::NoService, false, "", {}, std::nullopt},
        BannerCase{
            "AutomaticNotStartedSilent", CheckOutcome::NotStarted, false, "x", {}, std::nullopt},
        BannerCase{"AutomaticServiceErrorSilent",
                   CheckOutcome::ServiceError,
                   false,
                   "x",
                   {},
                   std::nullopt},
        BannerCase{"AutomaticUpToDateSilent", CheckOutcome::UpToDate, false, "", {}, std::nullopt},
        BannerCase{
            "AvailableWithoutNotesTwoLines", CheckOutcome::Available, false, "", OFFER,
            offered("Version 1.0.1 disponible (vous utilisez la 1.0.0).\n" + std::string(CLOSING))},
        BannerCase{
            "AvailableWithWhiteSpaceNotesTwoLines", CheckOutcome::Available, true, "",
            with_notes(" \n\t\u00a0 "),
            offered("Version 1.0.1 disponible (vous utilisez la 1.0.0).\n" + std::string(CLOSING))},
        BannerCase{"AvailableWithNotesThreeLines", CheckOutcome::Available, false, "",
                   with_notes("  Agenda plus rapide.\n"),
                   offered("Version 1.0.1 disponible (vous utilisez la 1.0.0).\nAgenda plus "
                           "rapide.\n" +
                           std::string(CLOSING))},
        BannerCase{"AvailableNotesKeepTheirInnerLines", CheckOutcome::Available, true, "",
                   with_notes("- un\n- deux\n\n"),
                   offered("Version 1.0.1 disponible (vous utilisez la 1.0.0).\n- un\n- deux\n" +
                           std::string(CLOSING))}),
    case_name<BannerCase>);

// The installing banner keeps the update title but has no button. The failure banner uses the
// plain title, puts the error after " : ", and adds a second line saying the current application
// stays.
TEST(InstallBannerTest, InstallingAndFailureTexts) {
    EXPECT_EQ(installing_banner(),
              (UpdateBanner{"Mise à jour de ORVA Agenda",
                            "Téléchargement et vérification en cours… L'application redémarrera "
                            "toute seule.",
                            std::nullopt}));
    EXPECT_EQ(install_failed_banner("The signature verification failed"),
              plain("La mise à jour n'a pas pu être installée : The signature verification "
                    "failed\nL'application actuelle reste en place."));
}

struct PayloadCase {
    std::string name;
    UpdateBanner banner;
    std::string json;
};

class BannerPayloadTest : public ::testing::TestWithParam<PayloadCase> {};

// Keys come in the order title, text, accept, route, with no spaces between tokens. accept is null
// when the banner has no button, and route is the same in every case.
TEST_P(BannerPayloadTest, CompactJsonInFixedOrder) {
    EXPECT_EQ(banner_payload(GetParam().banner), GetParam().json);
}

// In the hostile text only the double quote and the backslash are escaped; "</script>" and U+2028
// appear unchanged in the expected JSON. Each byte that is not valid UTF-8 becomes one U+FFFD, so
// the two bytes 0xff 0xfe give two replacement characters.
INSTANTIATE_TEST_SUITE_P(
    Banners, BannerPayloadTest,
    ::testing::Values(
        PayloadCase{"WithoutButton", plain("a\nb"),
                    R"({"title":"ORVA Agenda","text":"a\nb","accept":null,)"
                    R"("route":"/__orva_update__/install"})"},
        PayloadCase{"WithButton", offered("v"),
                    R"({"title":"Mise à jour de ORVA Agenda","text":"v",)"
                    R"("accept":"Mettre à jour","route":"/__orva_update__/install"})"},
        // Error texts come from outside: they stay inside their string whatever they hold.
        PayloadCase{"HostileTextStaysAString", plain("\"});alert(1);//</script><b>\\\u2028"),
                    R"({"title":"ORVA Agenda","text":"\"});alert(1);//</script><b>\\)"
                    "\u2028"
                    R"(","accept":null,"route":"/__orva_update__/install"})"},
        PayloadCase{"BytesThatAreNotUtf8Replaced", plain("x\xff\xfey"),
                    R"({"title":"ORVA Agenda","text":"x)"
                    "\ufffd\ufffd"
                    R"(y","accept":null,"route":"/__orva_update__/install"})"}),
    case_name<PayloadCase>);

// The call is placed after a newline, so a line comment at the end of the asset, such as "// end"
// here, cannot swallow it. The payload is wrapped as "(" + JSON + ");".
TEST(BannerScriptTest, CallsTheAssetWithThePayloadOnALineOfItsOwn) {
    const UpdateBanner banner = plain("t");
    EXPECT_EQ(banner_script("(function (d) {})\n// end", banner),
              "(function (d) {})\n// end\n(" + banner_payload(banner) + ");");
}

}  // namespace
}  // namespace orva::core
