// Fuzzes the update manifest parser, the platform look-up and the version decision, and the
// version and date parsers on their own.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "update/manifest.h"
#include "update/rfc3339.h"
#include "update/semver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto copy = std::make_unique<char[]>(size);
    if (size > 0) {
        std::memcpy(copy.get(), data, size);
    }
    std::string_view text(copy.get(), size);

    static const orva::update::SemVer current = orva::update::parse_semver("1.1.0").value();
    auto manifest = orva::update::parse_manifest(text);
    if (manifest) {
        (void)orva::update::select_platform(*manifest, {"linux-x86_64-app", "linux-x86_64"});
        (void)orva::update::should_offer(manifest->version, current, false);
        auto again = orva::update::parse_semver(manifest->version.to_string());
        if (!again || !(*again == manifest->version)) {
            __builtin_trap();  // a parsed version prints back to itself
        }
    }
    if (auto version = orva::update::parse_semver(text)) {
        if (version->to_string() != text) {
            __builtin_trap();
        }
        (void)orva::update::compare_with_build(*version, current);
    }
    (void)orva::update::parse_rfc3339(text);
    return 0;
}
