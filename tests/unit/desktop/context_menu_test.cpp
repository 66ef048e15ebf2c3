/*
 * Table-driven checks that decide_context_item keeps or removes each context-menu item, given the
 * URL under the pointer, the origin of the window and whether the build is a release. Each row
 * names the item and only what differs from the defaults. A single parameterised test builds the
 * window's origin from the launcher flag, asks for the verdict and compares it with the row's
 * expectation.
 */
#include "desktop/context_menu.h"

#include <gtest/gtest.h>

#include <string>

namespace orva::desktop {
namespace {

// Short aliases keep the rows below on one or two lines each.
constexpr auto KEEP = ContextVerdict::Keep;
constexpr auto REMOVE = ContextVerdict::Remove;

// One row of the table. By default a row has an empty target, comes from a platform window in a
// release build and expects Keep.
struct ContextCase {
    std::string name;
    ContextItem item;
    // An empty target stands for an item with no URL under it. The download row without a target
    // expects Remove.
    std::string target = {};
    bool launcher = false;  // the launcher's window (opaque origin)
    // Setting this to false models a development build, the only case where Inspect is kept.
    bool release = true;
    ContextVerdict expected = KEEP;
};

class ContextMenuTest : public ::testing::TestWithParam<ContextCase> {};

TEST_P(ContextMenuTest, FollowsThePagesOwnDecisions) {
    const auto& param = GetParam();
    // Launcher rows get a default-constructed Origin, the opaque origin of the launcher window.
    // Other rows get the origin of the agenda page. The parse result is dereferenced without a
    // check, so the literal must stay a valid URL.
    const auto platform = param.launcher
                              ? url::Origin{}
                              : url::parse_url("https://agenda.example.org/agenda/")->origin();
    // The row's target is passed as text, so data: URLs and the settings route are judged here
    // exactly as written in the row.
    EXPECT_EQ(decide_context_item(param.item, param.target, platform, param.release),
              param.expected);
}

// The rows keep a download only when it is on the platform's origin and under the agenda path. The
// admin path, another origin, a data URL, the settings route, a missing target and the launcher
// window all expect Remove. Opening in a new window is removed even for a platform link, while
// OpenLink to another site is kept. The name lambda turns each row's name into its test name, so
// names must be unique and use only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Items, ContextMenuTest,
    ::testing::Values(
        ContextCase{.name = "OpenLinkGoesThroughNavigation",
                    .item = ContextItem::OpenLink,
                    .target = "https://elsewhere.example/"},
        ContextCase{.name = "LinkInNewWindowRemoved",
                    .item = ContextItem::OpenInNewWindow,
                    .target = "https://agenda.example.org/agenda/notes/",
                    .expected = REMOVE},
        ContextCase{.name = "DownloadOfPlatformPathKept",
                    .item = ContextItem::Download,
                    .target = "https://agenda.example.org/agenda/fichier.pdf"},
        ContextCase{.name = "DownloadOutsidePlatformPathsRemoved",
                    .item = ContextItem::Download,
                    .target = "https://agenda.example.org/admin/export.csv",
                    .expected = REMOVE},
        ContextCase{.name = "DownloadFromAnotherOriginRemoved",
                    .item = ContextItem::Download,
                    .target = "https://elsewhere.example/agenda/image.png",
                    .expected = REMOVE},
        ContextCase{.name = "DownloadOfDataUrlRemoved",
                    .item = ContextItem::Download,
                    .target = "data:text/plain,x",
                    .expected = REMOVE},
        ContextCase{.name = "DownloadOfSettingsRouteRemoved",
                    .item = ContextItem::Download,
                    .target = "https://agenda.example.org/__orva_desktop_server_settings__",
                    .expected = REMOVE},
        ContextCase{.name = "DownloadWithoutTargetRemoved",
                    .item = ContextItem::Download,
                    .expected = REMOVE},
        ContextCase{.name = "DownloadInLauncherRemoved",
                    .item = ContextItem::Download,
                    .target = "orva://app/index.html",
                    .launcher = true,
                    .expected = REMOVE},
        ContextCase{.name = "CopyLinkKept",
                    .item = ContextItem::Copy,
                    .target = "https://elsewhere.example/"},
        ContextCase{.name = "ReloadKept", .item = ContextItem::Navigation},
        ContextCase{
            .name = "EditingKeptInLauncher", .item = ContextItem::Editing, .launcher = true},
        ContextCase{.name = "SpellingKept", .item = ContextItem::Spelling},
        ContextCase{.name = "MediaKept", .item = ContextItem::Media},
        ContextCase{.name = "SeparatorKept", .item = ContextItem::Separator},
        ContextCase{
            .name = "InspectRemovedInRelease", .item = ContextItem::Inspect, .expected = REMOVE},
        ContextCase{
            .name = "InspectKeptInDevelopment", .item = ContextItem::Inspect, .release = false},
        ContextCase{.name = "UnknownRemoved", .item = ContextItem::Unknown, .expected = REMOVE}),
    [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace orva::desktop
