/*
 * Tests two URL decisions. decide_platform_navigation takes a URL, the platform origin and a
 * main-frame flag, and yields a verdict (allow or refuse) plus an action for the shell: none, open
 * externally, show server settings or install update. desktop_url returns the serialised URL to
 * hand to the desktop, or nothing. Each is a parameterised table whose rows carry their own test
 * names. The rows show that the decision works on the parsed URL: host case, a written default
 * port, dot segments and percent-encoded dot segments are all resolved before the path is
 * compared.
 */
#include "core/navigation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orva::core {
namespace {

url::Origin origin_of(std::string_view url) {
    // Dereferences parse_url's result without a check, so only URLs that parse may be passed;
    // every literal given here does.
    return url::parse_url(url)->origin();
}

struct NavigationCase {
    std::string name;
    std::string url;
    NavigationVerdict verdict;
    NavigationAction action;
};

class PlatformNavigationTest : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(PlatformNavigationTest, DecidesOnTheParsedUrl) {
    // origin() drops the path, so which paths count as platform comes from
    // decide_platform_navigation itself: /bureau/x and / are allowed on this host while /admin/ is
    // not.
    const auto origin = origin_of("https://a.example.org/agenda/");
    const auto& param = GetParam();
    // The third argument marks a main-frame navigation; only then is the row's action expected as
    // written.
    EXPECT_EQ(core::decide_platform_navigation(param.url, origin, true),
              (core::NavigationDecision{param.verdict, param.action}));
    // A sub-frame gets the same verdict but never reaches the shell or the desktop.
    EXPECT_EQ(core::decide_platform_navigation(param.url, origin, false),
              (core::NavigationDecision{param.verdict, NavigationAction::None}));
}

// Short aliases keep each table row on as few lines as possible.
constexpr auto ALLOW = NavigationVerdict::Allow;
constexpr auto REFUSE = NavigationVerdict::Refuse;

// The rows fix several rules. "/agendas" is refused, so a platform prefix matches only with its
// trailing slash. The settings route is matched exactly: a trailing slash makes it an ordinary
// refused path, a query and fragment are ignored, and on another host it is just an external link.
// about:blank alone is allowed, while about:blank with a query, about:srcdoc, data: and an
// unparsable URL are refused with no action. Row names become test names, so each must be a unique
// identifier.
INSTANTIATE_TEST_SUITE_P(
    Urls, PlatformNavigationTest,
    ::testing::Values(
        NavigationCase{"PlatformPath", "https://a.example.org/bureau/x", ALLOW,
                       NavigationAction::None},
        NavigationCase{"Root", "https://a.example.org/", ALLOW, NavigationAction::None},
        NavigationCase{"DefaultPortWritten", "https://A.EXAMPLE.org:443/agenda/", ALLOW,
                       NavigationAction::None},
        NavigationCase{"PrefixNeedsItsSlash", "https://a.example.org/agendas", REFUSE,
                       NavigationAction::OpenExternally},
        NavigationCase{"NonPlatformPath", "https://a.example.org/admin/", REFUSE,
                       NavigationAction::OpenExternally},
        NavigationCase{"DotSegmentsResolved", "https://a.example.org/agenda/../admin/", REFUSE,
                       NavigationAction::OpenExternally},
        NavigationCase{"EncodedDotSegmentsResolved", "https://a.example.org/agenda/%2e%2e/admin/",
                       REFUSE, NavigationAction::OpenExternally},
        NavigationCase{"SettingsRoute", "https://a.example.org/__orva_desktop_server_settings__",
                       REFUSE, NavigationAction::ShowServerSettings},
        NavigationCase{"SettingsRouteWithQuery",
                       "https://a.example.org/__orva_desktop_server_settings__?from=menu#x", REFUSE,
                       NavigationAction::ShowServerSettings},
        NavigationCase{"SettingsRouteReachedByDotSegments",
                       "https://a.example.org/agenda/../__orva_desktop_server_settings__", REFUSE,
                       NavigationAction::ShowServerSettings},
        NavigationCase{"SettingsRouteWithTrailingSlash",
                       "https://a.example.org/__orva_desktop_server_settings__/", REFUSE,
                       NavigationAction::OpenExternally},
        NavigationCase{"InstallRoute", "https://a.example.org/__orva_update__/install?v=2", REFUSE,
                       NavigationAction::InstallUpdate},
        NavigationCase{"SettingsRouteOnAnotherServer",
                       "https://b.example.org/__orva_desktop_server_settings__", REFUSE,
                       NavigationAction::OpenExternally},
        NavigationCase{"OtherHost", "https://b.example.org/agenda/", REFUSE,
                       NavigationAction::OpenExternally},
        NavigationCase{"PlainHttpSameHost", "http://a.example.org/agenda/", REFUSE,
                       NavigationAction::OpenExternally},
        NavigationCase{"AboutBlank", "about:blank", ALLOW, NavigationAction::None},
        NavigationCase{"AboutBlankWithQuery", "about:blank?x", REFUSE, NavigationAction::None},
        NavigationCase{"AboutSrcdoc", "about:srcdoc", REFUSE, NavigationAction::None},
        NavigationCase{"Data", "data:text/html,<b>x</b>", REFUSE, NavigationAction::None},
        NavigationCase{"Ftp", "ftp://files.example.org/x", REFUSE,
                       NavigationAction::OpenExternally},
        NavigationCase{"File", "file:///etc/passwd", REFUSE, NavigationAction::OpenExternally},
        NavigationCase{"Mailto", "mailto:greffe@example.org", REFUSE,
                       NavigationAction::OpenExternally},
        NavigationCase{"Unparsable", "https://exa mple.org/", REFUSE, NavigationAction::None}),
    [](const auto& row) { return row.param.name; });

struct DesktopUrlCase {
    std::string name;
    std::string url;
    std::optional<std::string> handed;
};

class DesktopUrlTest : public ::testing::TestWithParam<DesktopUrlCase> {};

TEST_P(DesktopUrlTest, FollowsTheAllowList) {
    EXPECT_EQ(core::desktop_url(GetParam().url), GetParam().handed);
}

// In these rows only https, http, tel and mailto pass. System-settings links, including
// MICROPHONE_PRIVACY_URL, as well as ftp, file, javascript and a string that looks like a
// command-line option all give nullopt.
INSTANTIATE_TEST_SUITE_P(
    Urls, DesktopUrlTest,
    ::testing::Values(
        DesktopUrlCase{"Https", "https://b.example.org/x?y#z", "https://b.example.org/x?y#z"},
        DesktopUrlCase{"HttpSerialised", "HTTP://B.example.org", "http://b.example.org/"},
        DesktopUrlCase{"Tel", "tel:+33123456789", "tel:+33123456789"},
        DesktopUrlCase{"Mailto", "mailto:a@example.org", "mailto:a@example.org"},
        DesktopUrlCase{"MacosMicrophonePrivacyOpensNothingHere",
                       std::string(MICROPHONE_PRIVACY_URL), std::nullopt},
        DesktopUrlCase{"OtherSystemSettingsPane",
                       "x-apple.systempreferences:com.apple.preference.security?Privacy_Camera",
                       std::nullopt},
        DesktopUrlCase{"MsSettings", "ms-settings:privacy-microphone", std::nullopt},
        DesktopUrlCase{"Ftp", "ftp://files.example.org/", std::nullopt},
        DesktopUrlCase{"File", "file:///home/x", std::nullopt},
        DesktopUrlCase{"Javascript", "javascript:alert(1)", std::nullopt},
        DesktopUrlCase{"OptionLookalikeIsNotAUrl", "--help", std::nullopt},
        DesktopUrlCase{"Unparsable", "https://exa mple.org/", std::nullopt}),
    [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace orva::core
