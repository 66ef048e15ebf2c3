// Semantic Versioning 2.0.0: a strict parser, precedence, and the build-metadata tie-break the
// update decision uses.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orva::update {

struct SemVer {
    uint64_t major = 0;
    uint64_t minor = 0;
    uint64_t patch = 0;
    std::vector<std::string> pre_release;  // identifiers between "-" and "+"
    std::vector<std::string> build;        // identifiers after "+"

    // "1.2.3-rc.1+build.5"; parsing this text gives back the same record.
    std::string to_string() const;
    bool operator==(const SemVer&) const = default;
};

// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]" exactly (no leading "v", no white space, no leading
// zeros in numeric parts, numbers within 64 bits). The error is an English sentence naming the
// input and the first problem found.
[[nodiscard]] base::Result<SemVer, std::string> parse_semver(std::string_view text);

// `text` without its leading "v" characters ("vv1.0.0" gives "1.0.0").
std::string_view strip_leading_v(std::string_view text);

// Precedence: major, minor, patch numerically, a pre-release below the release, pre-release
// identifiers one by one (numeric by value and below alphanumeric, alphanumeric in ASCII order,
// the longer list above when all shared identifiers are equal). Build metadata is ignored.
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

// Precedence, then, when equal, build metadata identifier by identifier: numeric by value and
// then fewer leading zeros first, numeric below alphanumeric, alphanumeric in ASCII order, more
// identifiers above fewer, no metadata below any.
std::strong_ordering compare_with_build(const SemVer& a, const SemVer& b);

}  // namespace orva::update
