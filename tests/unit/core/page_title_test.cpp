// Reading page titles: the unread counter, the call marker and caller, and the window title.
#include "core/page_title.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace orva::core {
namespace {

// The receiver marker; a title counts as a call only when this opens it, possibly after white
// space and possibly repeated.
const std::string PHONE = "\xF0\x9F\x93\x9E";  // U+1F4DE
// The separator that ends the caller's name; the SeparatorNeedsItsSpaces row shows that the
// trailing space is required.
const std::string DOT = " \xC2\xB7 ";          // space, U+00B7, space

struct TitleCase {
    std::string name;
    std::string title;
    // TitleFacts defaults to no count, no call and no caller; the designated initialisers in the
    // rows set only what each one expects.
    TitleFacts facts;
};

class ReadPageTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ReadPageTitleTest, ReadsCountCallAndCaller) {
    EXPECT_EQ(read_page_title(GetParam().title), GetParam().facts);
}

// The counter is read as a signed 64-bit value. The Largest and Smallest rows hit these bounds
// exactly, and one past either gives no count at all.
constexpr int64_t MAX = std::numeric_limits<int64_t>::max();
constexpr int64_t MIN = std::numeric_limits<int64_t>::min();

// 100 scalar values of two bytes each ("é"), then the 80 kept.
std::string accents(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // Each append is one scalar value of two bytes, so 80 kept scalars are 160 bytes; this
        // shows the caller cut counts scalar values, not bytes.
        text += "\xC3\xA9";
    }
    return text;
}

// The counter must open the title after any leading white space, a no-break space included. White
// space may come before ")" but not after "(", and one optional sign is followed by ASCII digits,
// with leading zeros allowed. The first ")" closes the counter. For a call, the marker comes first
// and the caller runs to the first separator, keeping its trailing spaces. A counter found before
// any separator means there is no caller.
INSTANTIATE_TEST_SUITE_P(
    Titles, ReadPageTitleTest,
    ::testing::Values(
        TitleCase{"Counter", "(3) Agenda", {.unread = 3}}, TitleCase{"NoCounter", "Agenda", {}},
        TitleCase{"Empty", "", {}},
        TitleCase{"LeadingWhiteSpace", " \t\n(3) Agenda", {.unread = 3}},
        TitleCase{"LeadingNoBreakSpace", "\xC2\xA0(3) Agenda", {.unread = 3}},
        TitleCase{"SpaceBeforeClosing", "(3 ) Agenda", {.unread = 3}},
        TitleCase{"TabBeforeClosing", "(3\t) Agenda", {.unread = 3}},
        TitleCase{"SpaceAfterOpening", "( 3) Agenda", {}},
        TitleCase{"LetterInside", "(3a) Agenda", {}}, TitleCase{"OnlyLetters", "(abc) Agenda", {}},
        TitleCase{"Nothing inside", "() Agenda", {}},
        TitleCase{"PlusSign", "(+3) Agenda", {.unread = 3}},
        TitleCase{"MinusSign", "(-2) Agenda", {.unread = -2}},
        TitleCase{"LonePlus", "(+) Agenda", {}}, TitleCase{"LoneMinus", "(-) Agenda", {}},
        TitleCase{"TwoSigns", "(+-3) Agenda", {}}, TitleCase{"SignAfterDigits", "(3-) Agenda", {}},
        TitleCase{"LeadingZeros", "(007) Agenda", {.unread = 7}},
        TitleCase{"NonAsciiDigit", "(\xD9\xA3) Agenda", {}},  // U+0663 ARABIC-INDIC THREE
        TitleCase{"Largest", "(9223372036854775807)", {.unread = MAX}},
        TitleCase{"Overflow", "(9223372036854775808)", {}},
        TitleCase{"Smallest", "(-9223372036854775808)", {.unread = MIN}},
        TitleCase{"NegativeOverflow", "(-9223372036854775809)", {}},
        TitleCase{"NoClosing", "(3 Agenda", {}},
        TitleCase{"FirstClosingCounts", "(3)(4) Agenda", {.unread = 3}},
        TitleCase{"ClosingBeforeOpening", ")(3) Agenda", {}},
        TitleCase{"CounterNotAtStart", "Agenda (3)", {}},
        TitleCase{"CallWithCaller",
                  PHONE + " Marie Curie" + DOT + "(4) Agenda",
                  {.unread = 4, .call = true, .caller = "Marie Curie"}},
        TitleCase{"CallWithoutCaller", PHONE + "(2) Agenda", {.unread = 2, .call = true}},
        TitleCase{"ReceiverAlone", PHONE, {.call = true}},
        TitleCase{"ReceiverRepeated",
                  PHONE + PHONE + "  Jean" + DOT + "(1) Agenda",
                  {.unread = 1, .call = true, .caller = "Jean"}},
        TitleCase{"WhiteSpaceBeforeReceiver",
                  "  " + PHONE + " Jean" + DOT + "(1)",
                  {.unread = 1, .call = true, .caller = "Jean"}},
        TitleCase{"CallerKeepsItsSpaces",
                  PHONE + " Jean  " + DOT + "(1)",
                  {.unread = 1, .call = true, .caller = "Jean  "}},
        TitleCase{"WhiteSpaceAfterSeparatorSkipped",
                  PHONE + " Jean" + DOT + "   (5) Agenda",
                  {.unread = 5, .call = true, .caller = "Jean"}},
        TitleCase{"CounterFirstMeansNoCaller",
                  PHONE + " (2) Agenda" + DOT + "Marie",
                  {.unread = 2, .call = true}},
        TitleCase{"FirstSeparatorEndsTheCaller",
                  PHONE + " A" + DOT + "B" + DOT + "(3)",
                  {.call = true, .caller = "A"}},
        TitleCase{"SeparatorNeedsItsSpaces", PHONE + " Jean \xC2\xB7(3)", {.call = true}},
        TitleCase{"CallerWithoutCounter",
                  PHONE + " Jean" + DOT + "Agenda",
                  {.call = true, .caller = "Jean"}},
        TitleCase{"CallerCutTo80Scalars",
                  PHONE + " " + accents(100) + DOT + "(1)",
                  {.unread = 1, .call = true, .caller = accents(80)}},
        TitleCase{"CallerOf80Kept",
                  PHONE + " " + accents(80) + DOT + "(1)",
                  {.unread = 1, .call = true, .caller = accents(80)}},
        TitleCase{"ReceiverNotAtStart", "Agenda " + PHONE + " Jean" + DOT + "(3)", {}},
        TitleCase{"SeparatorWithoutReceiver", "Jean" + DOT + "(3) Agenda", {}}),
    [](const auto& row) {
        // Row names become test names, which gtest accepts only as letters, digits and
        // underscores, so the name "Nothing inside" loses its space here.
        std::string name = row.param.name;
        std::erase(name, ' ');
        return name;
    });

