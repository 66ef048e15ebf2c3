// Reading small files whole, without being led to read something else than a file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace orva::base {

// The whole content of the regular file at `path` (a symbolic link to a regular file counts), or
// nothing when it is missing, cannot be opened or read, is anything but a regular file (a FIFO, a
// device, a directory, a socket) or holds more than `max_bytes` bytes. Never blocks on a FIFO or
// a device, never throws.
std::optional<std::string> read_regular_file(const std::filesystem::path& path,
                                             std::size_t max_bytes);

}  // namespace orva::base
