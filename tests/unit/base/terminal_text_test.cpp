#include "base/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace orva::base {
namespace {

struct EscapeCase {
    std::string name;
    std::string text;
    std::string shown;
};

class EscapeForTerminal : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeForTerminal, ShowsControlsAsEscapes) {
    EXPECT_EQ(escape_for_terminal(GetParam().text), GetParam().shown);
}

// The final lambda makes each row's name the test name, so names must be unique valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Table, EscapeForTerminal,
    testing::Values(
        EscapeCase{"plain_text_kept", "Corrections : agenda, notes — 2 €",
                   "Corrections : agenda, notes — 2 €"},
        EscapeCase{"escape_sequence", "\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        EscapeCase{"line_controls", "a\nb\rc\td", "a\\nb\\rc\\td"},
        EscapeCase{"nul_and_delete", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
        EscapeCase{"c1_control_as_utf8",
                   "\xc2\x9b"
                   "31m",
                   "\\u009b31m"},
        EscapeCase{"lone_c1_byte",
                   "\x9b"
                   "31m",
                   "\\x9b31m"},
        EscapeCase{"invalid_utf8_bytes", "caf\xe9 \xf0\x9f", "caf\\xe9 \\xf0\\x9f"},
        EscapeCase{"bidirectional_override", "abc\xe2\x80\xaetxt.exe", "abc\\u202etxt.exe"},
        EscapeCase{"backslash_doubled", "C:\\x1b", "C:\\\\x1b"}, EscapeCase{"empty", "", ""}),
    [](const testing::TestParamInfo<EscapeCase>& row) { return row.param.name; });

}  // namespace
}  // namespace orva::base
