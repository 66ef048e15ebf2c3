/*
 * Parses semantic version text and orders versions. parse_semver cuts off build metadata at the
 * first "+", then the pre-release at the first "-" in what remains, and requires exactly three
 * dot-separated core numbers. Each step returns the first error it finds, built from the message
 * helpers with the whole input. compare_precedence compares the core numbers and then the
 * pre-release lists through compare_lists and compare_identifier. compare_with_build adds a
 * build-metadata tie-break in which numeric identifiers of equal value are ordered by text length.
 */
#include "update/semver.h"

#include <algorithm>
#include <compare>

#include "update/messages.h"

namespace orva::update {
namespace {

using base::unexpected;

// Empty text is not numeric, so an empty identifier is never taken for a number.
bool is_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// Always yields at least one view into text: "" gives one empty part, "a..b" gives "a", "", "b",
// and a trailing separator gives a trailing empty part, which the callers report as an empty
// identifier or a wrong part count.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// A single "0" is accepted; any longer number starting with '0' is rejected before its value is
// computed.
base::Result<uint64_t, std::string> parse_number(std::string_view input, std::string_view part,
                                                 std::string_view name) {
    if (!is_digits(part)) {
        return unexpected(invalid_semver(input, semver_part_problem(name, SEMVER_NOT_A_NUMBER)));
    }
    if (part.size() > 1 && part[0] == '0') {
        return unexpected(invalid_semver(input, semver_part_problem(name, SEMVER_LEADING_ZERO)));
    }
    uint64_t value = 0;
    for (char c : part) {
        const auto digit = static_cast<uint64_t>(c - '0');
        // Rejects exactly when value * 10 + digit would exceed 64 bits. With value
        // 1844674407370955161, digit 5 passes and gives UINT64_MAX, while digit 6 fails because
        // (UINT64_MAX - 6) / 10 is 1844674407370955160.
        if (value > (UINT64_MAX - digit) / 10) {
            return unexpected(invalid_semver(input, semver_part_problem(name, SEMVER_TOO_LARGE)));
        }
        value = value * 10 + digit;
    }
    return value;
}

// Splits on '.' and requires each identifier to be non-empty and made only of ASCII letters,
// digits and '-'. Only pre-release numbers may not have leading zeros, so build metadata accepts
// "007". An empty tail, as in "1.0.0-", gives one empty identifier and fails.
base::Result<std::vector<std::string>, std::string> parse_identifiers(std::string_view input,
                                                                      std::string_view text,
                                                                      bool is_pre_release) {
    std::vector<std::string> identifiers;
    std::string_view what = is_pre_release ? SEMVER_PRE_RELEASE : SEMVER_BUILD_METADATA;
    for (std::string_view id : split(text, '.')) {
        if (id.empty()) {
            return unexpected(invalid_semver(input, semver_empty_identifier(what)));
        }
        if (!std::all_of(id.begin(), id.end(), is_identifier_char)) {
            return unexpected(invalid_semver(input, semver_invalid_character(what)));
        }
        if (is_pre_release && is_digits(id) && id.size() > 1 && id[0] == '0') {
            return unexpected(invalid_semver(input, SEMVER_PRE_RELEASE_LEADING_ZERO));
        }
        identifiers.emplace_back(id);
    }
    return identifiers;
}

// Compares two digit strings by numeric value, whatever their length.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
    // An all-zero string becomes empty, so "0" and "000" compare equal.
    auto significant = [](std::string_view s) {
        std::size_t first = s.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view() : s.substr(first);
    };
    std::string_view x = significant(a);
    std::string_view y = significant(b);
    // Without leading zeros the longer digit string is the larger number, so "10" is above "9" and
    // no conversion is needed for numbers beyond 64 bits.
    if (x.size() != y.size()) {
        return x.size() <=> y.size();
    }
    // At equal length a character comparison gives the numeric order.
    return x.compare(y) <=> 0;
}

// is_build matters only for two numeric identifiers of equal value. In build metadata "007" is
// above "7" (3 characters against 1), while in a pre-release they would be equal.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b, bool is_build) {
    bool a_numeric = is_digits(a);
    bool b_numeric = is_digits(b);
    if (a_numeric && b_numeric) {
        auto by_value = compare_numeric(a, b);
        if (std::is_neq(by_value) || !is_build) {
            return by_value;
        }
        // Same value: the shorter text has fewer leading zeros and comes first.
        return a.size() <=> b.size();
    }
    // A numeric identifier ranks below any alphanumeric one.
    if (a_numeric != b_numeric) {
        return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    // Plain byte order: "Z" comes before "a", and "alpha" before "beta".
    return a.compare(b) <=> 0;
}

// Compares the shared prefix and then ranks the longer list higher, so ["alpha"] is below
// ["alpha", "1"], and an empty build list is below any non-empty one.
std::strong_ordering compare_lists(const std::vector<std::string>& a,
                                   const std::vector<std::string>& b, bool is_build) {
    std::size_t shared = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < shared; ++i) {
        if (auto order = compare_identifier(a[i], b[i], is_build); std::is_neq(order)) {
            return order;
        }
    }
    return a.size() <=> b.size();
}

}  // namespace

