// Semantic versions (parsing, precedence, build metadata) and RFC 3339 dates.
#include <gtest/gtest.h>

#include "update/rfc3339.h"
#include "update/semver.h"

namespace orva::update {
namespace {

// Parameter names may only hold letters, digits and underscores, so every other character becomes
// '_'; "1.0.0-alpha" gives "1_0_0_alpha".
std::string test_name(std::string name) {
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

struct ParseCase {
    std::string name;
    std::string input;
    bool valid;
};

class SemVerParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(SemVerParse, AcceptsOnlySemanticVersions) {
    const auto& c = GetParam();
    auto parsed = parse_semver(c.input);
    ASSERT_EQ(parsed.has_value(), c.valid) << c.input;
    if (parsed) {
        // Accepted input must print back exactly, so identifiers such as "007" in build metadata
        // are kept as written.
        EXPECT_EQ(parsed->to_string(), c.input);
    } else {
        // A rejection message must quote the input somewhere.
        EXPECT_NE(parsed.error().find(c.input), std::string::npos) << parsed.error();
    }
}

// 18446744073709551615 is the largest 64-bit unsigned value and is accepted, while one more is
// rejected as overflow. Leading zeros are refused in version numbers and numeric pre-release
// identifiers but allowed in build metadata.
INSTANTIATE_TEST_SUITE_P(
    Table, SemVerParse,
    ::testing::Values(
        ParseCase{"plain", "1.2.3", true},
        ParseCase{"pre_and_build", "1.0.0-alpha.1+build.007", true},
        ParseCase{"hyphens_in_identifiers", "1.0.0-x-y-z.--", true},
        ParseCase{"max_u64", "18446744073709551615.0.0", true},
        ParseCase{"two_parts", "1.2", false}, ParseCase{"four_parts", "1.2.3.4", false},
        ParseCase{"leading_zero", "01.2.3", false},
        ParseCase{"leading_zero_pre", "1.2.3-01", false},
        ParseCase{"leading_zero_build_ok", "1.2.3+01", true},
        ParseCase{"empty_pre", "1.2.3-", false}, ParseCase{"empty_identifier", "1.2.3-a..b", false},
        ParseCase{"bad_char", "1.2.3-a_b", false}, ParseCase{"leading_v_not_here", "v1.2.3", false},
        ParseCase{"space", "1.2.3 ", false},
        ParseCase{"overflow", "18446744073709551616.0.0", false},
        ParseCase{"negative", "-1.2.3", false}),
    [](const auto& row) { return row.param.name; });

TEST(SemVer, EmptyAndLeadingV) {
    EXPECT_FALSE(parse_semver("").has_value());
    // Every leading 'v' is removed, not just one, so "vvv" leaves an empty string.
    EXPECT_EQ(strip_leading_v("vv1.2.0"), "1.2.0");
    EXPECT_EQ(strip_leading_v("1.2.0"), "1.2.0");
    EXPECT_EQ(strip_leading_v("vvv"), "");
}

struct OrderCase {
    std::string lower;
    std::string higher;
    bool by_build_only;  // equal precedence, ordered by build metadata
};

class SemVerOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SemVerOrder, LowerRanksBelowHigher) {
    const auto& c = GetParam();
    auto a = parse_semver(c.lower);
    auto b = parse_semver(c.higher);
    ASSERT_TRUE(a && b);
    // compare_with_build must order each pair strictly in both directions. compare_precedence
    // ignores build metadata, so by_build_only rows tie there.
    EXPECT_TRUE(compare_with_build(*a, *b) < 0);
    EXPECT_TRUE(compare_with_build(*b, *a) > 0);
    if (c.by_build_only) {
        EXPECT_TRUE(compare_precedence(*a, *b) == 0);
    } else {
        EXPECT_TRUE(compare_precedence(*a, *b) < 0);
    }
}

// The 20- and 21-digit identifiers exceed 64 bits yet still compare as numbers, and 'Z' sorts
// below 'a' by character code. In build metadata, numbers compare by value (9 < 10), "1" ranks
// below "01", numbers rank below text, and a list ranks below a longer one with the same start.
// The last row shows that precedence decides before build metadata does.
INSTANTIATE_TEST_SUITE_P(
    Table, SemVerOrder,
    ::testing::Values(
        // The precedence chain of Semantic Versioning 2.0.0.
        OrderCase{"1.0.0-alpha", "1.0.0-alpha.1", false},
        OrderCase{"1.0.0-alpha.1", "1.0.0-alpha.beta", false},
        OrderCase{"1.0.0-alpha.beta", "1.0.0-beta", false},
        OrderCase{"1.0.0-beta", "1.0.0-beta.2", false},
        OrderCase{"1.0.0-beta.2", "1.0.0-beta.11", false},
        OrderCase{"1.0.0-beta.11", "1.0.0-rc.1", false}, OrderCase{"1.0.0-rc.1", "1.0.0", false},
        OrderCase{"1.9.0", "1.10.0", false}, OrderCase{"1.10.0", "2.0.0", false},
        OrderCase{"2.0.9", "2.0.10", false},
        OrderCase{"1.0.0-99999999999999999999", "1.0.0-100000000000000000000", false},
        OrderCase{"1.0.0-Z", "1.0.0-a", false},
        // Build metadata when everything else is equal.
        OrderCase{"1.1.0", "1.1.0+1", true}, OrderCase{"1.1.0+1", "1.1.0+2", true},
        OrderCase{"1.1.0+9", "1.1.0+10", true}, OrderCase{"1.1.0+1", "1.1.0+01", true},
        OrderCase{"1.1.0+99", "1.1.0+a", true}, OrderCase{"1.1.0+a", "1.1.0+b", true},
        OrderCase{"1.1.0+a", "1.1.0+a.1", true}, OrderCase{"1.1.0-rc.1+zzz", "1.1.0-rc.2", false}),
    [](const auto& row) { return test_name(row.param.lower + "_lt_" + row.param.higher); });

struct DateCase {
    std::string name;
    std::string input;
    std::string error;  // empty: valid
    // Expected seconds since the Unix epoch; ignored for error rows.
    int64_t unix_seconds;
};

class Rfc3339 : public ::testing::TestWithParam<DateCase> {};

TEST_P(Rfc3339, ParsesFullDateTimes) {
    const auto& c = GetParam();
    auto parsed = parse_rfc3339(c.input);
    if (c.error.empty()) {
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(parsed->unix_seconds(), c.unix_seconds);
    } else {
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), c.error);
    }
}

