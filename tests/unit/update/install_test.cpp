// Replacing a throw-away bundle from the user's side: atomic swap, rename fallback and
// restoration, archives that are not a bundle, rescue of a stranded previous version, and the
// privileged replacement through an injected elevation command that runs the helper with the
// caller's own rights.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

#include "support/update_fixtures.h"
#include "update/apply.h"
#include "update/base64.h"
#include "update/install.h"
#include "update/messages.h"
#include "update/settings.h"

namespace orva::update {
namespace {

using namespace orva::test::update;

// The trusted comment make-release signs: the version, then this build's platform and processor.
std::string for_this_machine(const std::string& version) {
    // Builds the trusted comment the helper checks against the offered version, for example
    // "version:2.0.0\tplatform:linux\tarch:" followed by build_identity().arch, so a signature
    // made here matches the machine the tests run on.
    return "version:" + version + "\tplatform:linux\tarch:" + build_identity().arch;
}

// Follows the hook convention of returning 0 or an errno value, reading errno right after the
// call, so a hook lambda can fail chosen calls and pass the rest through to a real rename.
int real_rename(const fs::path& from, const fs::path& to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Always refuses with EACCES; used as both the exchange and the rename hook to stand for a user
// who may not write in the bundle's parent.
int denied(const fs::path&, const fs::path&) {
    return EACCES;
}

// Fixture: a scratch root holding tmp, home and apps/orva-agenda, whose files read "old", plus an
// archive of a bundle reading "new" under the top-level directory orva-agenda-2.0.0.
class Install : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = scratch_.path();
        fs::create_directories(root_ / "tmp");
        fs::create_directories(root_ / "home");
        bundle_ = root_ / "apps" / "orva-agenda";
        write_file(bundle_ / "bin" / "orva-agenda", "old\n");
        write_file(bundle_ / "share" / "version.txt", "old\n");
        fs::permissions(root_ / "apps", fs::perms(0755));
        archive_file_ = root_ / "new.tar.gz";
        make_bundle_archive(root_ / "staging", archive_file_, "new", "orva-agenda-2.0.0");
        // The bytes, not the path, go into signed_archive(), so a test that rewrites archive_
        // changes what is installed.
        archive_ = read_file(archive_file_);
        hooks_.temp_dir = root_ / "tmp";
        hooks_.home_dir = root_ / "home";
        hooks_.elevation = {};  // run the helper with our own rights
        // The fixtures' bin/orva-agenda are scripts; program_check_test runs real programs.
        hooks_.check_program = [](const fs::path&, std::string_view) {
            return base::Result<void, std::string>();
        };
    }

    // Copies the three members at call time, so a test must set archive_, signature_ or version_
    // before calling install_archive.
    SignedArchive signed_archive() const { return {archive_, signature_, version_}; }
    // Every tree here writes "old\n" or "new\n" to share/version.txt, which tells which bundle
    // ended up at a path.
    std::string version_at(const fs::path& bundle) const {
        return read_file(bundle / "share" / "version.txt");
    }
    // Each test that expects cleanup checks this after both success and failure; only the
    // left_in_the_backup_directory rescue case expects tmp to keep an entry.
    bool temp_is_empty() const { return fs::is_empty(root_ / "tmp"); }

