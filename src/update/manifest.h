// The update service's answer (the update manifest): parsing, platform entry selection and the
// version decision that turns it into an offered update.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "update/rfc3339.h"
#include "update/semver.h"
#include "update/settings.h"

namespace orva::update {

// Largest manifest body read from the network.
inline constexpr std::size_t MAX_MANIFEST_BYTES = std::size_t{1024} * 1024;

struct PlatformEntry {
    std::string url;
    std::string signature;
    bool operator==(const PlatformEntry&) const = default;
};

// A plain record; only allocation can throw in its copies, and that ends the program as
// everywhere else.
// NOLINTNEXTLINE(bugprone-exception-escape)
struct Manifest {
    SemVer version;  // leading "v" characters removed before parsing
    std::optional<std::string> notes;
    std::optional<DateTime> pub_date;
    std::optional<std::map<std::string, PlatformEntry>> platforms;
    std::optional<std::string> url;        // used only without `platforms`
    std::optional<std::string> signature;  // used only without `platforms`
    nlohmann::json raw;
    bool operator==(const Manifest&) const = default;
};

// Parses a manifest body with the strict JSON reader. Errors: its text (a NUL byte, a leading
// byte-order mark, "duplicate field `NAME`" for a key repeated in any object, or the JSON
// reader's syntax error), "missing field `version`" (also for a
// missing `url` or `signature` inside a platform entry), the version parser's text,
// "invalid value for `pub_date`: ...", a wrong member type, and without `platforms` the
// url-not-set and signature-not-set sentences. Members other than the known ones are ignored;
// a JSON null counts as absent for the optional members.
[[nodiscard]] base::Result<Manifest, std::string> parse_manifest(std::string_view body);

// The entry for this build: the first of `keys` present in `platforms`, or the top-level `url`
// and `signature` when the manifest has no `platforms`. With a target override the only key is
// the override. Errors: the fallback-platforms or platform-not-found sentence.
[[nodiscard]] base::Result<PlatformEntry, std::string> select_platform(
    const Manifest& manifest, const std::vector<std::string>& keys,
    const std::optional<std::string>& target_override = std::nullopt);

// True when `offered` should be offered to a build at `current`: strictly newer under
// precedence with the build-metadata tie-break, or merely different when downgrades are allowed.
bool should_offer(const SemVer& offered, const SemVer& current, bool allow_downgrades);

}  // namespace orva::update
