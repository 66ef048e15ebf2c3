// Unpacking of an update archive (gzip-compressed tar) from memory into a fresh directory, with
// every entry checked before anything is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orva::update {

struct UnpackLimits {
    uint64_t max_total_bytes = uint64_t{1} << 30;  // bytes of file data written
    std::size_t max_entries = 100000;
    bool operator==(const UnpackLimits&) const = default;
};

struct UnpackStats {
    std::size_t entries = 0;  // entries read, the skipped top-level directory included
    uint64_t bytes = 0;       // file data written
    bool operator==(const UnpackStats&) const = default;
};

// Unpacks `archive` into the existing directory `destination`, dropping the first path component
// of every entry (the archive's top-level directory). Fails, leaving what was written so far in
// `destination` for the caller to remove, on: an unreadable archive, an absolute name, a ".."
// component, an entry below an earlier symbolic link or replacing one, a symbolic link that is
// absolute or climbs above the destination, a hard link to anything but an earlier file, any
// entry type other than file, directory, symbolic and hard link, and the limits. Setuid, setgid
// and sticky bits and group/other write permission are cleared; owners are not restored.
// Errors read "failed to unpack `NAME` into `DIR`: REASON" or name the broken limit.
[[nodiscard]] base::Result<UnpackStats, std::string> unpack_archive(
    std::string_view archive, const std::filesystem::path& destination,
    const UnpackLimits& limits = {});

}  // namespace orva::update