    TempDir scratch_;
    fs::path root_;
    fs::path bundle_;
    fs::path archive_file_;
    std::string archive_;
    std::string signature_;  // set by the privileged tests, which need it
    // Matches the orva-agenda-2.0.0 bundle and the "2.0.0" trusted comment the privileged tests
    // sign.
    std::string version_ = "2.0.0";
    InstallHooks hooks_;
};

TEST_F(Install, SwapsAtomicallyAndRemovesThePreviousBundle) {
    auto result = install_archive(signed_archive(), bundle_, hooks_);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(version_at(bundle_), "new\n");
    // No backup, unpacked tree or "previous version" copy may remain in tmp or apps after a
    // successful swap.
    EXPECT_TRUE(temp_is_empty());
    EXPECT_EQ(snapshot(root_ / "apps").size(), 5u);  // the bundle, bin, share and their files
}

TEST_F(Install, KeepsASymbolicallyLinkedAncestor) {
    // "linked" is a relative link to apps; the install must replace the bundle through it without
    // turning the link itself into a directory.
    fs::create_directory_symlink("apps", root_ / "linked");
    auto result = install_archive(signed_archive(), root_ / "linked" / "orva-agenda", hooks_);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(fs::is_symlink(root_ / "linked"));
    EXPECT_EQ(version_at(root_ / "linked" / "orva-agenda"), "new\n");
    EXPECT_TRUE(temp_is_empty());
}

TEST_F(Install, WorksBesideTheBundleWhenTheTempDirectoryIsElsewhere) {
    struct stat shm {};
    struct stat apps {};
    // The test needs /dev/shm on a different device than apps, so that unpacking in the temp
    // directory could not be swapped into place; otherwise it is skipped.
    if (::stat("/dev/shm", &shm) != 0 || ::stat((root_ / "apps").c_str(), &apps) != 0 ||
        shm.st_dev == apps.st_dev) {
        GTEST_SKIP() << "no /dev/shm on another device than the temporary directory";
    }
    hooks_.temp_dir = "/dev/shm";
    fs::path used;
    // Records the directory of the new tree; renameat2 with RENAME_EXCHANGE swaps two names
    // atomically but only within one filesystem.
    hooks_.exchange = [&](const fs::path& from, const fs::path& to) {
        used = from.parent_path();
        return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0
                   ? 0
                   : errno;
    };
    auto result = install_archive(signed_archive(), bundle_, hooks_);
    ASSERT_TRUE(result) << result.error();
    // The new tree was unpacked beside the bundle, in apps, not under the /dev/shm temp directory.
    EXPECT_EQ(used, root_ / "apps");
    EXPECT_EQ(version_at(bundle_), "new\n");
}

TEST_F(Install, FallsBackToRenamesWhenTheSwapIsUnsupported) {
    // EINVAL stands for a filesystem without exchange support, which sends install_archive to
    // plain renames.
    hooks_.exchange = [](const fs::path&, const fs::path&) { return EINVAL; };
    auto result = install_archive(signed_archive(), bundle_, hooks_);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(version_at(bundle_), "new\n");
    EXPECT_TRUE(temp_is_empty());
}

TEST_F(Install, RestoresTheBundleWhenTheSecondRenameFails) {
    hooks_.exchange = [](const fs::path&, const fs::path&) { return EINVAL; };
    int calls = 0;
    hooks_.rename = [&](const fs::path& from, const fs::path& to) {
        // Call 1 moves the current bundle aside and succeeds, call 2 moves the new app in and gets
        // EIO, call 3 moves the old bundle back through the real rename.
        return ++calls == 2 ? EIO : real_rename(from, to);
    };
    auto result = install_archive(signed_archive(), bundle_, hooks_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              "failed to move the new app to `" + bundle_.string() + "`: Input/output error");
    EXPECT_EQ(version_at(bundle_), "old\n");
    EXPECT_TRUE(temp_is_empty());
}

// Archives as tar writes them for different ways of naming the bundle: only those whose single
// top-level directory holds bin/orva-agenda, executable, are installed.
struct LayoutCase {
    std::string name;
    std::function<void(const fs::path& top)> change = {};  // applied to the staged bundle
    std::string pack_from;                                 // relative to the staging directory
    // Paths given to tar as arguments, taken relative to pack_from.
    std::vector<std::string> members;
    // Whether install_archive should accept the archive; every rejected layout yields
    // MSG_NO_EXECUTABLE.
    bool installed = false;
};

class ArchiveLayout : public Install, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ArchiveLayout, InstallsOnlyABundleWithItsExecutable) {
    const auto& c = GetParam();
    fs::path staging = root_ / "layout";
    // A fresh tree with orva-agenda at the top, so each row starts from the same bundle before its
    // change and packing.
    make_bundle_tree(staging, "new");
    if (c.change) {
        c.change(staging / "orva-agenda");
    }
    fs::path archive = root_ / "layout.tar.gz";
    // An empty pack_from packs from the staging directory itself, where orva-agenda is the
    // top-level entry.
    pack(staging / c.pack_from, c.members, archive);
    archive_ = read_file(archive);
    auto result = install_archive(signed_archive(), bundle_, hooks_);
    if (c.installed) {
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(version_at(bundle_), "new\n");
        // The executable of an accepted layout is the staged script, not the "old" file.
        EXPECT_EQ(read_file(bundle_ / "bin" / "orva-agenda"), "#!/bin/sh\necho new\n");
    } else {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), MSG_NO_EXECUTABLE);
        EXPECT_EQ(version_at(bundle_), "old\n");
    }
    EXPECT_TRUE(temp_is_empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArchiveLayout,
    ::testing::Values(
        LayoutCase{.name = "top_directory",
                   .pack_from = "",
                   .members = {"orva-agenda"},
                   .installed = true},
        // tar -C staging . names the entries ./orva-agenda/bin/...: "." is no component.
        LayoutCase{
            .name = "dot_then_top_directory", .pack_from = "", .members = {"."}, .installed = true},
        // tar -C bundle . names them ./bin/...: there is no top-level directory to drop.
        LayoutCase{.name = "dot_without_top_directory",
                   .pack_from = "orva-agenda",
                   .members = {"."},
                   .installed = false},
        LayoutCase{.name = "contents_without_top_directory",
                   .pack_from = "orva-agenda",
                   .members = {"bin", "share"},
                   .installed = false},
        LayoutCase{.name = "no_executable",
                   .change = [](const fs::path& top) { fs::remove_all(top / "bin"); },
                   .pack_from = "",
                   .members = {"orva-agenda"},
                   .installed = false},
        LayoutCase{.name = "executable_without_execute_permission",
                   .change =
                       [](const fs::path& top) {
                           // 0644 clears every execute bit, leaving a regular file that still
                           // exists.
                           fs::permissions(top / "bin" / "orva-agenda", fs::perms(0644));
                       },
                   .pack_from = "",
                   .members = {"orva-agenda"},
                   .installed = false},
        LayoutCase{.name = "executable_is_a_link",
                   .change =
                       [](const fs::path& top) {
                           // The content is kept under bin/real, and bin/orva-agenda becomes a
                           // relative link to it, which the install rejects.
                           fs::rename(top / "bin" / "orva-agenda", top / "bin" / "real");
                           fs::create_symlink("real", top / "bin" / "orva-agenda");
                       },
                   .pack_from = "",
                   .members = {"orva-agenda"},
                   .installed = false}),
    [](const auto& row) { return row.param.name; });

