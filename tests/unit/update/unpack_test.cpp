// Unpacking update archives: hostile entries never write outside the extraction directory,
// permissions are tamed, limits hold.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/update_fixtures.h"
#include "update/unpack.h"

namespace orva::update {
namespace {

using namespace orva::test::update;

// A sandbox with an untouchable neighbour directory and an extraction directory, reached either
// directly or through a symbolically linked ancestor.
class UnpackSandbox {
  public:
    // The link's target is the relative name "real", so link/extract and real/extract are the same
    // directory; through_link makes the extraction path pass through that link.
    explicit UnpackSandbox(bool through_link) {
        fs::create_directories(root() / "outside");
        // The sentinel gives outside_view a file whose change or loss would show a write outside
        // the extraction directory.
        write_file(root() / "outside" / "sentinel.txt", "keep");
        fs::create_directories(root() / "real" / "extract");
        fs::create_directory_symlink("real", root() / "link");
        extract_ = root() / (through_link ? "link" : "real") / "extract";
    }
    const fs::path& root() const { return scratch_.path(); }
    const fs::path& extract() const { return extract_; }
    fs::path outside() const { return root() / "outside"; }

    // Writes an archive of `kind` with update_fixtures.py and returns its bytes.
    std::string archive(const std::string& kind) const {
        fs::path file = root() / (kind + ".tar.gz");
        // The script also receives the outside directory, so fixtures can name it in absolute
        // entry paths or link targets.
        if (run({"python3", fixture_script().string(), kind, file.string(), outside().string()}) !=
            0) {
            throw std::runtime_error("update_fixtures.py failed for " + kind);
        }
        std::string bytes = read_file(file);
        // Removing the file keeps it out of later snapshots of the sandbox.
        fs::remove(file);
        return bytes;
    }

    // Everything in the sandbox except the extraction directory's contents.
    std::set<std::string> outside_view() const {
        std::set<std::string> all = snapshot(root());
        std::set<std::string> view;
        for (const auto& entry : all) {
            // rfind at position 0 is a prefix test, so everything not under real/extract/ is kept,
            // including the link and the sentinel.
            if (entry.rfind("real/extract/", 0) != 0) {
                view.insert(entry);
            }
        }
        return view;
    }

  private:
    TempDir scratch_;
    fs::path extract_;
};

struct HostileCase {
    std::string kind;
    std::string entry;   // the name the error reports
    std::string reason;  // part of the error
};

class HostileArchive : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileArchive, FailsWithoutWritingOutside) {
    const auto& c = GetParam();
    // Each hostile archive is tried with a plain and a linked extraction path, each in a fresh
    // sandbox.
    for (bool through_link : {false, true}) {
        UnpackSandbox sandbox(through_link);
        std::string archive = sandbox.archive(c.kind);
        auto before = sandbox.outside_view();
        auto result = unpack_archive(archive, sandbox.extract());
        ASSERT_FALSE(result) << c.kind;
        std::string entry =
            c.entry.find("OUTSIDE") == 0 ? sandbox.outside().string() + c.entry.substr(7) : c.entry;
        EXPECT_NE(result.error().find("failed to unpack `" + entry + "` into `"), std::string::npos)
            << result.error();
        EXPECT_NE(result.error().find(c.reason), std::string::npos) << result.error();
        // Nothing outside the extraction directory may appear, vanish or change, even though
        // unpacking stopped part way.
        EXPECT_EQ(sandbox.outside_view(), before);
        EXPECT_FALSE(fs::exists(fs::path("/tmp/orva-outside")));
        EXPECT_FALSE(fs::exists(fs::path("/tmp/orva-update-test-evil.txt")));
    }
}

// The entry is the name the error reports; for link rows it is the link entry itself, while the
// reason describes its target.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileArchive,
    ::testing::Values(
        HostileCase{"dotdot", "top/../../evil.txt", "\"..\" components are not allowed"},
        HostileCase{"dotdot_inner", "top/sub/../../../evil.txt", "\"..\" components"},
        HostileCase{"absolute", "OUTSIDE/evil.txt", "absolute paths are not allowed"},
        HostileCase{"symlink_absolute_then_write", "top/link", "points outside the bundle"},
        HostileCase{"symlink_tmp_then_write", "top/link", "points outside the bundle"},
        HostileCase{"symlink_climbs", "top/sub/link", "points outside the bundle"},
        HostileCase{"symlink_dotdot_after_name", "top/sub/link", "\"..\" after a name"},
        HostileCase{"write_through_inner_symlink", "top/l/evil.txt", "below a symbolic link"},
        HostileCase{"replace_dir_with_symlink", "top/a", "earlier entry of another kind"},
        HostileCase{"replace_symlink_with_file", "top/l", "earlier entry of another kind"},
        HostileCase{"hardlink_outside", "top/hl", "\"..\" components"},
        HostileCase{"hardlink_absolute", "top/hl", "absolute paths"},
        HostileCase{"hardlink_to_symlink", "top/h", "earlier regular file"},
        HostileCase{"fifo", "top/fifo", "only files, directories"},
        HostileCase{"char_device", "top/null", "only files, directories"},
        HostileCase{"block_device", "top/disk", "only files, directories"}),
    [](const auto& row) { return row.param.kind; });

