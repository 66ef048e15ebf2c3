// The check run before a swap: the staged bin/orva-agenda must be a program for this machine that
// starts and says it is the offered version. A real stand-in program (update_test_fake_app) is
// copied into throw-away bundles, as is, with its ELF machine changed, or replaced by a script.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "support/update_fixtures.h"
#include "update/apply.h"
#include "update/base64.h"
#include "update/install.h"
#include "update/messages.h"
#include "update/program_check.h"
#include "update/settings.h"

namespace orva::update {
namespace {

using namespace orva::test::update;
using namespace std::chrono_literals;

// Values of the ELF header's e_machine field. The tests only switch between these two.
constexpr uint16_t EM_X86_64_NUMBER = 62;
constexpr uint16_t EM_AARCH64_NUMBER = 183;

ElfIdentity running_identity() {
    // The first 64 bytes of this test's own executable hold a 64-bit ELF header. value() throws if
    // the header does not parse, so these tests need an ELF host.
    std::string header = read_file("/proc/self/exe").substr(0, 64);
    return parse_elf_identity(header).value();
}

// A processor other than this one, as its ELF machine number.
uint16_t other_machine() {
    // Any host that is not x86-64 maps to x86-64, so the result always differs from the running
    // machine.
    return running_identity().machine == EM_X86_64_NUMBER ? EM_AARCH64_NUMBER : EM_X86_64_NUMBER;
}

void set_machine(const fs::path& program, uint16_t machine) {
    std::string bytes = read_file(program);
    // Byte 5 of an ELF header gives the byte order, where 2 means big-endian, and bytes 18-19 hold
    // e_machine. For example, 183 on a little-endian file is written as 0xB7 then 0x00, and on a
    // big-endian file as 0x00 then 0xB7.
    const bool big_endian = bytes[5] == 2;
    bytes[18] = static_cast<char>(big_endian ? machine >> 8 : machine & 0xFF);
    bytes[19] = static_cast<char>(big_endian ? machine & 0xFF : machine >> 8);
    write_file(program, bytes);
    // Mode 0755 is set after rewriting, so the program stays executable whatever mode write_file
    // leaves.
    fs::permissions(program, fs::perms(0755));
}

// Puts the stand-in program at TOP/bin/orva-agenda of `staging`, beside a data file.
void make_program_bundle(const fs::path& bundle) {
    fs::create_directories(bundle / "bin");
    // bin/orva-agenda is a copy of the ORVA_TEST_FAKE_APP program. share/version.txt holds "new"
    // so a test can tell which bundle remained.
    fs::copy_file(ORVA_TEST_FAKE_APP, bundle / "bin" / "orva-agenda");
    fs::permissions(bundle / "bin" / "orva-agenda", fs::perms(0755));
    write_file(bundle / "share" / "version.txt", "new\n");
}

// Sets the stand-in's environment for the length of a test.
class FakeEnvironment {
  public:
    // Each variable is set with overwrite enabled. The destructor only unsets the variable and
    // does not restore an earlier value.
    explicit FakeEnvironment(const std::vector<std::pair<const char*, const char*>>& values) {
        for (const auto& [name, value] : values) {
            ::setenv(name, value, 1);
            names_.push_back(name);
        }
    }
    ~FakeEnvironment() {
        for (const char* name : names_) {
            ::unsetenv(name);
        }
    }

