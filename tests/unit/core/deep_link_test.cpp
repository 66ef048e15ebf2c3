/*
 * Tests the rules for opening pages from the program's own link scheme, together with the page
 * catalogue. parse_deep_link must take the first path parameter of an open link, decode it, and
 * return it only if it stays on a platform path once dot segments are resolved. is_platform_path,
 * is_local_content_url and the menu catalogue are also checked on their own, and every menu page
 * path must pass is_platform_path.
 */
#include "core/deep_link.h"

#include <gtest/gtest.h>

#include "core/catalogue.h"

namespace orva::core {
namespace {

// path is nullopt where the link must be refused.
struct DeepLinkCase {
    std::string name;
    std::string link;
    std::optional<std::string> path;
};

class ParseDeepLink : public testing::TestWithParam<DeepLinkCase> {};

TEST_P(ParseDeepLink, YieldsThePagePathOrNothing) {
    EXPECT_EQ(parse_deep_link(GetParam().link), GetParam().path) << GetParam().link;
}

// The scheme matches in any case, but the host and the key must match exactly. Empty pieces
// between & are skipped, and the first path key decides even when its value is refused. Decoding,
// with + as space, happens before the checks, and a dot encoded twice as %252e still counts as a
// dot segment. Dot segments are resolved only to test the prefix; the text comes back as given,
// and after ? it is not path. Root passes is_platform_path but is refused here, as are //, a
// backslash, controls, and relative or empty values. Invalid UTF-8 is replaced, not refused.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseDeepLink,
    testing::Values(
        DeepLinkCase{"encoded_path", "orva-agenda://open?path=%2Fagenda%2F", "/agenda/"},
        DeepLinkCase{"plain_path", "orva-agenda://open?path=/agenda/notes/", "/agenda/notes/"},
        DeepLinkCase{"first_path_wins", "orva-agenda://open?x=1&path=/cloud/&path=/agenda/",
                     "/cloud/"},
        DeepLinkCase{"first_path_decides_even_when_refused",
                     "orva-agenda://open?path=/admin/&path=/agenda/", std::nullopt},
        DeepLinkCase{"query_kept_prefix_tested_before_it",
                     "orva-agenda://open?path=/agenda/?week=2", "/agenda/?week=2"},
        DeepLinkCase{"encoded_query_and_fragment",
                     "orva-agenda://open?path=%2Fagenda%2F%3Fweek%3D2%23today",
                     "/agenda/?week=2#today"},
        DeepLinkCase{"plus_is_space", "orva-agenda://open?path=/agenda/a+b", "/agenda/a b"},
        DeepLinkCase{"empty_pieces_skipped", "orva-agenda://open?&&path=/v/1&", "/v/1"},
        DeepLinkCase{"upper_case_scheme_is_lowered", "ORVA-AGENDA://open?path=/agenda/",
                     "/agenda/"},
        DeepLinkCase{"root_refused", "orva-agenda://open?path=/", std::nullopt},
        DeepLinkCase{"root_with_query_refused", "orva-agenda://open?path=/%3Fx%3D1", std::nullopt},
        DeepLinkCase{"non_platform_path", "orva-agenda://open?path=/admin/", std::nullopt},
        DeepLinkCase{"dot_segments_leave_the_platform", "orva-agenda://open?path=/agenda/../admin/",
                     std::nullopt},
        DeepLinkCase{"dot_segments_reach_the_settings_route",
                     "orva-agenda://open?path=/agenda/../__orva_desktop_server_settings__",
                     std::nullopt},
        DeepLinkCase{"encoded_dot_segments_reach_the_install_route",
                     "orva-agenda://open?path=%2Fagenda%2F%252e%252E%2F__orva_update__%2Finstall",
                     std::nullopt},
        DeepLinkCase{"half_encoded_dot_segment", "orva-agenda://open?path=/cloud/.%252e/v/../x/",
                     std::nullopt},
        DeepLinkCase{"dot_segments_reach_the_root", "orva-agenda://open?path=/agenda/..",
                     std::nullopt},
        DeepLinkCase{"dot_segments_within_the_platform",
                     "orva-agenda://open?path=/agenda/x/../notes/./", "/agenda/x/../notes/./"},
        DeepLinkCase{"dots_in_the_query_are_text",
                     "orva-agenda://open?path=/agenda/?next=/../admin/",
                     "/agenda/?next=/../admin/"},
        DeepLinkCase{"protocol_relative", "orva-agenda://open?path=//evil/x", std::nullopt},
        DeepLinkCase{"backslash", "orva-agenda://open?path=/agenda/\\x", std::nullopt},
        DeepLinkCase{"encoded_line_break", "orva-agenda://open?path=/agenda/%0Ax", std::nullopt},
        DeepLinkCase{"encoded_c1_control", "orva-agenda://open?path=/agenda/%C2%85", std::nullopt},
        DeepLinkCase{"encoded_delete", "orva-agenda://open?path=/agenda/%7F", std::nullopt},
        DeepLinkCase{"invalid_utf8_replaced", "orva-agenda://open?path=/agenda/%FF",
                     "/agenda/\xEF\xBF\xBD"},
        DeepLinkCase{"relative_path", "orva-agenda://open?path=agenda/", std::nullopt},
        DeepLinkCase{"empty_path", "orva-agenda://open?path=", std::nullopt},
        DeepLinkCase{"key_without_value", "orva-agenda://open?path", std::nullopt},
        DeepLinkCase{"no_path_key", "orva-agenda://open?page=/agenda/", std::nullopt},
        DeepLinkCase{"key_is_case_sensitive", "orva-agenda://open?PATH=/agenda/", std::nullopt},
        DeepLinkCase{"host_is_case_sensitive", "orva-agenda://OPEN?path=/agenda/", std::nullopt},
        DeepLinkCase{"other_host", "orva-agenda://close?path=/agenda/", std::nullopt},
        DeepLinkCase{"other_scheme", "https://open?path=/agenda/", std::nullopt},
        DeepLinkCase{"scheme_alone", "orva-agenda://", std::nullopt},
        DeepLinkCase{"one_slash", "orva-agenda:/open?path=/agenda/", std::nullopt},
        DeepLinkCase{"not_a_url", "open?path=/agenda/", std::nullopt}),
    [](const testing::TestParamInfo<DeepLinkCase>& row) { return row.param.name; });

// Prefixes are case-sensitive and need their trailing slash. A bare parent such as /collaboration/
// or /invitation/ fails where only a deeper prefix is listed, and so do the internal routes.
TEST(IsPlatformPath, RootAndTheFifteenPrefixesOnly) {
    for (const char* path :
         {"/", "/agenda/", "/agenda/notes/", "/bureau/app/", "/cloud/", "/collaboration/cloud/x",
          "/partage/cloud/", "/prompt/", "/sceaux/", "/v/abc", "/login/", "/logout/",
          "/session-locked/", "/invitation/accept/t", "/inscription/", "/static/a.css",
          "/media/img.png"}) {
        EXPECT_TRUE(is_platform_path(path)) << path;
    }
    for (const char* path :
         {"", "/agenda", "/Agenda/", "/admin/", "//agenda/", "/collaboration/", "/invitation/",
          "agenda/", "/__orva_desktop_server_settings__", "/__orva_update__/install"}) {
        EXPECT_FALSE(is_platform_path(path)) << path;
    }
    for (const MenuPage& page : MENU_PAGES) {
        EXPECT_TRUE(is_platform_path(page.path)) << page.id;
    }
}

// Only the exact embedded scheme matches; a longer scheme that begins with the same letters is
// refused.
TEST(IsLocalContentUrl, OnlyTheEmbeddedScheme) {
    EXPECT_TRUE(is_local_content_url(LAUNCHER_URL));
    EXPECT_TRUE(is_local_content_url("orva-local://launcher/assets/app-icon.png"));
    EXPECT_FALSE(is_local_content_url("https://launcher/index.html"));
    EXPECT_FALSE(is_local_content_url("https://agenda.example.org/agenda/"));
    EXPECT_FALSE(is_local_content_url("about:blank"));
    EXPECT_FALSE(is_local_content_url("orva-localx://launcher/"));
    EXPECT_FALSE(is_local_content_url("not a url"));
}

// Lookup by id is exact and case-sensitive, and each page carries a path and an accelerator; the
// catalogue has eight pages with home first.
TEST(Catalogue, LookUpIsExactAndCaseSensitive) {
    ASSERT_TRUE(find_menu_page("notes"));
    EXPECT_EQ(find_menu_page("notes")->path, "/agenda/notes/");
    EXPECT_EQ(find_menu_page("notes")->accelerator, "CmdOrCtrl+Shift+N");
    EXPECT_FALSE(find_menu_page("Notes"));
    EXPECT_FALSE(find_menu_page("page:notes"));
    EXPECT_FALSE(find_menu_page(""));
    EXPECT_EQ(MENU_PAGES.size(), 8u);
    EXPECT_EQ(MENU_PAGES.front().id, "home");
    EXPECT_EQ(MENU_PAGES.back().label, "Mes fichiers (ORVA Cloud)");
}

// The third string mixes a tab and a newline with multi-byte UTF-8 sequences and must still count
// as blank. The no-argument form must agree with passing OPEN_SERVER.
TEST(Catalogue, PublicServerNeedsMoreThanWhiteSpace) {
    EXPECT_FALSE(has_public_server(""));
    EXPECT_FALSE(has_public_server("   "));
    EXPECT_FALSE(has_public_server("\t\xC2\xA0\xE3\x80\x80\n"));
    EXPECT_TRUE(has_public_server(" https://open.example.org "));
    EXPECT_EQ(has_public_server(), has_public_server(OPEN_SERVER));
}

}  // namespace
}  // namespace orva::core