// Writes the three numbers, then "-" before the first pre-release identifier and "+" before the
// first build identifier, with "." between later identifiers.
std::string SemVer::to_string() const {
    std::string text =
        std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    for (std::size_t i = 0; i < pre_release.size(); ++i) {
        text += (i == 0 ? "-" : ".") + pre_release[i];
    }
    for (std::size_t i = 0; i < build.size(); ++i) {
        text += (i == 0 ? "+" : ".") + build[i];
    }
    return text;
}

base::Result<SemVer, std::string> parse_semver(std::string_view text) {
    if (text.empty()) {
        return unexpected(std::string(MSG_SEMVER_EMPTY));
    }
    std::string_view rest = text;
    SemVer version;
    // Build metadata is cut off first because it may itself contain '-', as in "1.0.0+build-5".
    if (std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
        auto build = parse_identifiers(text, rest.substr(plus + 1), false);
        if (!build) {
            return unexpected(build.error());
        }
        version.build = std::move(*build);
        rest = rest.substr(0, plus);
    }
    // The core numbers contain only digits and dots, so the first '-' is the separator. Later
    // dashes stay inside the pre-release: "1.0.0-x-y" gives ["x-y"].
    if (std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
        auto pre = parse_identifiers(text, rest.substr(dash + 1), true);
        if (!pre) {
            return unexpected(pre.error());
        }
        version.pre_release = std::move(*pre);
        rest = rest.substr(0, dash);
    }
    auto core_parts = split(rest, '.');
    if (core_parts.size() != 3) {
        return unexpected(invalid_semver(text, SEMVER_THREE_PARTS));
    }
    static constexpr std::string_view NAMES[] = {"major", "minor", "patch"};
    // The pointers let one loop store each parsed number into its own field, in the same order as
    // NAMES.
    uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        auto number = parse_number(text, core_parts[i], NAMES[i]);
        if (!number) {
            return unexpected(number.error());
        }
        *fields[i] = *number;
    }
    return version;
}

// Removes every leading 'v', not just one; "v" alone or "" gives an empty view.
std::string_view strip_leading_v(std::string_view text) {
    std::size_t first = text.find_first_not_of('v');
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// Compares major, then minor, then patch, and returns the first difference.
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b) {
    if (auto order = a.major <=> b.major; std::is_neq(order)) {
        return order;
    }
    if (auto order = a.minor <=> b.minor; std::is_neq(order)) {
        return order;
    }
    if (auto order = a.patch <=> b.patch; std::is_neq(order)) {
        return order;
    }
    // A release ranks above any of its pre-releases.
    if (a.pre_release.empty() || b.pre_release.empty()) {
        // Bool ordering puts false below true. A version without a pre-release (true) therefore
        // ranks above one with a pre-release (false), and two releases compare equal.
        return a.pre_release.empty() <=> b.pre_release.empty();
    }
    return compare_lists(a.pre_release, b.pre_release, false);
}

// Equal precedence falls through to build metadata, so "1.0.0+2" ranks above "1.0.0+1" and "1.0.0"
// ranks below both.
std::strong_ordering compare_with_build(const SemVer& a, const SemVer& b) {
    if (auto order = compare_precedence(a, b); std::is_neq(order)) {
        return order;
    }
    return compare_lists(a.build, b.build, true);
}

}  // namespace orva::update
