/*
 * Tests the desktop settings layer in several areas: strict parsing of the settings file, repairs
 * applied at load, and seeding a first server from a seed file or an environment variable. It also
 * covers refusal of files that are not small regular files, the strict JSON reader, the exact
 * serialised form, crash-consistent saving and the AppState wrapper that runs writers one at a
 * time. Fixture files are copied into a fresh TempDir under SETTINGS_FILE and read back through
 * load_settings, which takes a directory and an EnvReader. env_with builds that reader from a map,
 * so no test depends on the real environment. Tests that must survive a hang, a crash or an exit
 * run the code in a forked child and judge it by its exit status.
 */
#include "core/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "base/json_strict.h"
#include "core/app_state.h"
#include "support/temp_dir.h"

namespace orva::core {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Fixture directory resolved at build time from ORVA_TEST_DATA.
const fs::path FIXTURES = fs::path(ORVA_TEST_DATA) / "settings";

// Reads the whole file as raw bytes. If the file cannot be opened, nothing is copied and the
// result is an empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Writes the bytes unchanged through a temporary stream, which is flushed and closed at the end of
// the statement.
void write_file(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The temporary files of saves left in `dir`.
std::vector<std::string> temporaries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // Matching by prefix alone counts temporaries from any save, whatever follows the prefix.
        if (name.starts_with(SETTINGS_TMP_PREFIX)) {
            names.push_back(name);
        }
    }
    return names;
}

// Builds a fake environment. The lambda owns its copy of the map, so the reader stays valid after
// the caller's map is gone. Any name not in the map reads as unset.
EnvReader env_with(std::map<std::string, std::string> values) {
    return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
        const auto found = values.find(std::string(name));
        if (found == values.end()) {
            return std::nullopt;
        }
        return found->second;
    };
}
// Reader for an empty environment, so no seed can come from variables.
const EnvReader NO_ENV = env_with({});

// Profile with only url and label set; the other fields keep their defaults.
ServerProfile profile(std::string url, std::string label = {}) {
    ServerProfile p;
    p.url = std::move(url);
    p.label = std::move(label);
    return p;
}

// Loads a fixture file copied into a fresh configuration directory.
Settings load_fixture(const std::string& name, const EnvReader& env = NO_ENV) {
    // The loaded record is returned by value, so it does not depend on dir or the copied file
    // outliving this call.
    TempDir dir;
    fs::copy_file(FIXTURES / name, dir.path() / SETTINGS_FILE);
    return load_settings(dir.path(), env);
}

// ---- strict parsing: files that must make the whole record invalid --------------------------

class InvalidSettingsFile : public testing::TestWithParam<std::string> {};

// A rejected parse is not an error at load: load_settings falls back to the default Settings. The
// fixtures cover duplicate keys at any depth, wrong number kinds, null, trailing text, a missing
// url or height, a root that is not an object, and bytes that are not UTF-8.
TEST_P(InvalidSettingsFile, LoadsTheDefaults) {
    EXPECT_FALSE(parse_settings(read_file(FIXTURES / GetParam())).has_value());
    EXPECT_EQ(load_fixture(GetParam()), Settings{});
}

INSTANTIATE_TEST_SUITE_P(Fixtures, InvalidSettingsFile,
                         testing::Values("profile_without_url.json", "duplicate_key.json",
                                         "duplicate_nested_key.json", "negative_unsigned.json",
                                         "fractional_unsigned.json", "string_for_number.json",
                                         "null_value.json", "trailing_text.json",
                                         "window_without_height.json", "version_too_large.json",
                                         "not_an_object.json", "invalid_json.json",
                                         "not_utf8.json"),
                         [](const testing::TestParamInfo<std::string>& row) {
                             // Test names are the fixture file name up to its first dot; for
                             // example, duplicate_key.json gives duplicate_key.
                             return row.param.substr(0, row.param.find('.'));
                         });

// ---- loading and repairing ------------------------------------------------------------------

TEST(LoadSettings, CompleteFileLoadsAsWritten) {
    // Each server row lists url, label and three numeric fields in ServerProfile's member order.
    // The second row's label equals its host and port.
    Settings expected;
    expected.active = "https://agenda.example.org/";
    expected.auto_open = false;
    expected.servers = {{"https://agenda.example.org/", "Tribunal", 1700000000, 84, 1700000100},
                        {"https://other.example.org:8443/", "other.example.org:8443", 0, 0, 0}};
    // Window fields in order are width, height, maximized and zoom. A fractional width such as
    // 1280.5 must survive the load.
    expected.window = {1280.5, 800.0, true, 1.25};
    EXPECT_EQ(load_fixture("complete.json"), expected);
}