TEST(Unpack, KeepsLinksInsideAndClearsDangerousPermissionBits) {
    UnpackSandbox sandbox(true);
    auto result = unpack_archive(sandbox.archive("good_links"), sandbox.extract());
    ASSERT_TRUE(result) << result.error();
    const fs::path& dir = sandbox.extract();
    EXPECT_EQ(read_file(dir / "ok.txt"), "ok");
    struct stat tool {};
    ASSERT_EQ(::stat((dir / "bin" / "tool").c_str(), &tool), 0);
    // Masking with 07777 keeps only permission and special bits, and both the file and the
    // directory must end up exactly 0755.
    EXPECT_EQ(tool.st_mode & 07777, 0755u);
    struct stat shared {};
    ASSERT_EQ(::stat((dir / "shared").c_str(), &shared), 0);
    EXPECT_EQ(shared.st_mode & 07777, 0755u);
    EXPECT_EQ(fs::read_symlink(dir / "lib" / "current"), "../bin");
    EXPECT_EQ(fs::read_symlink(dir / "tool-link"), "bin/tool");
    // The hard link shares the inode of bin/tool, so that inode has exactly the two names.
    EXPECT_TRUE(fs::equivalent(dir / "tool-hard", dir / "bin" / "tool"));
    EXPECT_EQ(fs::hard_link_count(dir / "bin" / "tool"), 2u);
}

TEST(Unpack, DropsTheTopDirectoryOfARealTarArchive) {
    UnpackSandbox sandbox(true);
    fs::path archive = sandbox.root() / "bundle.tar.gz";
    make_bundle_archive(sandbox.root() / "staging", archive, "v2", "orva-agenda-2.0.0");
    auto result = unpack_archive(read_file(archive), sandbox.extract());
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(read_file(sandbox.extract() / "share" / "version.txt"), "v2\n");
    EXPECT_TRUE(fs::exists(sandbox.extract() / "bin" / "orva-agenda"));
    // The bundle's single top directory must not appear; its contents land directly in the
    // extraction directory.
    EXPECT_FALSE(fs::exists(sandbox.extract() / "orva-agenda-2.0.0"));
}

TEST(Unpack, RefusesUnreadableArchives) {
    UnpackSandbox sandbox(false);
    auto result = unpack_archive("this is not a gzip archive", sandbox.extract());
    ASSERT_FALSE(result);
    // Only the prefix is checked, because the rest of the message comes from the archive reader.
    EXPECT_EQ(result.error().rfind("failed to read the update archive: ", 0), 0u) << result.error();
}

TEST(UnpackLimits, DefaultsBoundEntriesAndBytes) {
    // The fields are the byte limit, then the entry limit: 1 GiB and 100000 entries.
    EXPECT_EQ(UnpackLimits{}, (UnpackLimits{uint64_t{1} << 30, 100000}));
}

TEST(UnpackLimits, TooManyEntries) {
    UnpackSandbox sandbox(false);
    auto result =
        unpack_archive(sandbox.archive("entries_5"), sandbox.extract(), UnpackLimits{1 << 20, 4});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "the update archive has more than 4 entries");
    // A limit of seven lets the same archive unpack, here into the outside directory.
    EXPECT_TRUE(unpack_archive(sandbox.archive("entries_5"), sandbox.root() / "outside",
                               UnpackLimits{1 << 20, 7}));
}

TEST(UnpackLimits, TooManyBytesEvenWhenCompressedSmall) {
    UnpackSandbox sandbox(false);
    std::string archive = sandbox.archive("bytes_5000000");
    // The archive compresses to under 20000 bytes, so the byte limit must count unpacked bytes,
    // not the archive's size.
    ASSERT_LT(archive.size(), 20000u);
    auto result = unpack_archive(archive, sandbox.extract(), UnpackLimits{4999999, 100});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "the update archive unpacks to more than 4999999 bytes");
    // The 5000000 bytes plus the two bytes of ok.txt give 5000002. A limit equal to that total
    // passes, so only going over the limit fails.
    auto fits = unpack_archive(archive, sandbox.root() / "outside", UnpackLimits{5000002, 100});
    ASSERT_TRUE(fits) << fits.error();
    EXPECT_EQ(fits->bytes, 5000002u);  // with ok.txt
}

}  // namespace
}  // namespace orva::update