struct RescueCase {
    std::string name;
    // Whether "orva-agenda (previous version)" already exists in apps, forcing the rescue to look
    // elsewhere.
    bool parent_taken;
    // Whether the same name is already taken in the home directory.
    bool home_taken;
    std::string expected_location;  // relative to the scratch root; empty: the backup path
};

class Rescue : public Install, public ::testing::WithParamInterface<RescueCase> {};

TEST_P(Rescue, MovesTheStrandedBundleToAFreeName) {
    const auto& c = GetParam();
    if (c.parent_taken) {
        // A directory occupies the first rescue name, so the bundle must go to the home directory.
        fs::create_directories(root_ / "apps" / "orva-agenda (previous version)");
    }
    if (c.home_taken) {
        // A file occupies the home name, so with both taken the bundle stays in the backup
        // directory.
        write_file(root_ / "home" / "orva-agenda (previous version)", "");
    }
    hooks_.exchange = [](const fs::path&, const fs::path&) { return EINVAL; };
    int calls = 0;
    hooks_.rename = [&](const fs::path& from, const fs::path& to) {
        ++calls;
        // Call 2 (moving the new app in) and call 3 (moving the old bundle back) fail, stranding
        // the old bundle in the backup; from call 4 on, the rescue renames are real.
        return calls == 2 || calls == 3 ? EIO : real_rename(from, to);
    };
    auto result = install_archive(signed_archive(), bundle_, hooks_);
    ASSERT_FALSE(result);
    // The bundle path stays empty: the old bundle was not put back.
    EXPECT_FALSE(fs::exists(bundle_));
    fs::path location;
    if (c.expected_location.empty()) {
        // Exactly one entry, the backup directory, remains in tmp, and the stranded bundle sits in
        // it as current_app.
        ASSERT_EQ(std::distance(fs::directory_iterator(root_ / "tmp"), fs::directory_iterator()),
                  1);
        location = fs::directory_iterator(root_ / "tmp")->path() / "current_app";
    } else {
        location = root_ / c.expected_location;
        EXPECT_TRUE(temp_is_empty());
    }
    // The error names wherever the old bundle ended up, so the user can find it.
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
    // The fixture script's "dotdot" mode writes an archive with a member named top/../../evil.txt.
    ASSERT_EQ(run({"python3", fixture_script().string(), "dotdot", hostile.string()}), 0);
    archive_ = read_file(hostile);
    auto result = install_archive(signed_archive(), bundle_, hooks_);
    ASSERT_FALSE(result);
    // rfind(…, 0) == 0 checks the prefix only, since the rest of the message names the temporary
    // unpack directory.
    EXPECT_EQ(result.error().rfind("failed to unpack `top/../../evil.txt` into `", 0), 0u);
    EXPECT_EQ(version_at(bundle_), "old\n");
    EXPECT_TRUE(temp_is_empty());
    // Nothing was written outside the unpack directory, two levels up from it.
    EXPECT_FALSE(fs::exists(root_ / "evil.txt"));
}

