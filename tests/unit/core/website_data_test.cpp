/*
 * Tests resolve_website_data_dirs and prepare_private_dir. resolve_website_data_dirs derives the
 * application's data and cache folders from environment variables read through an injected
 * function. prepare_private_dir creates a folder, or restricts an existing one, so that only its
 * owner can use it. The reader here looks values up in each row's map rather than the real
 * environment, so rows cannot affect one another.
 */
#include "core/website_data.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace orva::core {
namespace {

namespace fs = std::filesystem;

struct DirsCase {
    std::string name;
    std::map<std::string, std::string> env;
    std::optional<WebsiteDataDirs> expected;
};

class WebsiteDataDirsTest : public ::testing::TestWithParam<DirsCase> {};

TEST_P(WebsiteDataDirsTest, FollowTheXdgFolders) {
    const auto& env = GetParam().env;
    // An unset variable gives nullopt, while a variable set to "" gives an empty string; the rows
    // show the empty string handled like a relative path.
    const auto reader = [&](std::string_view name) -> std::optional<std::string> {
        const auto found = env.find(std::string(name));
        return found == env.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    EXPECT_EQ(resolve_website_data_dirs(reader), GetParam().expected);
}

// An absolute XDG variable is used with the application folder appended. A missing, empty or
// relative one falls back to HOME/.local/share or HOME/.cache. If either folder cannot be formed,
// the whole result is nullopt, even when the data folder alone was usable, as in
// NoUsableCacheFolder.
INSTANTIATE_TEST_SUITE_P(
    Environment, WebsiteDataDirsTest,
    ::testing::Values(
        DirsCase{.name = "BothXdgVariables",
                 .env = {{"XDG_DATA_HOME", "/d"}, {"XDG_CACHE_HOME", "/c"}, {"HOME", "/h"}},
                 .expected = WebsiteDataDirs{"/d/org.orva.agenda.desktop",
                                             "/c/org.orva.agenda.desktop"}},
        DirsCase{.name = "HomeFallbacks",
                 .env = {{"HOME", "/home/u"}},
                 .expected = WebsiteDataDirs{"/home/u/.local/share/org.orva.agenda.desktop",
                                             "/home/u/.cache/org.orva.agenda.desktop"}},
        DirsCase{.name = "RelativeOrEmptyXdgFallsBackToHome",
                 .env = {{"XDG_DATA_HOME", "rel"}, {"XDG_CACHE_HOME", ""}, {"HOME", "/h"}},
                 .expected = WebsiteDataDirs{"/h/.local/share/org.orva.agenda.desktop",
                                             "/h/.cache/org.orva.agenda.desktop"}},
        DirsCase{.name = "NoUsableCacheFolder",
                 .env = {{"XDG_DATA_HOME", "/d"}, {"HOME", "relative"}},
                 .expected = std::nullopt},
        DirsCase{.name = "NothingAtAll", .env = {}, .expected = std::nullopt}),
    [](const auto& row) { return row.param.name; });

// Masking with 07777 keeps the permission bits and the setuid, setgid and sticky bits but drops
// the file-type bits, so a directory can be compared with 0700. info starts zeroed, so a failed
// stat yields 0 after reporting the path.
mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(PreparePrivateDir, CreatesMissingParentsAndLeavesTheFolderToItsOwnerOnly) {
    test::TempDir temp;
    const auto dir = temp.path() / "share" / "org.orva.agenda.desktop";
    ASSERT_TRUE(prepare_private_dir(dir));
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(mode_of(dir), 0700u);
}

TEST(PreparePrivateDir, RestrictsAnExistingFolderAndKeepsItsContents) {
    test::TempDir temp;
    const auto dir = temp.path() / "data";
    fs::create_directory(dir);
    // Opening the folder to everyone (0777) and adding a file shows that an existing folder is
    // narrowed in place, not recreated.
    fs::permissions(dir, fs::perms::all);
    std::ofstream(dir / "cookies.sqlite") << "x";
    ASSERT_TRUE(prepare_private_dir(dir));
    EXPECT_EQ(mode_of(dir), 0700u);
    EXPECT_TRUE(fs::exists(dir / "cookies.sqlite"));
}

// Fails both when the target is a regular file and when a parent of the target is one.
TEST(PreparePrivateDir, FailsWhenAFileStandsInTheWay) {
    test::TempDir temp;
    std::ofstream(temp.path() / "taken") << "x";
    EXPECT_FALSE(prepare_private_dir(temp.path() / "taken"));
    EXPECT_FALSE(prepare_private_dir(temp.path() / "taken" / "below"));
}

}  // namespace
}  // namespace orva::core