struct WindowTitleCase {
    std::string name;
    std::string page_title;
    std::string window_title;
};

class WindowTitleTest : public ::testing::TestWithParam<WindowTitleCase> {};

TEST_P(WindowTitleTest, FollowsThePageTitle) {
    // The page title is trimmed of white space, Unicode spaces included, and the fixed suffix is
    // appended, while inner spaces are kept. An empty or blank title gives the fixed text alone.
    EXPECT_EQ(window_title(GetParam().page_title), GetParam().window_title);
}

INSTANTIATE_TEST_SUITE_P(
    Titles, WindowTitleTest,
    ::testing::Values(
        WindowTitleCase{"Plain", "Notes", "Notes \xE2\x80\x94 ORVA Agenda"},
        WindowTitleCase{"SurroundingSpaces", "  Agenda  ", "Agenda \xE2\x80\x94 ORVA Agenda"},
        WindowTitleCase{"UnicodeSpaces", "\xE2\x80\x83Notes\n\xC2\xA0",
                        "Notes \xE2\x80\x94 ORVA Agenda"},
        WindowTitleCase{"Counter", "(3) Agenda", "(3) Agenda \xE2\x80\x94 ORVA Agenda"},
        WindowTitleCase{"InnerSpacesKept", "a  b", "a  b \xE2\x80\x94 ORVA Agenda"},
        WindowTitleCase{"Empty", "", "ORVA Agenda"},
        WindowTitleCase{"Blank", " \t\n\xE2\x80\x83", "ORVA Agenda"}),
    [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace orva::core
