// Requests of platform pages for a new window.
#include "core/new_window.h"

#include <gtest/gtest.h>

#include <string>

namespace orva::core {
namespace {

struct NewWindowCase {
    std::string name;
    std::string url;
    NewWindowAction action;
};

class NewWindowTest : public ::testing::TestWithParam<NewWindowCase> {};

TEST_P(NewWindowTest, PlatformPagesOfTheOpenerServerOnly) {
    // A URL opens as a popup only when its scheme, host and port all match this origin and its
    // path is a platform path, as the OtherScheme, OtherHost and OtherPort rows show.
    const auto origin = url::parse_url("https://a.example.org/agenda/")->origin();
    EXPECT_EQ(decide_new_window(GetParam().url, origin), GetParam().action);
}

constexpr auto POPUP = NewWindowAction::OpenPopup;
constexpr auto DESKTOP = NewWindowAction::OpenExternally;

// Every row that is not a popup expects OpenExternally, even about:blank, the reserved settings
// route and an unparsable URL. This differs from a navigation, where some of these get no action
// at all.
INSTANTIATE_TEST_SUITE_P(
    Urls, NewWindowTest,
    ::testing::Values(
        NewWindowCase{"PlatformPath", "https://a.example.org/agenda/x", POPUP},
        NewWindowCase{"Root", "https://a.example.org/", POPUP},
        NewWindowCase{"WithQuery", "https://a.example.org/cloud/f?id=3#top", POPUP},
        NewWindowCase{"NonPlatformPath", "https://a.example.org/admin/", DESKTOP},
        NewWindowCase{"PrefixNeedsItsSlash", "https://a.example.org/agendas", DESKTOP},
        NewWindowCase{"DotSegmentsLeaveThePlatform", "https://a.example.org/agenda/../admin/",
                      DESKTOP},
        NewWindowCase{"ReservedRoute", "https://a.example.org/__orva_desktop_server_settings__",
                      DESKTOP},
        NewWindowCase{"OtherHost", "https://b.example.org/agenda/x", DESKTOP},
        NewWindowCase{"OtherPort", "https://a.example.org:8443/agenda/x", DESKTOP},
        NewWindowCase{"OtherScheme", "http://a.example.org/agenda/x", DESKTOP},
        NewWindowCase{"AboutBlank", "about:blank", DESKTOP},
        NewWindowCase{"Unparsable", "https://a b/", DESKTOP}),
    [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace orva::core
