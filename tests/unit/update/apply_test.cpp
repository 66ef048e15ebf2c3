// The privileged helper's installation, in process: it verifies what it was handed with its own
// key, accepts only newer versions, works only where nobody else may change the folders, unpacks
// into a directory of its own beside the bundle and swaps it in.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/update_fixtures.h"
#include "update/apply.h"
#include "update/base64.h"
#include "update/messages.h"
#include "update/settings.h"

namespace orva::update {
namespace {

using namespace orva::test::update;

// The trusted comment make-release signs: the version, then this build's platform and processor.
std::string for_this_machine(const std::string& version) {
    // For an arch of x86_64 this yields "version:1.2.0\tplatform:linux\tarch:x86_64" for "1.2.0":
    // tab-separated key:value fields that the helper checks against the announced version and this
    // machine.
    return "version:" + version + "\tplatform:linux\tarch:" + build_identity().arch;
}

// Each test gets a fresh scratch tree with an "old" bundle at apps/orva-agenda, a key pair made at
// test time and a signed 1.2.0 archive. Tests then change settings_, data_, signature_ or version_
// before calling apply().
class Apply : public ::testing::Test {
  protected:
    void SetUp() override {
        // The key pair and the signatures below are made with the minisign tool, so without it the
        // test is skipped rather than failed.
        if (!have_tool("minisign")) {
            GTEST_SKIP() << "minisign is needed";
        }
        root_ = scratch_.path();
        apps_ = root_ / "apps";
        bundle_ = apps_ / "orva-agenda";
        // Both files hold "old\n", so reading version.txt afterwards tells whether the bundle was
        // swapped.
        write_file(bundle_ / "bin" / "orva-agenda", "old\n");
        write_file(bundle_ / "share" / "version.txt", "old\n");
        // The helper refuses a folder that others may change, as FolderModes shows, so the folder
        // gets 0755 whatever the umask gave it.
        fs::permissions(apps_, fs::perms(0755));
        key_ = KeyPair::generate(root_, "release");
        settings_.bundle = bundle_;
        // The helper takes the public key file's whole contents, base64-encoded, not a path to it.
        settings_.pubkey = base64_encode(read_file(key_.public_file));
        // Installed 1.1.0 makes the 1.2.0 archive newer; the same_version and older_version rows
        // rely on this value.
        settings_.installed_version = "1.1.0";
        settings_.arch = build_identity().arch;
        // The fixtures' bin/orva-agenda are scripts; program_check_test runs real programs.
        settings_.check_program = [](const fs::path&, std::string_view) {
            return base::Result<void, std::string>();
        };
        archive_file_ = root_ / "new.tar.gz";
        // The staging copy is kept so the installed bundle can be compared with it file by file.
        make_bundle_archive(root_ / "staging", archive_file_, "new", "orva-agenda-1.2.0");
        data_ = read_file(archive_file_);
        // Signed over the archive file with the trusted comment for 1.2.0, which matches the
        // default version_.
        signature_ = base64_encode(key_.sign(archive_file_, for_this_machine("1.2.0")));
    }