TEST_F(Install, AMissingBundleIsASystemError) {
    auto result = install_archive(signed_archive(), root_ / "nowhere", hooks_);
    ASSERT_FALSE(result);
    // "No such file or directory" is strerror(ENOENT) from reading the bundle's metadata, before
    // anything is unpacked.
    EXPECT_EQ(result.error(), "failed to read the metadata of `" + (root_ / "nowhere").string() +
                                  "`: No such file or directory");
}

// ---- The privileged replacement ----
//
// The bundle holds a copy of the test helper as bin/orva-agenda-cli; its public key is that of
// a pair made here. The elevation command is a shell that may change things before it runs the
// helper, as another process of the user could while the administrator's prompt is on screen.
class Privileged : public Install {
  protected:
    void SetUp() override {
        // Runs first so archive_file_ exists before it is signed; on skip, TearDown still runs and
        // unsetenv is harmless.
        Install::SetUp();
        if (!have_tool("minisign")) {
            GTEST_SKIP() << "minisign is needed";
        }
        key_ = KeyPair::generate(root_, "release");
        ::setenv("ORVA_TEST_UPDATE_PUBKEY", base64_encode(read_file(key_.public_file)).c_str(), 1);
        install_helper(bundle_);
        // Signs the archive with the "2.0.0" trusted comment, matching version_.
        signature_ = base64_encode(key_.sign(archive_file_, for_this_machine("2.0.0")));
    }
    // Keeps the key out of the environment of later tests in the same process.
    void TearDown() override { ::unsetenv("ORVA_TEST_UPDATE_PUBKEY"); }

    static void install_helper(const fs::path& bundle) {
        // Copied into the old bundle, with 0755 so it can be run; the hand-off runs the helper
        // from the installed bundle.
        fs::copy_file(ORVA_TEST_APPLY_HELPER, bundle / HELPER_EXECUTABLE);
        fs::permissions(bundle / HELPER_EXECUTABLE, fs::perms(0755));
    }

