/*
 * Tests the login-start and background helpers: where the autostart entry file goes, what the
 * entry text holds, how set_login_start writes or removes it on disk, the one-time first-run mark,
 * when closing the window hides it instead, and the unread label. Disk tests work inside a
 * test::TempDir so that files never land in the user's real folders.
 */
#include "core/background.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

namespace orva::core {
namespace {

namespace fs = std::filesystem;

// Reads the whole file into a string, so the tests can compare the exact bytes written.
std::string read(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(Autostart, TheEntryLivesInTheUsersAutostartFolder) {
    // Builds an environment lookup from a fixed map that returns nullopt for any name not in it,
    // so each call controls XDG_CONFIG_HOME and HOME exactly.
    const auto env_of = [](std::map<std::string, std::string> values) {
        return [values](std::string_view name) -> std::optional<std::string> {
            const auto found = values.find(std::string(name));
            return found == values.end() ? std::nullopt : std::optional(found->second);
        };
    };
    // An absolute XDG_CONFIG_HOME is the base, with the autostart folder and the entry name
    // appended to it.
    EXPECT_EQ(autostart_file(env_of({{"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}})),
              fs::path("/c/autostart/org.orva.agenda.desktop.desktop"));
    // A relative XDG_CONFIG_HOME does not count.
    EXPECT_EQ(autostart_file(env_of({{"XDG_CONFIG_HOME", "c"}, {"HOME", "/h"}})),
              fs::path("/h/.config/autostart/org.orva.agenda.desktop.desktop"));
    // With neither variable set there is no place for the entry, so the result is nullopt.
    EXPECT_EQ(autostart_file(env_of({})), std::nullopt);
}

TEST(Autostart, TheEntryStartsThisProgramInTheBackground) {
    // The path contains a space, so the Exec line must quote it and add --background after it,
    // while TryExec keeps the path bare.
    const auto entry = autostart_entry("/home/anne/Mes logiciels/orva-agenda/bin/orva-agenda");
    ASSERT_TRUE(entry);
    EXPECT_NE(entry->find("\nExec=\"/home/anne/Mes logiciels/orva-agenda/bin/orva-agenda\" "
                          "--background\n"),
              std::string::npos)
        << *entry;
    EXPECT_NE(entry->find("\nTryExec=/home/anne/Mes logiciels/orva-agenda/bin/orva-agenda\n"),
              std::string::npos);
    EXPECT_TRUE(entry->starts_with("[Desktop Entry]\nType=Application\n"));
    EXPECT_NE(entry->find("\nName=ORVA Agenda\n"), std::string::npos);
    // A path an entry cannot carry is refused, not written half.
    EXPECT_FALSE(autostart_entry("/opt/a\nb/orva-agenda"));
}

// Writing creates the missing parent folders, rewriting replaces the content and leaves only one
// file in the folder, and nullopt removes the entry and succeeds again when it is already gone.
TEST(Autostart, TurningOnWritesTheEntryAndTurningOffRemovesIt) {
    test::TempDir dir;
    const fs::path entry = dir.path() / "config" / "autostart" / "org.orva.agenda.desktop.desktop";
    EXPECT_FALSE(login_start_on(entry));
    ASSERT_TRUE(set_login_start(entry, "[Desktop Entry]\n"));  // the folder is made
    EXPECT_TRUE(login_start_on(entry));
    EXPECT_EQ(read(entry), "[Desktop Entry]\n");
    ASSERT_TRUE(set_login_start(entry, "[Desktop Entry]\nName=B\n"));  // replaced whole
    EXPECT_EQ(read(entry), "[Desktop Entry]\nName=B\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(entry.parent_path()), {}), 1);
    ASSERT_TRUE(set_login_start(entry, std::nullopt));
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_TRUE(set_login_start(entry, std::nullopt));  // already off
}

// When a plain file sits where the folder should be, writing fails with a non-empty message and
// leaves that file as it was.
TEST(Autostart, FailuresSayWhyAndChangeNothing) {
    test::TempDir dir;
    // A file where the autostart folder should be.
    std::ofstream(dir.path() / "autostart") << "x";
    const auto written = set_login_start(dir.path() / "autostart" / "entry.desktop", "[Desktop]\n");
    ASSERT_FALSE(written);
    EXPECT_FALSE(written.error().empty());
    EXPECT_EQ(read(dir.path() / "autostart"), "x");
    // A folder under the entry's name is neither the start at login nor removed.
    fs::create_directories(dir.path() / "a" / "entry.desktop");
    // A directory at the entry's path is not reported as on, and asking to remove it fails and
    // leaves it in place.
    EXPECT_FALSE(login_start_on(dir.path() / "a" / "entry.desktop"));
    EXPECT_FALSE(set_login_start(dir.path() / "a" / "entry.desktop", std::nullopt));
    EXPECT_TRUE(fs::is_directory(dir.path() / "a" / "entry.desktop"));
}

// The first call creates the mark and returns true, later calls return false, and a mark whose
// folder does not exist cannot be taken.
TEST(Background, TheFirstMarkIsTakenOnce) {
    test::TempDir dir;
    EXPECT_TRUE(take_first_mark(dir.path() / "mark"));
    EXPECT_FALSE(take_first_mark(dir.path() / "mark"));
    EXPECT_FALSE(take_first_mark(dir.path() / "missing" / "mark"));
}

// Walks all eight combinations: the window hides only when login start is on, the icon is present
// and the program is not quitting; every other case closes.
TEST(Background, ThePlatformWindowHidesOnlyWhenItCanBeFoundAgain) {
    for (const bool login_start : {false, true}) {
        for (const bool icon : {false, true}) {
            for (const bool quitting : {false, true}) {
                const bool hides = login_start && icon && !quitting;
                EXPECT_EQ(platform_close_action(login_start, icon, quitting),
                          hides ? PlatformCloseAction::Hide : PlatformCloseAction::Close)
                    << login_start << icon << quitting;
            }
        }
    }
}

// Zero gives no label; any other count is printed in front of a fixed suffix.
TEST(Background, UnreadLabel) {
    EXPECT_EQ(unread_label(0), std::nullopt);
    EXPECT_EQ(unread_label(1), "1 non lu(s)");
    EXPECT_EQ(unread_label(312), "312 non lu(s)");
}

}  // namespace
}  // namespace orva::core