    // Reads the members at call time, so a change made by a test or a table row before this call
    // is what the helper sees.
    base::Result<void, std::string> apply() const {
        return apply_update({data_, signature_, version_}, settings_);
    }
    std::string version_at_bundle() const { return read_file(bundle_ / "share" / "version.txt"); }
    // The entries of the bundle's folder: the helper leaves nothing of its own there.
    std::set<std::string> apps_entries() const {
        std::set<std::string> names;
        // Only the direct entries of apps_ are listed, so any work directory or moved-aside bundle
        // left beside the bundle shows up here.
        for (const auto& entry : fs::directory_iterator(apps_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    TempDir scratch_;
    fs::path root_, apps_, bundle_, archive_file_;
    KeyPair key_;
    ApplySettings settings_;
    // version_ is the announced version, kept apart from the signed comment so a row can make the
    // two disagree.
    std::string data_, signature_, version_ = "1.2.0";
};

TEST_F(Apply, InstallsTheVerifiedArchiveAndCleansUp) {
    auto result = apply();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(version_at_bundle(), "new\n");
    // The snapshot comparison shows that the whole bundle was replaced by the archive's contents,
    // not only version.txt.
    EXPECT_EQ(snapshot(bundle_), snapshot(root_ / "staging" / "orva-agenda-1.2.0"));
    EXPECT_EQ(apps_entries(), std::set<std::string>{"orva-agenda"});
    // The swapped-in bundle ends with mode 0755.
    EXPECT_EQ(fs::status(bundle_).permissions(), fs::perms(0755));
}

TEST_F(Apply, FallsBackToRenamesWithoutTheExchange) {
    // The exchange hook has the shape of a directory-relative exchange of two paths; answering
    // EINVAL makes the helper move the directories with separate renames instead.
    settings_.exchange = [](int, const char*, int, const char*) { return EINVAL; };
    auto result = apply();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(version_at_bundle(), "new\n");
    EXPECT_EQ(apps_entries(), std::set<std::string>{"orva-agenda"});
}

TEST_F(Apply, PutsTheBundleBackWhenTheNewOneCannotBeMovedIn) {
    settings_.exchange = [](int, const char*, int, const char*) { return EINVAL; };
    int calls = 0;
    // The first rename goes through the real renameat; the second fails with EIO. Later calls
    // succeed again, so the helper can still put the old bundle back.
    settings_.rename = [&](int from_dir, const char* from, int to_dir, const char* to) {
        return ++calls == 2 ? EIO : (::renameat(from_dir, from, to_dir, to) == 0 ? 0 : errno);
    };
    auto result = apply();
    ASSERT_FALSE(result);
    // "Input/output error" is the system's text for EIO, added after the path.
    EXPECT_EQ(result.error(),
              "failed to move the new app to `" + bundle_.string() + "`: Input/output error");
    EXPECT_EQ(version_at_bundle(), "old\n");
    EXPECT_EQ(apps_entries(), std::set<std::string>{"orva-agenda"});
}

TEST_F(Apply, NamesWhereThePreviousBundleWasLeftWhenItCannotBePutBack) {
    settings_.exchange = [](int, const char*, int, const char*) { return EINVAL; };
    int calls = 0;
    settings_.rename = [&](int from_dir, const char* from, int to_dir, const char* to) {
        ++calls;
        // From the second call on every rename fails, so the old bundle cannot be moved back
        // either and the bundle path stays empty.
        return calls >= 2 ? EIO : (::renameat(from_dir, from, to_dir, to) == 0 ? 0 : errno);
    };
    auto result = apply();
    ASSERT_FALSE(result);
    EXPECT_FALSE(fs::exists(bundle_));
    // restore_failed("") is the message with an empty path, that is, the prefix before the path
    // that the helper fills in.
    std::string prefix = restore_failed("");
    ASSERT_EQ(result.error().rfind(prefix, 0), 0u) << result.error();
    fs::path left = result.error().substr(prefix.size());
    // Two levels up from the left-over bundle is apps_: it lies inside a directory of the helper's
    // own beside the bundle.
    EXPECT_EQ(left.parent_path().parent_path(), apps_);
    EXPECT_EQ(read_file(left / "share" / "version.txt"), "old\n");
}

// Everything the helper refuses, each leaving the bundle and its folder as they were.
class Refusal;
// name becomes the test's suffix, change alters the fixture before apply() runs, and error is the
// exact message expected.
struct RefusalCase {
    std::string name;
    std::function<void(Refusal&)> change;
    std::string error;
};

class Refusal : public Apply, public ::testing::WithParamInterface<RefusalCase> {
  public:
    // Re-signs the same archive file with another trusted comment, so only the signed fields
    // differ.
    void resign(const std::string& comment) {
        signature_ = base64_encode(key_.sign(archive_file_, comment));
    }
    // Rebuilds the archive from the given members of `from`, then re-signs it for 1.2.0 so that
    // only its layout can cause the refusal.
    void repack(const fs::path& from, const std::vector<std::string>& members) {
        pack(from, members, archive_file_);
        data_ = read_file(archive_file_);
        resign(for_this_machine("1.2.0"));
    }
    // A second key pair, made beside the release key, that the release signature does not match.
    KeyPair other_key() { return KeyPair::generate(root_, "other"); }

    // The rows change these.
    using Apply::data_;
    using Apply::root_;
    using Apply::settings_;
    using Apply::signature_;
    using Apply::version_;
};

// Every row must fail with exactly its message, keep the old bundle and leave nothing beside it in
// apps_.
TEST_P(Refusal, LeavesTheBundle) {
    const auto& c = GetParam();
    c.change(*this);
    auto result = apply();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(version_at_bundle(), "old\n");
    EXPECT_EQ(apps_entries(), std::set<std::string>{"orva-agenda"});
}

INSTANTIATE_TEST_SUITE_P(
    Table, Refusal,
    ::testing::Values(
        RefusalCase{"no_public_key", [](Refusal& r) { r.settings_.pubkey.clear(); },
                    std::string(MSG_NO_PUBLIC_KEY)},
        RefusalCase{"signed_with_another_key",
                    [](Refusal& r) {
                        // The signature still comes from the release key, so only the configured
                        // key differs.
                        r.settings_.pubkey = base64_encode(read_file(r.other_key().public_file));
                    },
                    std::string(MSG_DIFFERENT_KEY)},
        RefusalCase{"archive_changed", [](Refusal& r) { r.data_ += "x"; },
                    std::string(MSG_VERIFICATION_FAILED)},
        RefusalCase{"signed_without_version", [](Refusal& r) { r.resign("timestamp:1"); },
                    std::string(MSG_SIGNED_VERSION_REQUIRED)},
        RefusalCase{"signed_without_platform", [](Refusal& r) { r.resign("version:1.2.0"); },
                    std::string(MSG_SIGNED_PLATFORM_REQUIRED)},
        RefusalCase{"signed_for_another_processor",
                    [](Refusal& r) { r.resign("version:1.2.0\tplatform:linux\tarch:sparc64"); },
                    signed_for_other_platform("linux", "sparc64", "linux", build_identity().arch)},
        RefusalCase{"announced_another_version", [](Refusal& r) { r.version_ = "1.3.0"; },
                    signed_version_mismatch("1.2.0", "1.3.0")},
        RefusalCase{"same_version",
                    [](Refusal& r) {
                        // The signature and the announcement agree on 1.1.0, so only the
                        // comparison with the installed 1.1.0 can refuse it.
                        r.resign(for_this_machine("1.1.0"));
                        r.version_ = "1.1.0";
                    },
                    not_newer("1.1.0", "1.1.0")},
        RefusalCase{"older_version",
                    [](Refusal& r) {
                        // The expected message shows 1.0.9, so the leading "v" is dropped before
                        // the comparison with 1.1.0.
                        r.resign(for_this_machine("v1.0.9"));
                        r.version_ = "v1.0.9";
                    },
                    not_newer("1.0.9", "1.1.0")},
        RefusalCase{"bundle_contents_without_top_directory",
                    [](Refusal& r) { r.repack(r.root_ / "staging" / "orva-agenda-1.2.0", {"."}); },
                    std::string(MSG_NO_EXECUTABLE)}),
    [](const auto& row) { return row.param.name; });

struct FolderCase {
    std::string name;
    fs::perms mode;  // of the bundle's folder
    // Whether the helper must install into a folder with this mode.
    bool accepted;
};

class FolderModes : public Apply, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(FolderModes, OnlyFoldersNobodyElseMayChangeAreUsed) {
    const auto& c = GetParam();
    // Replaces the 0755 set in SetUp before the helper looks at the folder.
    fs::permissions(apps_, c.mode);
    auto result = apply();
    if (c.accepted) {
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(version_at_bundle(), "new\n");
    } else {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), unsafe_folder(apps_.string()));
        EXPECT_EQ(version_at_bundle(), "old\n");
    }
}

// The sticky 01777 folder is accepted, while the group-writable 0775 and world-writable 0777 ones
// are refused.
INSTANTIATE_TEST_SUITE_P(Table, FolderModes,
                         ::testing::Values(FolderCase{"owner_only", fs::perms(0755), true},
                                           FolderCase{"sticky_and_world_writable", fs::perms(01777),
                                                      true},
                                           FolderCase{"group_writable", fs::perms(0775), false},
                                           FolderCase{"world_writable", fs::perms(0777), false}),
                         [](const auto& row) { return row.param.name; });

// ---- The command line ----

struct ArgumentsCase {
    std::string name;
    std::vector<std::string> args;
    // Whether parse_apply_arguments must accept the list.
    bool valid;
};

class ApplyArguments : public ::testing::TestWithParam<ArgumentsCase> {};

// Every valid row must give the same request, and turning that request back into arguments and
// parsing them again must give it unchanged.
TEST_P(ApplyArguments, AreThreeOptionsEachOnce) {
    const auto& c = GetParam();
    auto parsed = parse_apply_arguments(c.args);
    ASSERT_EQ(static_cast<bool>(parsed), c.valid);
    if (c.valid) {
        // The archive path contains a space, which must stay within one value.
        EXPECT_EQ(*parsed, (ApplyRequest{"/a b/x.tar.gz", "/s", "1.2.0"}));
        EXPECT_EQ(parse_apply_arguments(apply_arguments(*parsed)).value(), *parsed);
    }
}

// Rows cover a missing option, a repeated one, an option outside --archive, --signature and
// --version, and an option at the end with no value.
INSTANTIATE_TEST_SUITE_P(
    Table, ApplyArguments,
    ::testing::Values(
        ArgumentsCase{"in_order",
                      {"--archive", "/a b/x.tar.gz", "--signature", "/s", "--version", "1.2.0"},
                      true},
        ArgumentsCase{"any_order",
                      {"--version", "1.2.0", "--signature", "/s", "--archive", "/a b/x.tar.gz"},
                      true},
        ArgumentsCase{"missing_version", {"--archive", "/a", "--signature", "/s"}, false},
        ArgumentsCase{
            "repeated",
            {"--archive", "/a", "--archive", "/b", "--signature", "/s", "--version", "1.2.0"},
            false},
        ArgumentsCase{"unknown_option",
                      {"--archive", "/a", "--signature", "/s", "--version", "1", "--bundle", "/"},
                      false},
        ArgumentsCase{
            "value_missing", {"--archive", "/a", "--signature", "/s", "--version"}, false}),
    [](const auto& row) { return row.param.name; });

// Runs the command-line entry, which reads the archive and signature from files as the real helper
// is handed them.
class ApplyCommand : public Apply {
  protected:
    int run_command(const fs::path& archive, std::string* error = nullptr) {
        fs::path signature_file = root_ / "handed.minisig";
        // The signature file is removed before being written, so each call starts from a fresh
        // file.
        fs::remove(signature_file);
        write_file(signature_file, signature_ + "\n");
        std::ostringstream err;
        int status =
            run_apply_update(apply_arguments({archive, signature_file, version_}), settings_, err);
        if (error != nullptr) {
            *error = err.str();
        }
        return status;
    }
};

TEST_F(ApplyCommand, ReadsTheHandedFilesAndInstalls) {
    std::string error;
    EXPECT_EQ(run_command(archive_file_, &error), 0) << error;
    EXPECT_EQ(version_at_bundle(), "new\n");
}

TEST_F(ApplyCommand, ReadsNeitherAFifoNorAnOversizedArchive) {
    fs::path fifo = root_ / "fifo.tar.gz";
    // A FIFO at the archive path, with no writer attached.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string error;
    EXPECT_EQ(run_command(fifo, &error), 1);  // returns at once: no writer is waited for
    EXPECT_EQ(error, not_a_regular_file(fifo.string()) + "\n");

    // 64 bytes is smaller than the archive, so the size is refused before anything is installed.
    settings_.max_archive_bytes = 64;
    EXPECT_EQ(run_command(archive_file_, &error), 1);
    EXPECT_EQ(error, larger_than(SUBJECT_ARCHIVE, 64) + "\n");
    EXPECT_EQ(version_at_bundle(), "old\n");
}

TEST_F(ApplyCommand, AUsageErrorIsStatusTwo) {
    std::ostringstream err;
    // Only --archive is given, so parsing fails; a usage error gives status 2 and the usage text,
    // not status 1.
    EXPECT_EQ(run_apply_update({"--archive", "x"}, settings_, err), 2);
    EXPECT_EQ(err.str().rfind("Usage: orva-agenda-cli apply-update", 0), 0u) << err.str();
}

}  // namespace
}  // namespace orva::update
