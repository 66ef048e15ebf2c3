#include "base/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace orva::base {

namespace {

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

bool is_small_regular_file(const struct stat& info, std::size_t max_bytes) {
    return S_ISREG(info.st_mode) && info.st_size >= 0 &&
           static_cast<unsigned long long>(info.st_size) <= max_bytes;
}

}  // namespace

std::optional<std::string> read_regular_file(const std::filesystem::path& path,
                                             std::size_t max_bytes) {
    // Looked at before it is opened, so that no device is ever opened (opening some has effects
    // of its own); looked at again once open, since the entry may have changed in between.
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0 || !is_small_regular_file(before, max_bytes)) {
        return std::nullopt;
    }
    // Non-blocking: a FIFO put in place in between must not hold the open or the reads.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat opened {};
    if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0 ||
        !is_small_regular_file(opened, max_bytes)) {
        return std::nullopt;
    }
    try {
        std::string text;
        text.reserve(static_cast<std::size_t>(opened.st_size));
        char buffer[16384];
        for (;;) {
            const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return std::nullopt;  // EISDIR, EIO, EAGAIN ...
            }
            if (got == 0) {
                return text;
            }
            // The file may have grown since it was looked at.
            if (static_cast<std::size_t>(got) > max_bytes - text.size()) {
                return std::nullopt;
            }
            text.append(buffer, static_cast<std::size_t>(got));
        }
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace orva::base