// The offset is removed to reach UTC, so 10:30 at +01:00 and 04:00 at -05:30 both give 09:30Z and
// the same seconds. The .123 fraction is lost in the whole-second result. A lower-case 'z' and a
// space separator are accepted, but a missing zone, an invalid calendar date, hour 24 and ten
// fraction digits are not.
INSTANTIATE_TEST_SUITE_P(
    Table, Rfc3339,
    ::testing::Values(DateCase{"utc", "2026-12-01T09:30:00Z", "", 1796117400},
                      DateCase{"offset", "2026-12-01T10:30:00.123+01:00", "", 1796117400},
                      DateCase{"lower_case_and_space", "2026-12-01 09:30:00z", "", 1796117400},
                      DateCase{"negative_offset", "2026-12-01T04:00:00-05:30", "", 1796117400},
                      DateCase{"leap_day", "2024-02-29T00:00:00Z", "", 1709164800},
                      DateCase{"not_leap", "2023-02-29T00:00:00Z", "input is out of range", 0},
                      DateCase{"month_13", "2026-13-01T00:00:00Z", "input is out of range", 0},
                      DateCase{"hour_24", "2026-12-01T24:00:00Z", "input is out of range", 0},
                      DateCase{"no_zone", "2026-12-01T09:30:00", "premature end of input", 0},
                      DateCase{"date_only", "2026-12-01", "premature end of input", 0},
                      DateCase{"letters", "2026-12-0xT09:30:00Z",
                               "input contains invalid characters", 0},
                      DateCase{"trailing", "2026-12-01T09:30:00Zx", "trailing input", 0},
                      DateCase{"ten_fraction_digits", "2026-12-01T09:30:00.0123456789Z",
                               "input is out of range", 0}),
    [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace orva::update