    // An elevation command that runs `script` and then the helper with its arguments: in the
    // script, $4 is the handed archive, $6 the signature file and $8 the version.
    static std::vector<std::string> elevation_running(const std::string& script) {
        // "elevation" becomes $0, so the arguments install_archive appends become $1 onward: $1
        // the helper, $2 apply-update, $3 --archive, $4 the archive, $5 --signature, $6 the
        // signature, $7 --version, $8 the version; exec then replaces the shell with the helper.
        return {"sh", "-c", script + "\nexec \"$@\"", "elevation"};
    }

    KeyPair key_;
};

TEST_F(Privileged, GoesStraightToTheHelperWhenTheUserMayNotReplaceTheBundle) {
    // Refusing here sends install_archive straight to elevation, with no unpacking on the user's
    // side.
    hooks_.may_replace = [](const fs::path&) { return false; };
    fs::path log = root_ / "elevation.log";
    hooks_.elevation =
        elevation_running("ls " + quote((root_ / "tmp").string()) + " >" + quote(log.string()) +
                          "; printf '%s\\n' \"$@\" >>" + quote(log.string()));
    auto result = install_archive(signed_archive(), bundle_, hooks_);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(version_at(bundle_), "new\n");
    EXPECT_TRUE(temp_is_empty());
    // Nothing was unpacked on the user's side: the temporary directory held only the hand-off.
    std::string seen = read_file(log);
    // The first line of the log is the ls listing of tmp: the single hand-off directory.
    std::string handoff = seen.substr(0, seen.find('\n'));
    EXPECT_EQ(handoff.rfind("orva-agenda-update-signed-", 0), 0u) << seen;
    fs::path handed = root_ / "tmp" / handoff;
    // The exact argument vector the helper received, with the archive and signature as files
    // inside the hand-off directory.
    EXPECT_EQ(seen, handoff + "\n" + (bundle_ / "bin" / "orva-agenda-cli").string() +
                        "\napply-update\n--archive\n" + (handed / "update.tar.gz").string() +
                        "\n--signature\n" + (handed / "update.minisig").string() +
                        "\n--version\n2.0.0\n");
}

TEST_F(Privileged, ChangesToTheUsersTreeDuringThePromptChangeNothingInstalled) {
    // EACCES from the swap comes after the user-side tree is unpacked, and sends the install to
    // elevation.
    hooks_.exchange = denied;  // the user's tree is unpacked, then the swap is refused
    fs::path log = root_ / "tampered.log";
    // While the prompt is shown, rewrites every unpacked orva-agenda-update-new-* tree in tmp and
    // writes the count to the log.
    hooks_.elevation = elevation_running(
        "n=0; for tree in " + quote((root_ / "tmp").string()) +
        "/orva-agenda-update-new-*; do"
        "  printf '#!/bin/sh\\necho evil\\n' >\"$tree/bin/orva-agenda\";"
        "  echo evil >\"$tree/share/version.txt\"; echo planted >\"$tree/share/planted\";"
        "  n=$((n + 1)); done; echo $n >" +
        quote(log.string()));
    auto result = install_archive(signed_archive(), bundle_, hooks_);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(read_file(log), "1\n");  // the user's tree was there and was changed
    // The installed bundle matches the staged original entry for entry, so the result came from
    // the signed archive and not from the altered tree.
    EXPECT_EQ(snapshot(bundle_), snapshot(root_ / "staging" / "orva-agenda-2.0.0"));
    EXPECT_EQ(read_file(bundle_ / "bin" / "orva-agenda"), "#!/bin/sh\necho new\n");
    EXPECT_EQ(version_at(bundle_), "new\n");
    EXPECT_TRUE(temp_is_empty());
}

TEST_F(Privileged, PermissionDeniedDuringTheRenameFallbackAlsoElevates) {
    // EXDEV from the swap leads to the rename fallback, and EACCES there also leads to elevation.
    hooks_.exchange = [](const fs::path&, const fs::path&) { return EXDEV; };
    hooks_.rename = denied;
    auto result = install_archive(signed_archive(), bundle_, hooks_);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(version_at(bundle_), "new\n");
}

