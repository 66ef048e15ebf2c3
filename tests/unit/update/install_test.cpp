// Replacing a throw-away bundle: atomic swap, rename fallback and restoration, privileged
// replacement through an injected elevation command, rescue of a stranded previous version.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

#include "support/update_fixtures.h"
#include "update/install.h"
#include "update/messages.h"

namespace orva::update {
namespace {

using namespace orva::test::update;

int real_rename(const fs::path& from, const fs::path& to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

class Install : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = scratch_.path();
        fs::create_directories(root_ / "tmp");
        fs::create_directories(root_ / "home");
        bundle_ = root_ / "apps" / "orva-agenda";
        write_file(bundle_ / "bin" / "orva-agenda", "old\n");
        write_file(bundle_ / "share" / "version.txt", "old\n");
        fs::path archive = root_ / "new.tar.gz";
        make_bundle_archive(root_ / "staging", archive, "new", "orva-agenda-2.0.0");
        archive_ = read_file(archive);
        hooks_.temp_dir = root_ / "tmp";
        hooks_.home_dir = root_ / "home";
        hooks_.elevation = {};  // run the privileged script with our own rights
    }

    std::string version_at(const fs::path& bundle) const {
        return read_file(bundle / "share" / "version.txt");
    }
    bool temp_is_empty() const { return fs::is_empty(root_ / "tmp"); }

    TempDir scratch_;
    fs::path root_;
    fs::path bundle_;
    std::string archive_;
    InstallHooks hooks_;
};

TEST_F(Install, SwapsAtomicallyAndRemovesThePreviousBundle) {
    auto result = install_archive(archive_, bundle_, hooks_);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(version_at(bundle_), "new\n");
    EXPECT_TRUE(temp_is_empty());
    EXPECT_EQ(snapshot(root_ / "apps").size(), 5u);  // the bundle, bin, share and their files
}

TEST_F(Install, KeepsASymbolicallyLinkedAncestor) {
    fs::create_directory_symlink("apps", root_ / "linked");
    auto result = install_archive(archive_, root_ / "linked" / "orva-agenda", hooks_);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(fs::is_symlink(root_ / "linked"));
    EXPECT_EQ(version_at(root_ / "linked" / "orva-agenda"), "new\n");
    EXPECT_TRUE(temp_is_empty());
}

TEST_F(Install, WorksBesideTheBundleWhenTheTempDirectoryIsElsewhere) {
    struct stat shm {};
    struct stat apps {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat((root_ / "apps").c_str(), &apps) != 0 ||
        shm.st_dev == apps.st_dev) {
        GTEST_SKIP() << "no /dev/shm on another device than the temporary directory";
    }
    hooks_.temp_dir = "/dev/shm";
    fs::path used;
    hooks_.exchange = [&](const fs::path& from, const fs::path& to) {
        used = from.parent_path();
        return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0
                   ? 0
                   : errno;
    };
    auto result = install_archive(archive_, bundle_, hooks_);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(used, root_ / "apps");
    EXPECT_EQ(version_at(bundle_), "new\n");
}

TEST_F(Install, FallsBackToRenamesWhenTheSwapIsUnsupported) {
    hooks_.exchange = [](const fs::path&, const fs::path&) { return EINVAL; };
    auto result = install_archive(archive_, bundle_, hooks_);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(version_at(bundle_), "new\n");
    EXPECT_TRUE(temp_is_empty());
}

TEST_F(Install, RestoresTheBundleWhenTheSecondRenameFails) {
    hooks_.exchange = [](const fs::path&, const fs::path&) { return EINVAL; };
    int calls = 0;
    hooks_.rename = [&](const fs::path& from, const fs::path& to) {
        return ++calls == 2 ? EIO : real_rename(from, to);
    };
    auto result = install_archive(archive_, bundle_, hooks_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              "failed to move the new app to `" + bundle_.string() + "`: Input/output error");
    EXPECT_EQ(version_at(bundle_), "old\n");
    EXPECT_TRUE(temp_is_empty());
}

TEST_F(Install, PermissionDeniedRunsTheReplaceScriptThroughTheElevationCommand) {
    // A path that needs its quotes: the script receives it unchanged.
    fs::path odd = root_ / "it's an \"app\" dir" / "orva-agenda";
    fs::create_directories(odd.parent_path());
    fs::rename(bundle_, odd);
    hooks_.exchange = [](const fs::path&, const fs::path&) { return EACCES; };
    hooks_.rename = [](const fs::path&, const fs::path&) { return EACCES; };
    fs::path log = root_ / "elevation.log";
    hooks_.elevation = {"sh", "-c", "echo \"$@\" >" + quote(log.string()) + "; exec \"$@\"", "x"};
    auto result = install_archive(archive_, odd, hooks_);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(version_at(odd), "new\n");
    EXPECT_TRUE(temp_is_empty());
    EXPECT_EQ(read_file(log).rfind("/bin/sh -c /bin/sh -c '#!/bin/sh", 0), 0u) << read_file(log);
}

TEST_F(Install, ACancelledElevationLeavesTheOldBundle) {
    hooks_.exchange = [](const fs::path&, const fs::path&) { return EPERM; };
    hooks_.elevation = {"false"};  // pkexec exits non-zero when the prompt is dismissed
    auto result = install_archive(archive_, bundle_, hooks_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), MSG_MOVE_FAILED);
    EXPECT_EQ(version_at(bundle_), "old\n");
    EXPECT_TRUE(temp_is_empty());
}

