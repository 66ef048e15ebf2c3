// File-system steps shared by the user-side installation and the privileged helper: private
// scratch directories, whole-file reads and writes that follow no link, and flushing.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orva::update {

// A fresh directory (mode 0700, named by `prefix` and 6 random characters) removed with its
// contents when the object is destroyed, unless kept.
class ScratchDir {
  public:
    // Errors: "failed to create the temporary directory `PATTERN`: REASON".
    [[nodiscard]] static base::Result<ScratchDir, std::string> create(
        const std::filesystem::path& parent, std::string_view prefix);
    ScratchDir(ScratchDir&& other) noexcept;
    ScratchDir& operator=(ScratchDir&&) = delete;
    ~ScratchDir();
    const std::filesystem::path& path() const { return path_; }
    void keep() { path_.clear(); }

  private:
    explicit ScratchDir(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

// The errno value of a failed system call, as the system's text.
std::string system_text(int error);

// True when something (a link included) exists at `path`.
bool exists_no_follow(const std::filesystem::path& path);

// Flushes the directory `path`, or the whole file system holding it; failures only cost
// durability, so they are ignored.
void flush(const std::filesystem::path& path, bool whole_file_system);

// Reads the regular file at `path` whole, without following a link in its last component and
// without waiting on a FIFO or device. Errors: "failed to open/read `PATH`: REASON", "`PATH` is
// not a regular file", "the WHAT is larger than LIMIT bytes".
[[nodiscard]] base::Result<std::string, std::string> read_regular_file(
    const std::filesystem::path& path, std::size_t limit, std::string_view what);

// Creates the file `path` (which must not exist) with mode 0600 and writes `content`.
[[nodiscard]] base::Result<void, std::string> write_new_file(const std::filesystem::path& path,
                                                             std::string_view content);

}  // namespace orva::update