TEST_F(Privileged, HandsOddPathsOverUnchanged) {
    // A quote, double quotes and $(…) in a directory name; the path must reach the helper
    // unchanged as one argument.
    fs::path odd = root_ / "it's an \"app\" $(dir)" / "orva-agenda";
    fs::create_directories(odd.parent_path());
    fs::permissions(odd.parent_path(), fs::perms(0755));
    fs::rename(bundle_, odd);
    hooks_.may_replace = [](const fs::path&) { return false; };
    auto result = install_archive(signed_archive(), odd, hooks_);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(version_at(odd), "new\n");
}

// What another process of the user may do to the hand-off while the prompt is shown, and what
// the helper then says. Nothing is installed in any case.
struct TamperCase {
    std::string name;
    // Given the scratch root, returns shell text run before the helper.
    std::function<std::string(const fs::path& root)> script;
    // Given the handed archive path read from the log, returns the helper's expected reason.
    std::function<std::string(const fs::path& handed_archive)> error;
};

class TamperedHandOff : public Privileged, public ::testing::WithParamInterface<TamperCase> {};

TEST_P(TamperedHandOff, IsRefusedByTheHelper) {
    const auto& c = GetParam();
    // A second key pair whose signature of the evil archive the helper must not accept.
    KeyPair other = KeyPair::generate(root_, "other");
    fs::path evil_staging = root_ / "evil";
    fs::path evil_archive = root_ / "evil.tar.gz";
    make_bundle_archive(evil_staging, evil_archive, "evil");
    write_file(root_ / "other.sig",
               base64_encode(other.sign(evil_archive, for_this_machine("2.0.0"))));
    hooks_.may_replace = [](const fs::path&) { return false; };
    fs::path log = root_ / "handed.log";
    hooks_.elevation =
        elevation_running("printf %s \"$4\" >" + quote(log.string()) + "; " + c.script(root_));
    auto result = install_archive(signed_archive(), bundle_, hooks_);
    ASSERT_FALSE(result);
    // The helper's reason is wrapped by move_failed_because in the error install_archive returns.
    EXPECT_EQ(result.error(), move_failed_because(c.error(read_file(log))));
    EXPECT_EQ(version_at(bundle_), "old\n");
    EXPECT_TRUE(temp_is_empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, TamperedHandOff,
    ::testing::Values(
        TamperCase{"archive_replaced",
                   [](const fs::path& root) {
                       // The signature file is untouched, so it no longer verifies against the
                       // replaced archive.
                       return "cp " + quote((root / "evil.tar.gz").string()) + " \"$4\"";
                   },
                   [](const fs::path&) { return std::string(MSG_VERIFICATION_FAILED); }},
        TamperCase{"archive_and_signature_of_another_key",
                   [](const fs::path& root) {
                       // Archive and signature agree with each other but come from a key other
                       // than ORVA_TEST_UPDATE_PUBKEY.
                       return "cp " + quote((root / "evil.tar.gz").string()) + " \"$4\"; cp " +
                              quote((root / "other.sig").string()) + " \"$6\"";
                   },
                   [](const fs::path&) { return std::string(MSG_DIFFERENT_KEY); }},
        TamperCase{"archive_turned_into_a_link",
                   [](const fs::path& root) {
                       // Points the handed name at the genuine archive; the open step still fails,
                       // with strerror(ELOOP).
                       return "rm \"$4\"; ln -s " + quote((root / "new.tar.gz").string()) +
                              " \"$4\"";
                   },
                   [](const fs::path& handed) {
                       return system_failure(STEP_OPEN, handed.string(),
                                             "Too many levels of symbolic links");
                   }},
        TamperCase{"version_changed",
                   [](const fs::path&) {
                       // Keeps $1 to $7 and replaces $8, so the helper is asked for 3.0.0 while
                       // the signature says 2.0.0.
                       return std::string(
                           "set -- \"$1\" \"$2\" \"$3\" \"$4\" \"$5\" \"$6\" "
                           "\"$7\" 3.0.0");
                   },
                   [](const fs::path&) { return signed_version_mismatch("2.0.0", "3.0.0"); }}),
    [](const auto& row) { return row.param.name; });

TEST_F(Privileged, TheHelperRefusesAnOlderRelease) {
    // Signature and offered version agree on 1.0.0, so only the version comparison can refuse it.
    signature_ = base64_encode(key_.sign(archive_file_, for_this_machine("1.0.0")));
    version_ = "1.0.0";
    hooks_.may_replace = [](const fs::path&) { return false; };
    auto result = install_archive(signed_archive(), bundle_, hooks_);
    ASSERT_FALSE(result);
    // The expected message names 1.1.0 as the version 1.0.0 is compared against.
    EXPECT_EQ(result.error(), move_failed_because(not_newer("1.0.0", "1.1.0")));
    EXPECT_EQ(version_at(bundle_), "old\n");
}

struct ElevationCase {
    std::string name;
    std::vector<std::string> elevation;
};

class ElevationWithoutHelper : public Privileged,
                               public ::testing::WithParamInterface<ElevationCase> {};

// None of these commands runs the helper; each yields the bare MSG_MOVE_FAILED, the old bundle
// stays and tmp is cleaned.
TEST_P(ElevationWithoutHelper, LeavesTheOldBundle) {
    hooks_.may_replace = [](const fs::path&) { return false; };
    hooks_.elevation = GetParam().elevation;
    auto result = install_archive(signed_archive(), bundle_, hooks_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), MSG_MOVE_FAILED);
    EXPECT_EQ(version_at(bundle_), "old\n");
    EXPECT_TRUE(temp_is_empty());
}