// Loading then serialising must reproduce complete.json byte for byte. That fixture therefore also
// fixes the output format: key order, indentation and number forms.
TEST(LoadSettings, CompleteFileSavesBackByteForByte) {
    const Settings loaded = load_fixture("complete.json");
    EXPECT_EQ(serialize_settings(loaded), read_file(FIXTURES / "complete.json"));
}

// urls lists the surviving profile URLs in order; active is what the load chose after repair.
struct RepairCase {
    std::string name;
    std::string fixture;
    WindowState window;
    std::vector<std::string> urls;
    std::string active;
};

class RepairAtLoad : public testing::TestWithParam<RepairCase> {};

TEST_P(RepairAtLoad, GivesTheRepairedRecord) {
    const RepairCase& c = GetParam();
    const Settings loaded = load_fixture(c.fixture);
    EXPECT_EQ(loaded.window, c.window);
    std::vector<std::string> urls;
    for (const ServerProfile& p : loaded.servers) {
        urls.push_back(p.url);
    }
    EXPECT_EQ(urls, c.urls);
    EXPECT_EQ(loaded.active, c.active);
    // Every repaired record reads back at version 1, including one loaded from a file at version
    // 7.
    EXPECT_EQ(loaded.version, 1u);
}

// Worked repairs follow. The out-of-range window ends at 860 by 4320. Zoom is pulled into the
// range 0.5 to 2.0. Non-canonical profiles are dropped, and active follows the one profile that is
// kept. A file at version 7 with an unknown key still loads its profile.
INSTANTIATE_TEST_SUITE_P(Fixtures, RepairAtLoad,
                         testing::Values(RepairCase{.name = "window_clamped",
                                                    .fixture = "window_out_of_range.json",
                                                    .window = {860, 4320, false, 1.0},
                                                    .urls = {},
                                                    .active = ""},
                                         RepairCase{.name = "zoom_above_range",
                                                    .fixture = "zoom_high.json",
                                                    .window = {1440, 920, false, 2.0},
                                                    .urls = {},
                                                    .active = ""},
                                         RepairCase{.name = "zoom_below_range",
                                                    .fixture = "zoom_low.json",
                                                    .window = {1440, 920, false, 0.5},
                                                    .urls = {},
                                                    .active = ""},
                                         RepairCase{.name = "non_canonical_profiles_dropped",
                                                    .fixture = "non_canonical_profiles.json",
                                                    .window = {1440, 920, false, 1.0},
                                                    .urls = {"https://kept.example.org/"},
                                                    .active = "https://kept.example.org/"},
                                         RepairCase{.name = "version_7_and_extra_key",
                                                    .fixture = "version_7_extra_key.json",
                                                    .window = {1440, 920, false, 1.0},
                                                    .urls = {"https://agenda.example.org/"},
                                                    .active = "https://agenda.example.org/"},
                                         RepairCase{.name = "trailing_white_space",
                                                    .fixture = "trailing_white_space.json",
                                                    .window = {},
                                                    .urls = {},
                                                    .active = ""}),
                         [](const testing::TestParamInfo<RepairCase>& row) {
                             return row.param.name;
                         });

// The directory passed need not exist. Loading must not create it: only a save writes.
TEST(LoadSettings, MissingFileGivesDefaultsAndWritesNothing) {
    TempDir dir;
    EXPECT_EQ(load_settings(dir.path() / "absent", NO_ENV), Settings{});
    EXPECT_FALSE(fs::exists(dir.path() / "absent"));
}

TEST(LoadSettings, MissingAutoOpenMeansTrue) {
    // A file holding only the version is valid, and auto_open then reads true.
    EXPECT_TRUE(parse_settings(R"({"version": 1})")->auto_open);
}

// Integer JSON numbers are accepted where width, height and zoom are doubles, whereas a string in
// a number field makes the file invalid.
TEST(LoadSettings, IntegersAreAcceptedForFloatingPointFields) {
    const auto parsed = parse_settings(R"({"window": {"width": 1000, "height": 700, "zoom": 1}})");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->window, (WindowState{1000, 700, false, 1.0}));
}

// ---- seeding a first server -------------------------------------------------------------------

struct SeedCase {
    // An empty optional means that source is absent. servers is the expected outcome, and active
    // must be its first URL, or empty when there is none.
    std::string name;
    std::optional<std::string> settings_file;
    std::optional<std::string> seed_file;
    std::optional<std::string> env_value;
    std::vector<ServerProfile> servers;
};

class SeedAtLoad : public testing::TestWithParam<SeedCase> {};

