/*
 * Tests the helpers that turn the program path into desktop entry text and that edit the default
 * handler list. quote_exec_argument quotes a path for an Exec line, and desktop_entry_for_program
 * rewrites a template's main group with that quoted path. set_default_handler and
 * restore_default_handler must undo each other exactly for each file shape in the table.
 */
#include "core/desktop_entry.h"

#include <gtest/gtest.h>

namespace orva::core {
namespace {

// quoted is nullopt where the argument must be refused.
struct QuoteCase {
    std::string name;
    std::string argument;
    std::optional<std::string> quoted;
};

class QuoteExecArgument : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteExecArgument, QuotesOnlyWhatTheFormatReserves) {
    EXPECT_EQ(quote_exec_argument(GetParam().argument), GetParam().quoted);
}

// Quotes are added only for spaces or reserved characters, and non-ASCII text needs none. For the
// backslash row, the one backslash in the input becomes two inside the quotes, then four after the
// string escape. % is doubled to %% both inside and outside quotes. Line breaks, tabs, invalid
// UTF-8 and empty input are refused.
INSTANTIATE_TEST_SUITE_P(
    Table, QuoteExecArgument,
    testing::Values(QuoteCase{"plain_path", "/opt/orva-agenda/bin/orva-agenda",
                              "/opt/orva-agenda/bin/orva-agenda"},
                    QuoteCase{"space", "/home/a/Mon Bundle/bin/orva-agenda",
                              "\"/home/a/Mon Bundle/bin/orva-agenda\""},
                    QuoteCase{"non_ascii_needs_no_quotes", "/home/é/bin/orva-agenda",
                              "/home/é/bin/orva-agenda"},
                    QuoteCase{"reserved_without_escape", "/a/it's;(x)~&|<>*?#/b",
                              "\"/a/it's;(x)~&|<>*?#/b\""},
                    // Inside quotes \" \` \$ \\; then the string escape doubles every backslash.
                    QuoteCase{"double_quote", "/a/\"b", "\"/a/\\\\\"b\""},
                    QuoteCase{"dollar_and_grave", "/a/$HOME`x`", "\"/a/\\\\$HOME\\\\`x\\\\`\""},
                    QuoteCase{"backslash", "/a\\b", "\"/a\\\\\\\\b\""},
                    QuoteCase{"percent_doubled", "/a/100%", "/a/100%%"},
                    QuoteCase{"percent_in_quotes", "/a b/%u", "\"/a b/%%u\""},
                    QuoteCase{"line_break_refused", "/a\nb", std::nullopt},
                    QuoteCase{"tab_refused", "/a\tb", std::nullopt},
                    QuoteCase{"invalid_utf8_refused", "/a/\xFF", std::nullopt},
                    QuoteCase{"empty_refused", "", std::nullopt}),
    [](const testing::TestParamInfo<QuoteCase>& row) { return row.param.name; });

// A main group with an Exec line, plus an action group with its own Exec, to show that only the
// first one is rewritten.
constexpr std::string_view TEMPLATE =
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=ORVA Agenda\n"
    "Exec=orva-agenda %u\n"
    "Icon=orva-agenda\n"
    "MimeType=x-scheme-handler/orva-agenda;\n"
    "\n"
    "[Desktop Action new]\n"
    "Exec=orva-agenda --other\n";

// The old Exec line is dropped, and TryExec and the new Exec are added at the end of the main
// group, before the blank line. The action group is untouched.
TEST(DesktopEntryForProgram, ReplacesExecOfTheMainGroupOnly) {
    const auto entry = desktop_entry_for_program(TEMPLATE, "/srv/Mon Bundle/bin/orva-agenda");
    ASSERT_TRUE(entry.has_value()) << entry.error();
    EXPECT_EQ(*entry,
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=ORVA Agenda\n"
              "Icon=orva-agenda\n"
              "MimeType=x-scheme-handler/orva-agenda;\n"
              "TryExec=/srv/Mon Bundle/bin/orva-agenda\n"
              "Exec=\"/srv/Mon Bundle/bin/orva-agenda\" %u\n"
              "\n"
              "[Desktop Action new]\n"
              "Exec=orva-agenda --other\n");
}

// The template's Exec has no %u, yet the result ends with %u. TryExec is unquoted, so its one
// backslash only gets the string-escape doubling to two, while Exec doubles twice, to four.
TEST(DesktopEntryForProgram, TryExecKeepsTheStringEscapeOfBackslashes) {
    const auto entry = desktop_entry_for_program("[Desktop Entry]\nExec=x\n", "/a\\b/orva-agenda");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(*entry,
              "[Desktop Entry]\nTryExec=/a\\\\b/orva-agenda\n"
              "Exec=\"/a\\\\\\\\b/orva-agenda\" %u\n");
}

// A path with a line break and a template without a [Desktop Entry] group are both errors.
TEST(DesktopEntryForProgram, RefusesWhatAnEntryCannotCarry) {
    EXPECT_FALSE(desktop_entry_for_program(TEMPLATE, "/a\nb/orva-agenda").has_value());
    EXPECT_FALSE(desktop_entry_for_program("Exec=x\n", "/a/orva-agenda").has_value());
}

// The handler key and value shared by every DefaultHandler row.
constexpr std::string_view MIME = "x-scheme-handler/orva-agenda";
constexpr std::string_view ID = "org.orva.agenda.desktop.desktop";

// previous is the value that set_default_handler must report as replaced, or nullopt when the key
// was absent.
struct HandlerCase {
    std::string name;
    std::string before;
    std::string after;
    std::optional<std::string> previous;
};

class DefaultHandler : public testing::TestWithParam<HandlerCase> {};

// Restoring with the reported previous value must give back the input byte for byte, so a group or
// key that was added is removed again and a replaced value is put back.
TEST_P(DefaultHandler, SetsTheKeyAndRestoresTheFileExactly) {
    const HandlerCase& c = GetParam();
    const DefaultHandlerEdit edit = set_default_handler(c.before, MIME, ID);
    EXPECT_EQ(edit.text, c.after);
    EXPECT_EQ(edit.previous, c.previous);
    EXPECT_EQ(restore_default_handler(edit.text, MIME, ID, edit.previous), c.before);
}

// Empty input gets a new group. A file with only other groups gets the group appended after a
// blank line. An existing group gets the key at its end, before the blank line and the next group.
// An existing key is replaced in place and its old value returned.
INSTANTIATE_TEST_SUITE_P(
    Table, DefaultHandler,
    testing::Values(
        HandlerCase{"no_file", "",
                    "[Default Applications]\n" + std::string(MIME) + "=" + std::string(ID) + ";\n",
                    std::nullopt},
        HandlerCase{"other_group_only", "[Added Associations]\ntext/plain=gedit.desktop;\n",
                    "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n" +
                        std::string(MIME) + "=" + std::string(ID) + ";\n",
                    std::nullopt},
        HandlerCase{"appended_to_group_before_next",
                    "[Default Applications]\ntext/html=firefox.desktop\n\n[Added "
                    "Associations]\nx=y\n",
                    "[Default Applications]\ntext/html=firefox.desktop\n" + std::string(MIME) +
                        "=" + std::string(ID) + ";\n\n[Added Associations]\nx=y\n",
                    std::nullopt},
        HandlerCase{"replaced_in_place",
                    "[Default Applications]\n" + std::string(MIME) +
                        "=old.desktop;\ntext/html=firefox.desktop\n",
                    "[Default Applications]\n" + std::string(MIME) + "=" + std::string(ID) +
                        ";\ntext/html=firefox.desktop\n",
                    "old.desktop;"}),
    [](const testing::TestParamInfo<HandlerCase>& row) { return row.param.name; });

// With no previous value, restore leaves the key alone when its value is another handler rather
// than this program's entry.
TEST(DefaultHandler, RestoreLeavesAnotherChoiceAlone) {
    const std::string chosen = "[Default Applications]\n" + std::string(MIME) + "=other.desktop;\n";
    EXPECT_EQ(restore_default_handler(chosen, MIME, ID, std::nullopt), chosen);
}

}  // namespace
}  // namespace orva::core