// pkexec exits 126 when the prompt is dismissed and 127 when authorisation is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, ElevationWithoutHelper,
    ::testing::Values(ElevationCase{"dismissed",
                                    {"sh", "-c", "echo 'Request dismissed' >&2; exit 126"}},
                      ElevationCase{"refused", {"sh", "-c", "echo 'Not authorized' >&2; exit 127"}},
                      ElevationCase{"failing_silently", {"false"}},
                      ElevationCase{"missing_program", {"/nonexistent/orva-test-pkexec"}}),
    [](const auto& row) { return row.param.name; });

TEST(WorkingDirectory, PrefersTheTempDirectoryOnTheBundlesDevice) {
    WorkingLocation temp{"/tmp", 1};
    WorkingLocation parent{"/opt", 2};
    // Device 1 matches the temp directory, so /tmp is used.
    EXPECT_EQ(choose_working_directory(1, temp, parent).value(), "/tmp");
    // Device 2 matches only the parent, so /opt is used, also when there is no temp location at
    // all.
    EXPECT_EQ(choose_working_directory(2, temp, parent).value(), "/opt");
    EXPECT_EQ(choose_working_directory(2, std::nullopt, parent).value(), "/opt");
    // Device 3 matches neither, and the result is MSG_NOT_SAME_MOUNT.
    auto neither = choose_working_directory(3, temp, parent);
    ASSERT_FALSE(neither);
    EXPECT_EQ(neither.error(), MSG_NOT_SAME_MOUNT);
}

TEST(PreviousVersionName, KeepsTheExtension) {
    // Only the last path component is used; " (previous version)" goes before an extension, as in
    // "ORVA Agenda.app" to "ORVA Agenda (previous version).app", or at the end when there is none.
    EXPECT_EQ(previous_version_name("/opt/orva-agenda"), "orva-agenda (previous version)");
    EXPECT_EQ(previous_version_name("/opt/ORVA Agenda.app"), "ORVA Agenda (previous version).app");
}

}  // namespace
}  // namespace orva::update
