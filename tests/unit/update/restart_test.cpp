// Finding the bundle of the running executable and restarting into the new bundle.
#include <gtest/gtest.h>

#include "update/messages.h"
#include "update/restart.h"

namespace orva::update {
namespace {

struct BundleCase {
    std::string name;
    std::string executable;
    // The bundle is the parent of bin.
    std::string bundle;  // empty: refused
};

class BundleFromExecutable : public ::testing::TestWithParam<BundleCase> {};

TEST_P(BundleFromExecutable, IsTheParentOfBin) {
    const auto& c = GetParam();
    auto bundle = bundle_from_executable(c.executable);
    if (c.bundle.empty()) {
        ASSERT_FALSE(bundle);
        EXPECT_EQ(bundle.error(), MSG_NO_BUNDLE);
    } else {
        ASSERT_TRUE(bundle) << bundle.error();
        EXPECT_EQ(*bundle, c.bundle);
    }
}

// A bundle path may contain spaces. Relative paths, an executable outside bin, and the system
// prefixes /usr, /usr/local and / are all refused with MSG_NO_BUNDLE.
INSTANTIATE_TEST_SUITE_P(
    Table, BundleFromExecutable,
    ::testing::Values(BundleCase{"opt_bundle", "/opt/orva-agenda/bin/orva-agenda",
                                 "/opt/orva-agenda"},
                      BundleCase{"home_bundle", "/home/u/Apps/ORVA Agenda/bin/orva-agenda",
                                 "/home/u/Apps/ORVA Agenda"},
                      BundleCase{"not_in_bin", "/opt/orva-agenda/orva-agenda", ""},
                      BundleCase{"relative", "orva-agenda/bin/orva-agenda", ""},
                      BundleCase{"usr_prefix", "/usr/bin/orva-agenda", ""},
                      BundleCase{"usr_local_prefix", "/usr/local/bin/orva-agenda", ""},
                      BundleCase{"root", "/bin/orva-agenda", ""}),
    [](const auto& row) { return row.param.name; });

TEST(Restart, RunsTheNewBundlesExecutableWithTheSameArguments) {
    std::string path;
    std::vector<std::string> argv;
    RestartHooks hooks;
    // Records what would be executed. Returning 0 lets restart_application report success without
    // replacing this process.
    hooks.exec = [&](const std::string& p, const std::vector<std::string>& a) {
        path = p;
        argv = a;
        return 0;
    };
    EXPECT_TRUE(
        restart_application("/opt/orva-agenda", {"orva-agenda://open?path=/agenda/"}, hooks));
    EXPECT_EQ(path, "/opt/orva-agenda/bin/orva-agenda");
    // argv[0] is the new bundle's executable path, followed by the original arguments unchanged.
    EXPECT_EQ(argv, (std::vector<std::string>{"/opt/orva-agenda/bin/orva-agenda",
                                              "orva-agenda://open?path=/agenda/"}));
}

TEST(Restart, AFailedLaunchIsReportedAndTheProcessGoesOn) {
    // The real execv on a bundle without executable fails, so this process survives it.
    auto result = restart_application("/nonexistent-orva-bundle", {});
    ASSERT_FALSE(result);
    EXPECT_EQ(
        result.error(),
        "failed to restart `/nonexistent-orva-bundle/bin/orva-agenda`: No such file or directory");
}

}  // namespace
}  // namespace orva::update