  private:
    // The caller's pointers are stored, not copies, so each name must outlive this object; string
    // literals, as used here, do.
    std::vector<const char*> names_;
};

struct ElfCase {
    std::string name;
    std::string header;
    std::optional<ElfIdentity> expected;
};

// Builds a 20-byte header: the four magic bytes, the class byte, the byte-order byte, zero padding
// up to offset 18, then the two machine bytes. For example, header(2, 1, 62, 0) has 62 at byte 18.
std::string header(char word_class, char order, char machine_low, char machine_high) {
    std::string bytes = std::string(
                            "\x7f"
                            "ELF",
                            4) +
                        word_class + order;
    bytes.resize(18, '\0');
    return bytes + machine_low + machine_high;
}

class ElfHeader : public ::testing::TestWithParam<ElfCase> {};

TEST_P(ElfHeader, GivesTheMachine) {
    const auto& c = GetParam();
    EXPECT_EQ(parse_elf_identity(c.header), c.expected);
}

// too_short drops the last machine byte, so all 20 bytes are required. Class 1 is 32-bit and class
// 2 is 64-bit; class 3 and byte order 0 are refused. In the big-endian row the bytes 0 and 22 read
// as machine 22.
INSTANTIATE_TEST_SUITE_P(
    Table, ElfHeader,
    ::testing::Values(ElfCase{"x86_64", header(2, 1, 62, 0), ElfIdentity{2, 1, 62}},
                      ElfCase{"aarch64", header(2, 1, static_cast<char>(183), 0),
                              ElfIdentity{2, 1, 183}},
                      ElfCase{"big_endian_s390x", header(2, 2, 0, 22), ElfIdentity{2, 2, 22}},
                      ElfCase{"i386", header(1, 1, 3, 0), ElfIdentity{1, 1, 3}},
                      ElfCase{"too_short", header(2, 1, 62, 0).substr(0, 19), std::nullopt},
                      ElfCase{"script", "#!/bin/sh\necho 2.0.0\n", std::nullopt},
                      ElfCase{"unknown_class", header(3, 1, 62, 0), std::nullopt},
                      ElfCase{"unknown_byte_order", header(2, 0, 62, 0), std::nullopt}),
    [](const auto& row) { return row.param.name; });

// The first argument is the program's identity and the second is the running one. When both have
// the same machine but different classes, each side is named with its width.
TEST(Machine, NamesTheProcessorsOnBothSides) {
    const ElfIdentity x86_64{2, 1, 62};
    EXPECT_TRUE(check_machine(x86_64, x86_64));
    EXPECT_EQ(check_machine(ElfIdentity{2, 1, 183}, x86_64).error(),
              program_for_other_machine("aarch64", "x86_64"));
    EXPECT_EQ(check_machine(ElfIdentity{1, 1, 62}, x86_64).error(),
              program_for_other_machine("x86_64 32 bits", "x86_64 64 bits"));
    EXPECT_EQ(check_machine(std::nullopt, x86_64).error(), MSG_PROGRAM_NOT_ELF);
}

struct StagedCase {
    std::string name;
    // Edits the fresh bundle before the check. An empty function leaves the bundle exactly as
    // make_program_bundle made it.
    std::function<void(const fs::path& bundle)> change;
    std::vector<std::pair<const char*, const char*>> environment;
    std::string error;  // empty: the program passes
};

class StagedProgram : public ::testing::TestWithParam<StagedCase> {};

TEST_P(StagedProgram, RunsHereAsTheOfferedVersion) {
    const auto& c = GetParam();
    TempDir scratch;
    const fs::path bundle = scratch.path() / "orva-agenda";
    make_program_bundle(bundle);
    if (c.change) {
        c.change(bundle);
    }
    FakeEnvironment environment(c.environment);
    const auto started = std::chrono::steady_clock::now();
    // The offered version is "2.0.0" and the program is given one second to answer.
    auto checked = check_staged_program(bundle, "2.0.0", 1s);
    // The one-second limit must bound the whole call, including never_answers, whose program
    // hangs.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    if (c.error.empty()) {
        EXPECT_TRUE(checked) << checked.error();
    } else {
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error(), c.error);
    }
}

// The answer must equal the offered version exactly, so "2.0.0+1" is refused even though it
// differs only in build metadata. The script has no ELF header and is refused as not ELF. Exit
// status 3 and a hang under the 1-second limit each produce their own message.
INSTANTIATE_TEST_SUITE_P(
    Table, StagedProgram,
    ::testing::Values(
        StagedCase{"offered_version", {}, {{"ORVA_TEST_FAKE_VERSION", "2.0.0"}}, ""},
        StagedCase{"same_version_with_build_metadata_differs",
                   {},
                   {{"ORVA_TEST_FAKE_VERSION", "2.0.0+1"}},
                   program_other_version("2.0.0+1", "2.0.0")},
        StagedCase{"another_version",
                   {},
                   {{"ORVA_TEST_FAKE_VERSION", "1.9.0"}},
                   program_other_version("1.9.0", "2.0.0")},
        StagedCase{"another_processor",
                   [](const fs::path& bundle) {
                       // Rewrites e_machine so the copied program no longer matches this host. The
                       // expected message names it as a 64-bit little-endian program for that
                       // machine.
                       set_machine(bundle / "bin" / "orva-agenda", other_machine());
                   },
                   {{"ORVA_TEST_FAKE_VERSION", "2.0.0"}},
                   program_for_other_machine(machine_name({2, 1, other_machine()}),
                                             machine_name(running_identity()))},
        StagedCase{"script",
                   [](const fs::path& bundle) {
                       write_file(bundle / "bin" / "orva-agenda", "#!/bin/sh\necho 2.0.0\n");
                   },
                   {},
                   std::string(MSG_PROGRAM_NOT_ELF)},
        StagedCase{"fails",
                   {},
                   {{"ORVA_TEST_FAKE_VERSION", "2.0.0"}, {"ORVA_TEST_FAKE_STATUS", "3"}},
                   program_does_not_run(exit_status(3))},
        StagedCase{"never_answers", {}, {{"ORVA_TEST_FAKE_HANG", "1"}}, program_no_answer(1)}),
    [](const auto& row) { return row.param.name; });