TEST_F(Install, PermissionDeniedDuringTheRenameFallbackAlsoElevates) {
    hooks_.exchange = [](const fs::path&, const fs::path&) { return EXDEV; };
    hooks_.rename = [](const fs::path&, const fs::path&) { return EACCES; };
    auto result = install_archive(archive_, bundle_, hooks_);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(version_at(bundle_), "new\n");
}

struct RescueCase {
    std::string name;
    bool parent_taken;
    bool home_taken;
    std::string expected_location;  // relative to the scratch root; empty: the backup path
};

class Rescue : public Install, public ::testing::WithParamInterface<RescueCase> {};

TEST_P(Rescue, MovesTheStrandedBundleToAFreeName) {
    const auto& c = GetParam();
    if (c.parent_taken) {
        fs::create_directories(root_ / "apps" / "orva-agenda (previous version)");
    }
    if (c.home_taken) {
        write_file(root_ / "home" / "orva-agenda (previous version)", "");
    }
    hooks_.exchange = [](const fs::path&, const fs::path&) { return EINVAL; };
    int calls = 0;
    hooks_.rename = [&](const fs::path& from, const fs::path& to) {
        ++calls;
        return calls == 2 || calls == 3 ? EIO : real_rename(from, to);
    };
    auto result = install_archive(archive_, bundle_, hooks_);
    ASSERT_FALSE(result);
    EXPECT_FALSE(fs::exists(bundle_));
    fs::path location;
    if (c.expected_location.empty()) {
        ASSERT_EQ(std::distance(fs::directory_iterator(root_ / "tmp"), fs::directory_iterator()),
                  1);
        location = fs::directory_iterator(root_ / "tmp")->path() / "current_app";
    } else {
        location = root_ / c.expected_location;
        EXPECT_TRUE(temp_is_empty());
    }
    EXPECT_EQ(result.error(), restore_failed(location.string()));
    EXPECT_EQ(version_at(location), "old\n");
}

INSTANTIATE_TEST_SUITE_P(Table, Rescue,
                         ::testing::Values(RescueCase{"beside_the_bundle", false, false,
                                                      "apps/orva-agenda (previous version)"},
                                           RescueCase{"in_the_home_directory", true, false,
                                                      "home/orva-agenda (previous version)"},
                                           RescueCase{"left_in_the_backup_directory", true, true,
                                                      ""}),
                         [](const auto& row) { return row.param.name; });

TEST_F(Install, AHostileArchiveLeavesTheBundleAndNoTemporaryFiles) {
    fs::path hostile = root_ / "hostile.tar.gz";
    ASSERT_EQ(run({"python3", fixture_script().string(), "dotdot", hostile.string()}), 0);
    auto result = install_archive(read_file(hostile), bundle_, hooks_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().rfind("failed to unpack `top/../../evil.txt` into `", 0), 0u);
    EXPECT_EQ(version_at(bundle_), "old\n");
    EXPECT_TRUE(temp_is_empty());
    EXPECT_FALSE(fs::exists(root_ / "evil.txt"));
}

TEST_F(Install, AMissingBundleIsASystemError) {
    auto result = install_archive(archive_, root_ / "nowhere", hooks_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "failed to read the metadata of `" + (root_ / "nowhere").string() +
                                  "`: No such file or directory");
}

TEST(WorkingDirectory, PrefersTheTempDirectoryOnTheBundlesDevice) {
    WorkingLocation temp{"/tmp", 1};
    WorkingLocation parent{"/opt", 2};
    EXPECT_EQ(choose_working_directory(1, temp, parent).value(), "/tmp");
    EXPECT_EQ(choose_working_directory(2, temp, parent).value(), "/opt");
    EXPECT_EQ(choose_working_directory(2, std::nullopt, parent).value(), "/opt");
    auto neither = choose_working_directory(3, temp, parent);
    ASSERT_FALSE(neither);
    EXPECT_EQ(neither.error(), MSG_NOT_SAME_MOUNT);
}

TEST(PreviousVersionName, KeepsTheExtension) {
    EXPECT_EQ(previous_version_name("/opt/orva-agenda"), "orva-agenda (previous version)");
    EXPECT_EQ(previous_version_name("/opt/ORVA Agenda.app"), "ORVA Agenda (previous version).app");
}

// The replace script on its own: its restoring branch when the new bundle cannot be moved.
TEST(ReplaceScript, PutsTheInstalledBundleBackWhenTheNewOneCannotBeMoved) {
    TempDir scratch;
    // The installed bundle lies inside the new one, and a directory cannot be moved into
    // itself: the second move fails after the first succeeded.
    fs::path fresh = scratch.path() / "new";
    fs::path installed = fresh / "app";
    write_file(installed / "marker", "old");
    fs::path script =
        fs::path(ORVA_TEST_SUPPORT) / ".." / ".." / "packaging" / "orva-agenda-replace.sh";
    int status = run({"/bin/sh", script.string(), fresh.string(), installed.string(),
                      (scratch.path() / "backup").string()});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(read_file(installed / "marker"), "old");
    EXPECT_FALSE(fs::exists(scratch.path() / "backup"));
}

TEST(ReplaceScript, StopsWhenTheInstalledBundleCannotBeMovedAside) {
    TempDir scratch;
    fs::path fresh = scratch.path() / "new";
    write_file(fresh / "marker", "new");
    fs::path script =
        fs::path(ORVA_TEST_SUPPORT) / ".." / ".." / "packaging" / "orva-agenda-replace.sh";
    int status = run({"/bin/sh", script.string(), fresh.string(),
                      (scratch.path() / "missing").string(), (scratch.path() / "backup").string()});
    EXPECT_NE(status, 0);
    EXPECT_EQ(read_file(fresh / "marker"), "new");
}

}  // namespace
}  // namespace orva::update