TEST_P(SeedAtLoad, SeedsAsExpected) {
    const SeedCase& c = GetParam();
    TempDir dir;
    if (c.settings_file) {
        write_file(dir.path() / SETTINGS_FILE, *c.settings_file);
    }
    if (c.seed_file) {
        write_file(dir.path() / SEED_FILE, *c.seed_file);
    }
    std::map<std::string, std::string> env;
    if (c.env_value) {
        env[std::string(SEED_ENV_VAR)] = *c.env_value;
    }
    const Settings loaded = load_settings(dir.path(), env_with(env));
    EXPECT_EQ(loaded.servers, c.servers);
    // A seeded profile also becomes the active server.
    EXPECT_EQ(loaded.active, c.servers.empty() ? "" : c.servers.front().url);
    // No save temporary may remain in the directory after any of these loads.
    EXPECT_TRUE(temporaries(dir.path()).empty());
}

// The only profile lacks its trailing slash, so it is dropped as non-canonical; that leaves no
// profile, and seeding applies.
const std::string ONLY_PROFILE_DROPPED =
    R"({"active": "https://agenda.example.org", "servers": [{"url": "https://agenda.example.org"}],
        "window": {"width": 1440, "height": 920}})";

INSTANTIATE_TEST_SUITE_P(
    Cases, SeedAtLoad,
    testing::Values(
        SeedCase{.name = "seed_file_after_dropped_profile",
                 .settings_file = ONLY_PROFILE_DROPPED,
                 .seed_file = "agenda.example.org\n",
                 .env_value = std::nullopt,
                 .servers = {profile("https://agenda.example.org/", "agenda.example.org")}},
        SeedCase{
            .name = "seed_file_with_port",
            .settings_file = std::nullopt,
            .seed_file = "  https://agenda.example.org:8443/x\r\n",
            .env_value = std::nullopt,
            .servers = {profile("https://agenda.example.org:8443/", "agenda.example.org:8443")}},
        SeedCase{.name = "invalid_seed_file_wins_over_env",
                 .settings_file = std::nullopt,
                 .seed_file = "http://agenda.example.org",
                 .env_value = "agenda.example.org",
                 .servers = {}},
        SeedCase{.name = "env_when_no_seed_file",
                 .settings_file = std::nullopt,
                 .seed_file = std::nullopt,
                 .env_value = "agenda.example.org",
                 .servers = {profile("https://agenda.example.org/", "agenda.example.org")}},
        SeedCase{.name = "env_ipv6",
                 .settings_file = std::nullopt,
                 .seed_file = std::nullopt,
                 .env_value = "[::1]:8443",
                 .servers = {profile("https://[::1]:8443/", "[::1]:8443")}},
        SeedCase{.name = "env_not_unicode",
                 .settings_file = std::nullopt,
                 .seed_file = std::nullopt,
                 .env_value = "agenda.example.org\xff",
                 .servers = {}},
        SeedCase{.name = "seed_file_not_utf8_falls_back_to_env",
                 .settings_file = std::nullopt,
                 .seed_file = "caf\xe9.example.org",
                 .env_value = "agenda.example.org",
                 .servers = {profile("https://agenda.example.org/", "agenda.example.org")}},
        SeedCase{.name = "nothing_when_profiles_survive",
                 .settings_file = R"({"servers": [{"url": "https://kept.example.org/"}],
                     "window": {"width": 1440, "height": 920}})",
                 .seed_file = "agenda.example.org",
                 .env_value = "other.example.org",
                 .servers = {profile("https://kept.example.org/")}}),
    [](const testing::TestParamInfo<SeedCase>& row) { return row.param.name; });

// ---- files that are not small regular files -------------------------------------------------

// What is put in place of the settings file or of the seed file.
enum class Planted { Fifo, LinkToDevZero, TwoMebibytes, Directory, Unreadable, LinkToRegularFile };

// readable says whether load must read the planted entry as an ordinary file. When it is false,
// the entry counts as unreadable and the server comes from the environment seed instead.
struct HostileCase {
    std::string name;
    std::string file;  // SETTINGS_FILE or SEED_FILE
    Planted planted;
    bool readable;  // read as an ordinary file
};

// A valid settings record (or seed address) padded with white space to `size` bytes.
std::string padded_content(const std::string& file, std::size_t size) {
    const std::string text = file == SEED_FILE
                                 ? "agenda.example.org"
                                 : R"({"servers": [{"url": "https://agenda.example.org/"}],
                               "window": {"width": 1440, "height": 920}})";
    // size must be at least text.size(); otherwise the unsigned subtraction wraps.
    return text + std::string(size - text.size(), ' ');
}