// The whole installation, both sides, with the check as it runs by default: an archive whose
// program is built for another processor replaces nothing and leaves nothing behind.
class ForeignProgram : public ::testing::Test {
  protected:
    // The installed bundle holds "old" content, while the staged bundle carries a program for the
    // other machine and is packed into new.tar.gz. root_/tmp serves as the temporary directory so
    // a test can check that nothing is left there.
    void SetUp() override {
        root_ = scratch_.path();
        fs::create_directories(root_ / "tmp");
        apps_ = root_ / "apps";
        bundle_ = apps_ / "orva-agenda";
        write_file(bundle_ / "bin" / "orva-agenda", "old\n");
        write_file(bundle_ / "share" / "version.txt", "old\n");
        fs::permissions(apps_, fs::perms(0755));
        make_program_bundle(root_ / "staging" / "orva-agenda");
        set_machine(root_ / "staging" / "orva-agenda" / "bin" / "orva-agenda", other_machine());
        archive_file_ = root_ / "new.tar.gz";
        pack(root_ / "staging", {"orva-agenda"}, archive_file_);
        archive_ = read_file(archive_file_);
    }
    std::string expected_error() const {
        return program_for_other_machine(machine_name({2, 1, other_machine()}),
                                         machine_name(running_identity()));
    }

    TempDir scratch_;
    fs::path root_, apps_, bundle_, archive_file_;
    std::string archive_;
    // Declared last, so it is constructed after the other members and destroyed first. The program
    // would answer 2.0.0, which leaves the machine as the only reason to refuse.
    FakeEnvironment environment_{{{"ORVA_TEST_FAKE_VERSION", "2.0.0"}}};
};

TEST_F(ForeignProgram, TheUsersInstallationKeepsTheBundle) {
    InstallHooks hooks;
    hooks.temp_dir = root_ / "tmp";
    hooks.home_dir = root_;
    auto installed = install_archive({archive_, "", "2.0.0"}, bundle_, hooks);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), expected_error());
    EXPECT_EQ(read_file(bundle_ / "share" / "version.txt"), "old\n");
    // An empty tmp shows that whatever was extracted there was removed after the refusal.
    EXPECT_TRUE(fs::is_empty(root_ / "tmp"));
}

TEST_F(ForeignProgram, TheHelperKeepsTheBundle) {
    if (!have_tool("minisign")) {
        GTEST_SKIP() << "minisign is needed";
    }
    KeyPair key = KeyPair::generate(root_, "release");
    // The second argument to sign carries the version, platform and arch separated by tabs. The
    // signature passed on is the base64 form of what sign returns.
    const std::string signature = base64_encode(
        key.sign(archive_file_, "version:2.0.0\tplatform:linux\tarch:" + build_identity().arch));
    ApplySettings settings;
    settings.bundle = bundle_;
    settings.pubkey = base64_encode(read_file(key.public_file));
    settings.installed_version = "1.1.0";
    settings.arch = build_identity().arch;
    auto applied = apply_update({archive_, signature, "2.0.0"}, settings);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error(), expected_error());
    EXPECT_EQ(read_file(bundle_ / "share" / "version.txt"), "old\n");
    // Listing apps_ must show only orva-agenda, so no staging or backup directory is left beside
    // the bundle.
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(apps_)) {
        beside.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(beside, std::vector<std::string>{"orva-agenda"});
}

}  // namespace
}  // namespace orva::update
