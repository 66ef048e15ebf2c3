// Which request of the local scheme gets which embedded file.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/load_failure.h"
#include "gtk/local_assets.h"

namespace orva::gtk {
namespace {

struct RequestCase {
    std::string name;
    std::string url;
    std::string served;  // path of the asset served, "" for a 404
};

class LocalRequestTest : public testing::TestWithParam<RequestCase> {};

TEST_P(LocalRequestTest, ServesOnlyEmbeddedAssetsWrittenCanonically) {
    const EmbeddedAsset* asset = resolve_local_request(GetParam().url);
    if (GetParam().served.empty()) {
        EXPECT_EQ(asset, nullptr) << "served " << asset->path;
    } else {
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(asset->path, GetParam().served);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalRequestTest,
    testing::Values(
        RequestCase{"Page", "orva-local://launcher/index.html", "/index.html"},
        RequestCase{"Script", "orva-local://launcher/main.js", "/main.js"},
        RequestCase{"Style", "orva-local://launcher/styles.css", "/styles.css"},
        RequestCase{"Image", "orva-local://launcher/assets/app-icon.png", "/assets/app-icon.png"},
        RequestCase{"QueryIgnored", "orva-local://launcher/index.html?view=servers", "/index.html"},
        RequestCase{"FragmentIgnored", "orva-local://launcher/index.html#drawer", "/index.html"},
        RequestCase{"InjectedScriptNotServed", "orva-local://launcher/platform-toolbar.js", ""},
        RequestCase{"Unknown", "orva-local://launcher/secret.txt", ""},
        RequestCase{"Root", "orva-local://launcher/", ""},
        RequestCase{"Folder", "orva-local://launcher/assets/", ""},
        RequestCase{"DotSegment", "orva-local://launcher/assets/../index.html", ""},
        RequestCase{"SingleDot", "orva-local://launcher/./index.html", ""},
        RequestCase{"EncodedDots", "orva-local://launcher/assets/%2e%2e/index.html", ""},
        RequestCase{"EncodedDotsUpper", "orva-local://launcher/assets/%2E%2E/index.html", ""},
        RequestCase{"MixedEncodedDot", "orva-local://launcher/assets/.%2e/main.js", ""},
        RequestCase{"EncodedSlash", "orva-local://launcher/assets%2fapp-icon.png", ""},
        RequestCase{"EncodedLetter", "orva-local://launcher/%69ndex.html", ""},
        RequestCase{"Nul", "orva-local://launcher/index.html%00", ""},
        RequestCase{"NulBeforeExtension", "orva-local://launcher/index%00.html", ""},
        RequestCase{"Backslash", "orva-local://launcher/assets\\app-icon.png", ""},
        RequestCase{"DoubleSlash", "orva-local://launcher//index.html", ""},
        RequestCase{"OtherHost", "orva-local://evil/index.html", ""},
        RequestCase{"HostCase", "orva-local://LAUNCHER/index.html", ""},
        RequestCase{"NoHost", "orva-local:/index.html", ""},
        RequestCase{"UserInfo", "orva-local://user@launcher/index.html", ""},
        RequestCase{"Port", "orva-local://launcher:8080/index.html", ""},
        RequestCase{"OtherScheme", "https://launcher/index.html", ""},
        RequestCase{"CaseOfPath", "orva-local://launcher/INDEX.html", ""},
        RequestCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<RequestCase>& row) { return row.param.name; });

TEST(EmbeddedAssetsTest, LauncherFilesAreCompiledInWithTheirTypes) {
    const EmbeddedAsset* page = find_embedded_asset("/index.html");
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->data.find("<html"), std::string_view::npos);
    EXPECT_EQ(content_type(*page), "text/html; charset=utf-8");
    const EmbeddedAsset* script = find_embedded_asset("/main.js");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(content_type(*script), "text/javascript; charset=utf-8");
    const EmbeddedAsset* image = find_embedded_asset("/assets/app-icon.png");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(content_type(*image), "image/png");
    // Binary content survives byte for byte: the PNG signature holds a byte above 0x7F, a
    // carriage return, a line feed and a control byte.
    EXPECT_EQ(image->data.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
}

TEST(EmbeddedAssetsTest, ConnectionLinkScriptIsCompiledInButHidden) {
    const EmbeddedAsset* toolbar = find_embedded_asset(TOOLBAR_SCRIPT_PATH);
    if (toolbar == nullptr)
        GTEST_SKIP() << "ui/platform-toolbar.js is not there yet";
    EXPECT_FALSE(toolbar->served);
    EXPECT_NE(toolbar->data.find("orva-desktop-server"), std::string_view::npos);
}

TEST(EmbeddedAssetsTest, LoadFailurePageIsCompiledInHiddenAndHoldsOneDataMarker) {
    const EmbeddedAsset* page = find_embedded_asset(LOAD_FAILURE_PAGE_PATH);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->served);
    EXPECT_EQ(resolve_local_request("orva-local://launcher/load-failure.html"), nullptr);
    const auto marker = page->data.find(core::PAGE_DATA_MARKER);
    ASSERT_NE(marker, std::string_view::npos);
    EXPECT_EQ(page->data.find(core::PAGE_DATA_MARKER, marker + 1), std::string_view::npos);
    // Its own link to the server settings keeps the connection-link script from adding one.
    EXPECT_NE(page->data.find("id=\"orva-desktop-server\""), std::string_view::npos);
    EXPECT_NE(page->data.find(">Réessayer<"), std::string_view::npos);
}

TEST(EmbeddedAssetsTest, UpdateBannerScriptIsCompiledInHiddenAndIsAFunctionOfThePayload) {
    const EmbeddedAsset* script = find_embedded_asset(UPDATE_BANNER_SCRIPT_PATH);
    ASSERT_NE(script, nullptr);
    EXPECT_FALSE(script->served);
    EXPECT_EQ(resolve_local_request("orva-local://launcher/update-banner.js"), nullptr);
    // The shell appends the call with the payload: the asset is the bare function expression.
    std::string_view text = script->data;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    EXPECT_NE(text.find("\n(function (d) {"), std::string_view::npos);
    EXPECT_TRUE(text.ends_with("})")) << text.substr(text.size() - 10);
    EXPECT_NE(text.find("'orva-update-banner'"), std::string_view::npos);
}

TEST(EmbeddedAssetsTest, PolicyIsTheLauncherPolicy) {
    EXPECT_EQ(LOCAL_CONTENT_SECURITY_POLICY,
              "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
              "script-src 'self' 'unsafe-inline'");
}

}  // namespace
}  // namespace orva::gtk