void plant(const fs::path& dir, const HostileCase& c) {
    const fs::path target = dir / c.file;
    switch (c.planted) {
        case Planted::Fifo:
            ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
            break;
        case Planted::LinkToDevZero:
            fs::create_symlink("/dev/zero", target);
            break;
        case Planted::TwoMebibytes:
            // Twice the size limit of valid content, so a refusal here can only come from the
            // size.
            write_file(target, padded_content(c.file, 2 * MAX_SETTINGS_FILE_BYTES));
            break;
        case Planted::Directory:
            fs::create_directory(target);
            break;
        case Planted::Unreadable:
            write_file(target, padded_content(c.file, 200));
            // No permission bits at all. The test body skips this case for the super-user.
            fs::permissions(target, fs::perms::none);
            break;
        case Planted::LinkToRegularFile:
            // A regular file of exactly MAX_SETTINGS_FILE_BYTES reached through a link is still
            // read. The size limit is therefore inclusive, and a link to an ordinary file is
            // followed.
            write_file(dir / "elsewhere", padded_content(c.file, MAX_SETTINGS_FILE_BYTES));
            fs::create_symlink(dir / "elsewhere", target);
            break;
    }
}

class HostileFileAtLoad : public testing::TestWithParam<HostileCase> {};

// The load runs in a child process with an alarm, so that a load that hangs or exhausts memory
// fails this test instead of stopping the suite.
TEST_P(HostileFileAtLoad, CountsAsUnreadable) {
    const HostileCase& c = GetParam();
    if (c.planted == Planted::Unreadable && ::geteuid() == 0) {
        GTEST_SKIP() << "file permissions do not apply to the super-user";
    }
    TempDir dir;
    plant(dir.path(), c);
    // Defaults apply for an unreadable settings file, and ORVA_APP_URL for an unreadable seed
    // file: in both cases the server comes from the environment.
    const EnvReader env = env_with({{std::string(SEED_ENV_VAR), "other.example.org"}});
    const std::string expected =
        c.readable ? "https://agenda.example.org/" : "https://other.example.org/";
    // EXPECT_EXIT runs the block in a child process. The child reports only through its exit code,
    // and std::_Exit leaves without running destructors or exit handlers. A read that blocks on a
    // FIFO or an endless device is killed by the alarm after ten seconds, which does not match
    // exit code 0.
    EXPECT_EXIT(
        {
            ::alarm(10);
            const Settings loaded = load_settings(dir.path(), env);
            const bool as_expected =
                loaded.servers.size() == 1 && loaded.servers.front().url == expected;
            std::_Exit(as_expected ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Each FIFO, link to /dev/zero, oversize file, directory and mode-000 file must count as
// unreadable, for the settings file and the seed file alike. Only a link to a regular file within
// the limit is read.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileFileAtLoad,
    testing::Values(
        HostileCase{"settings_fifo", std::string(SETTINGS_FILE), Planted::Fifo, false},
        HostileCase{"settings_link_to_dev_zero", std::string(SETTINGS_FILE), Planted::LinkToDevZero,
                    false},
        HostileCase{"settings_over_one_mebibyte", std::string(SETTINGS_FILE), Planted::TwoMebibytes,
                    false},
        HostileCase{"settings_directory", std::string(SETTINGS_FILE), Planted::Directory, false},
        HostileCase{"settings_unreadable", std::string(SETTINGS_FILE), Planted::Unreadable, false},
        HostileCase{"settings_link_to_a_file_of_one_mebibyte", std::string(SETTINGS_FILE),
                    Planted::LinkToRegularFile, true},
        HostileCase{"seed_fifo", std::string(SEED_FILE), Planted::Fifo, false},
        HostileCase{"seed_link_to_dev_zero", std::string(SEED_FILE), Planted::LinkToDevZero, false},
        HostileCase{"seed_over_one_mebibyte", std::string(SEED_FILE), Planted::TwoMebibytes, false},
        HostileCase{"seed_directory", std::string(SEED_FILE), Planted::Directory, false},
        HostileCase{"seed_unreadable", std::string(SEED_FILE), Planted::Unreadable, false},
        HostileCase{"seed_link_to_a_file_of_one_mebibyte", std::string(SEED_FILE),
                    Planted::LinkToRegularFile, true}),
    [](const testing::TestParamInfo<HostileCase>& row) { return row.param.name; });

// ---- the JSON layer against JSONTestSuite ---------------------------------------------------

TEST(JsonLayer, AcceptsEveryYFileAndRejectsEveryNFile) {
    // JSONTestSuite file prefixes mean: y_ must be accepted, n_ must be refused, and i_ may go
    // either way.
    const fs::path suite = fs::path(ORVA_SHARED_TESTDATA) / "jsontestsuite" / "test_parsing";
    if (!fs::is_directory(suite)) {
        GTEST_SKIP() << "JSONTestSuite data absent at " << suite;
    }
    int checked = 0;
    int passed = 0;
    for (const auto& entry : fs::directory_iterator(suite)) {
        const std::string name = entry.path().filename().string();
        const std::string text = read_file(entry.path());
        // Exact-size copy so that an over-read is caught by the address sanitizer.
        const std::unique_ptr<char[]> exact(new char[text.size()]);
        std::copy(text.begin(), text.end(), exact.get());
        const std::string_view input(exact.get(), text.size());
        // is_valid_json checks syntax only. parse_json_strict also builds the value and applies
        // the strict rules on duplicates and depth.
        const bool valid = base::is_valid_json(input);
        const bool built = base::parse_json_strict(input).has_value();
        (void)parse_settings(input);  // must not crash on any of them, "i_" files included
        if (name.starts_with("i_")) {
            continue;
        }
        ++checked;
        const bool expected = name.starts_with("y_");
        // Duplicate keys are valid JSON but refused by the strict builder.
        const bool expected_built = expected && !name.starts_with("y_object_duplicated_key");
        EXPECT_EQ(valid, expected) << name;
        EXPECT_EQ(built, expected_built) << name;
        // Mismatches are reported by the EXPECT_EQs above; this counter only feeds the summary
        // line.
        passed += (valid == expected && built == expected_built) ? 1 : 0;
    }
    std::cout << "[ summary ] JSONTestSuite y_/n_ files: " << passed << "/" << checked
              << " passed\n";
}

TEST(JsonLayer, NothingPassesUnreadAfterANulByte) {
    using namespace std::string_view_literals;
    // The string_view literal keeps the embedded NUL, so the reader is handed the bytes after it.
    // A reader that stopped at the NUL would accept the first document.
    EXPECT_FALSE(base::is_valid_json("{}\0 garbage"sv));
    EXPECT_FALSE(parse_settings("{\"version\": 1}\0{\"version\": 2}"sv));
    EXPECT_TRUE(parse_settings("{\"active\": \"\\u0000\"}"sv));  // an escaped NUL is fine
}

TEST(JsonLayer, ALeadingByteOrderMarkIsRefused) {
    const std::string document = R"({"version": 1, "auto_open": false})";
    ASSERT_TRUE(parse_settings(document));
    // A byte-order mark before a valid document and a byte-order mark alone are refused with the
    // same sentence.
    for (const std::string& text : {"\xEF\xBB\xBF" + document, std::string("\xEF\xBB\xBF")}) {
        EXPECT_FALSE(base::is_valid_json(text));
        EXPECT_EQ(base::read_json_strict(text).error(),
                  "the document begins with a byte-order mark");
        EXPECT_FALSE(parse_settings(text));
    }
    TempDir dir;
    write_file(dir.path() / SETTINGS_FILE, "\xEF\xBB\xBF" + document);
    // Through load_settings, a file starting with the mark counts as invalid and gives the
    // defaults.
    EXPECT_EQ(load_settings(dir.path(), NO_ENV), Settings{});
    // Inside a string the same bytes are ordinary text.
    EXPECT_TRUE(parse_settings("{\"active\": \"\xEF\xBB\xBF\"}"));
}

TEST(JsonLayer, EachRefusalSaysWhy) {
    using namespace std::string_view_literals;
    // Each strict refusal has its own sentence. Syntax errors come from the nlohmann parser and
    // pass through with its exception text, as the truncated document at the end shows.
    EXPECT_EQ(base::read_json_strict("{}\0{}"sv).error(), "the document contains a NUL byte");
    EXPECT_EQ(base::read_json_strict(R"({"a": {"b": 1, "b": 2}})").error(), "duplicate field `b`");
    // 300 opening brackets exceed the stated limit of 256 levels, so the depth sentence is chosen
    // before any syntax error.
    EXPECT_EQ(base::read_json_strict(std::string(300, '[')).error(),
              "the document is nested more than 256 levels deep");
    EXPECT_TRUE(
        base::read_json_strict("{\"a\":").error().starts_with("[json.exception.parse_error"));
    // A built document keeps integers and fractions as written when dumped: 2.5 stays 2.5 and -3
    // stays -3.
    EXPECT_EQ(base::read_json_strict(R"({"a": [1, 2.5, -3]})")->dump(), R"({"a":[1,2.5,-3]})");
}

TEST(JsonLayer, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    // 100000 open brackets would exhaust the stack of a parser that recursed once per level. The
    // depth check must refuse them without recursing that deep.
    const std::string deep(100000, '[');
    EXPECT_FALSE(base::parse_json_strict(deep).has_value());
    EXPECT_FALSE(parse_settings(deep).has_value());
    // 300 balanced levels are valid syntax but exceed the builder's depth limit, so is_valid_json
    // accepts them while parse_json_strict refuses them.
    const std::string balanced = std::string(300, '[') + std::string(300, ']');
    EXPECT_TRUE(base::is_valid_json(balanced));
    EXPECT_FALSE(base::parse_json_strict(balanced).has_value());
}

// ---- the file format --------------------------------------------------------------------------

TEST(SerializeSettings, DefaultRecordHasTheExactFileForm) {
    // Two-space indentation, fixed key order, doubles always written with a decimal point, and no
    // trailing newline. The default record has version 1, an empty active, auto_open true, no
    // servers, and a 1440 by 920 window at zoom 1.0.
    EXPECT_EQ(serialize_settings(Settings{}),
              "{\n"
              "  \"version\": 1,\n"
              "  \"active\": \"\",\n"
              "  \"auto_open\": true,\n"
              "  \"servers\": [],\n"
              "  \"window\": {\n"
              "    \"width\": 1440.0,\n"
              "    \"height\": 920.0,\n"
              "    \"maximized\": false,\n"
              "    \"zoom\": 1.0\n"
              "  }\n"
              "}");
}

// ---- saving -----------------------------------------------------------------------------------

Settings sample_settings() {
    Settings s;
    s.active = "https://agenda.example.org/";
    // A label with a non-ASCII character, quotes and a newline tests string escaping on save and
    // on reload.
    s.servers = {profile("https://agenda.example.org/", "Cour d’appel \"A\"\n")};
    s.window = {1024.25, 768, true, 1.1};
    return s;
}

TEST(SaveSettings, CreatesTheDirectoryLeavesNoTemporaryAndReloadsTheSameRecord) {
    TempDir dir;
    // Two missing parent levels show that save_settings creates the whole directory path.
    const fs::path config = dir.path() / "a" / "b" / "org.orva.agenda.desktop";
    ASSERT_TRUE(save_settings(config, sample_settings()));
    EXPECT_TRUE(temporaries(config).empty());
    EXPECT_EQ(load_settings(config, NO_ENV), sample_settings());
}

TEST(SaveSettings, ReportsEachFailureWithItsSentence) {
    TempDir dir;
    write_file(dir.path() / "file", "x");
    // A regular file in place of a parent directory makes directory creation fail with
    // MSG_CONFIG_DIR.
    EXPECT_EQ(save_settings(dir.path() / "file" / "sub", Settings{}).error(), MSG_CONFIG_DIR);

    Settings not_finite;
    // A NaN zoom and a label that is not UTF-8 both give MSG_NOT_SERIALIZABLE.
    not_finite.window.zoom = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(save_settings(dir.path(), not_finite).error(), MSG_NOT_SERIALIZABLE);
    Settings not_utf8;
    not_utf8.servers = {profile("https://agenda.example.org/", "\xff")};
    not_utf8.active = "https://agenda.example.org/";
    EXPECT_EQ(save_settings(dir.path(), not_utf8).error(), MSG_NOT_SERIALIZABLE);

    // A directory in place of the settings file: the rename fails, and the temporary file goes.
    fs::create_directory(dir.path() / SETTINGS_FILE);
    EXPECT_EQ(save_settings(dir.path(), Settings{}).error(), MSG_NOT_SAVED);
    EXPECT_TRUE(temporaries(dir.path()).empty());
}

// Whatever is planted in the folder under the old temporary name, a link above all, is never
// written through, and the settings file that results is a plain file.
TEST(SaveSettings, NeverWritesThroughAPlantedLink) {
    TempDir dir;
    const fs::path victim = dir.path() / "victim";
    write_file(victim, "précieux");
    fs::create_symlink(victim, dir.path() / "desktop-settings.json.tmp");
    // Two saves in a row show that neither the first save nor a later one writes through the
    // planted name.
    for (int save = 0; save < 2; ++save) {
        ASSERT_TRUE(save_settings(dir.path(), sample_settings()));
    }
    // The file the link points to keeps its original bytes.
    EXPECT_EQ(read_file(victim), "précieux");
    EXPECT_TRUE(fs::is_symlink(dir.path() / "desktop-settings.json.tmp"));
    EXPECT_FALSE(fs::is_symlink(dir.path() / SETTINGS_FILE));
    EXPECT_EQ(load_settings(dir.path(), NO_ENV), sample_settings());
    EXPECT_TRUE(temporaries(dir.path()).empty());
}

TEST(SaveSettings, FileModeIsAllLessTheCreationMask) {
    TempDir dir;
    // The mask is restored right after the save, so tests that run later keep the previous mask.
    // Under 027, only owner read/write and group read remain, giving 0640.
    const mode_t previous = ::umask(027);
    const auto saved = save_settings(dir.path(), sample_settings());
    ::umask(previous);
    ASSERT_TRUE(saved);
    struct stat info {};
    ASSERT_EQ(::stat((dir.path() / SETTINGS_FILE).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// A crash at any step of a save leaves either the previous or the new complete file: the save
// runs in a child process that dies at the chosen step, then the parent loads the directory.
class SaveInterrupted : public testing::TestWithParam<SaveStep> {};

TEST_P(SaveInterrupted, LeavesTheOldOrTheNewCompleteFile) {
    TempDir dir;
    Settings old_settings;
    old_settings.auto_open = false;
    ASSERT_TRUE(save_settings(dir.path(), old_settings));
    const std::string old_text = read_file(dir.path() / SETTINGS_FILE);
    const Settings new_settings = sample_settings();

    // fork copies the whole test process. The child runs the save with a hook called at each
    // SaveStep and exits as soon as the chosen step is reached.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        (void)save_settings(dir.path(), new_settings, [&](SaveStep step) {
            if (step == GetParam()) {
                _exit(0);  // dies here, as a crash would: no clean-up, no return
            }
            return true;
        });
        // Exit code 1 means the save ran to its end without reaching the chosen step, which the
        // parent treats as a failure.
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must have died at the step with code 0, not finished the save.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const std::string text = read_file(dir.path() / SETTINGS_FILE);
    // From Renamed on, the new file is in place. Before that step, the old file must be
    // byte-identical to what was there.
    const bool renamed = GetParam() == SaveStep::Renamed || GetParam() == SaveStep::SyncedDirectory;
    if (renamed) {
        EXPECT_EQ(parse_settings(text), new_settings);
    } else {
        EXPECT_EQ(text, old_text);
    }
    EXPECT_EQ(load_settings(dir.path(), NO_ENV), renamed ? new_settings : old_settings);
    // The next save after the crash succeeds, beside any temporary file the crash left.
    ASSERT_TRUE(save_settings(dir.path(), new_settings));
    EXPECT_EQ(load_settings(dir.path(), NO_ENV), new_settings);
}

// Maps a SaveStep to its test name by integer value, so NAMES must follow the enumerator order.
std::string save_step_name(const testing::TestParamInfo<SaveStep>& row) {
    static const char* const NAMES[] = {"CreatedDirectory", "WroteTemporary", "SyncedTemporary",
                                        "Renamed", "SyncedDirectory"};
    return NAMES[static_cast<int>(row.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryStep, SaveInterrupted,
                         testing::Values(SaveStep::CreatedDirectory, SaveStep::WroteTemporary,
                                         SaveStep::SyncedTemporary, SaveStep::Renamed,
                                         SaveStep::SyncedDirectory),
                         save_step_name);

// ---- default labels ---------------------------------------------------------------------------

TEST(DefaultLabel, IsHostAndExplicitPort) {
    // The label is the host plus any explicit port, without scheme or slash; text that is not a
    // URL comes back unchanged.
    EXPECT_EQ(default_label("https://agenda.example.org/"), "agenda.example.org");
    EXPECT_EQ(default_label("https://agenda.example.org:8443/"), "agenda.example.org:8443");
    EXPECT_EQ(default_label("https://[2001:db8::1]:444/"), "[2001:db8::1]:444");
    EXPECT_EQ(default_label("not a url"), "not a url");
}

// ---- the configuration directory ----------------------------------------------------------------

TEST(ResolveConfigDir, PrefersAnAbsoluteXdgConfigHome) {
    // XDG_CONFIG_HOME is used only when it is an absolute path. Otherwise HOME/.config is used.
    // With neither variable set, there is no directory.
    EXPECT_EQ(resolve_config_dir(env_with({{"XDG_CONFIG_HOME", "/x/cfg"}, {"HOME", "/home/u"}})),
              fs::path("/x/cfg/org.orva.agenda.desktop"));
    EXPECT_EQ(resolve_config_dir(env_with({{"XDG_CONFIG_HOME", "rel"}, {"HOME", "/home/u"}})),
              fs::path("/home/u/.config/org.orva.agenda.desktop"));
    EXPECT_EQ(resolve_config_dir(NO_ENV), std::nullopt);
}

// ---- AppState ---------------------------------------------------------------------------------

TEST(AppState, WriterChangesAreSavedAndVisibleToSnapshots) {
    TempDir dir;
    // AppState holds the configuration directory and the in-memory record. Judging by these tests,
    // update_settings applies a writer to the record and then saves it.
    AppState state(dir.path(), Settings{});
    ASSERT_TRUE(state.update_settings([](Settings& s) -> base::Result<void, std::string> {
        s.auto_open = false;
        return {};
    }));
    // The snapshot shows the change in memory, and the reload shows that the same change reached
    // disk.
    EXPECT_FALSE(settings_snapshot(state).auto_open);
    EXPECT_FALSE(load_settings(dir.path(), NO_ENV).auto_open);
}

TEST(AppState, FailedSaveKeepsTheChangeInMemory) {
    TempDir dir;
    write_file(dir.path() / "file", "x");
    AppState state(dir.path() / "file" / "cfg", Settings{});
    const auto result = state.update_settings([](Settings& s) -> base::Result<void, std::string> {
        s.auto_open = false;
        return {};
    });
    // The save error is returned, yet the change stays in memory.
    EXPECT_EQ(result.error(), MSG_CONFIG_DIR);
    EXPECT_FALSE(settings_snapshot(state).auto_open);
}

TEST(AppState, RefusedChangeIsNotSaved) {
    TempDir dir;
    AppState state(dir.path(), Settings{});
    // A writer that returns an error aborts the update and nothing is saved, so the settings file
    // never appears.
    const auto result = state.update_settings([](Settings&) -> base::Result<void, std::string> {
        return base::unexpected(std::string("Non."));
    });
    EXPECT_EQ(result.error(), "Non.");
    EXPECT_FALSE(fs::exists(dir.path() / SETTINGS_FILE));
}

TEST(AppState, WriterThatThrowsMakesTheLockUnusable) {
    TempDir dir;
    Settings initial;
    initial.auto_open = false;
    AppState state(dir.path(), initial);
    const auto failed = state.update_settings([](Settings& s) -> base::Result<void, std::string> {
        s.auto_open = true;
        throw std::runtime_error("half-way");
    });
    // An exception inside a writer marks the settings unusable. Snapshots then give the defaults,
    // and every later update fails with MSG_SETTINGS_UNAVAILABLE.
    EXPECT_EQ(failed.error(), MSG_SETTINGS_UNAVAILABLE);
    EXPECT_FALSE(state.settings_usable());
    EXPECT_EQ(settings_snapshot(state), Settings{});  // defaults, not the half-changed record
    const auto later =
        state.update_settings([](Settings&) -> base::Result<void, std::string> { return {}; });
    EXPECT_EQ(later.error(), MSG_SETTINGS_UNAVAILABLE);
}

TEST(AppState, ConcurrentWritersNeverInterleaveSaves) {
    TempDir dir;
    AppState state(dir.path(), Settings{});
    std::vector<std::thread> writers;
    // Four threads make 25 updates each. Afterwards the file on disk must equal the final
    // in-memory record, which would not hold if saves overlapped.
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&state, w] {
            for (int i = 0; i < 25; ++i) {
                (void)state.update_settings([&](Settings& s) -> base::Result<void, std::string> {
                    s.window.width = 1000 + w * 100 + i;
                    return {};
                });
            }
        });
    }
    for (auto& t : writers) {
        t.join();
    }
    EXPECT_EQ(load_settings(dir.path(), NO_ENV), settings_snapshot(state));
}

TEST(AppState, PopupNumbersStartAtOneAndDownloadsAreTracked) {
    // Popup numbers and downloads involve no file access here, so a directory that does not exist
    // is enough.
    AppState state("/nonexistent", Settings{});
    // Popup numbers count up from 1.
    EXPECT_EQ(state.next_popup_number(), 1u);
    EXPECT_EQ(state.next_popup_number(), 2u);
    state.add_download("https://a.example.org/f.pdf", "f.pdf");
    EXPECT_EQ(state.find_download("https://a.example.org/f.pdf"), "f.pdf");
    // find_download leaves the entry in place, while take_download removes it, so a second take
    // gives nullopt.
    EXPECT_EQ(state.take_download("https://a.example.org/f.pdf"), "f.pdf");
    EXPECT_EQ(state.take_download("https://a.example.org/f.pdf"), std::nullopt);
}

}  // namespace
}  // namespace orva::core
