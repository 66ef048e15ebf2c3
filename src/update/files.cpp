/*
 * Wraps the POSIX calls the installation needs and turns each failure into a message built from
 * the step, the path and strerror. Fd and ScratchDir tie a descriptor and a directory to scope.
 * The read and write helpers open with O_NOFOLLOW and loop over short or interrupted transfers.
 */
#include "update/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "update/messages.h"

namespace orva::update {
namespace {

namespace fs = std::filesystem;
using base::unexpected;

// A negative descriptor from a failed open is held but never closed, so callers test get() first.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

base::Result<ScratchDir, std::string> ScratchDir::create(const fs::path& parent,
                                                         std::string_view prefix) {
    // mkdtemp rewrites the six X's in place and creates the directory 0700, so the pattern becomes
    // the owned path.
    std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return unexpected(system_failure(STEP_CREATE_TEMP, pattern, system_text(errno)));
    }
    return ScratchDir(pattern);
}

// The source is left with an empty path, so only the new owner's destructor deletes the tree.
ScratchDir::ScratchDir(ScratchDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}

ScratchDir::~ScratchDir() {
    if (!path_.empty()) {
        std::error_code ignored;
        // Errors are dropped, since a destructor cannot report them.
        fs::remove_all(path_, ignored);
    }
}

std::string system_text(int error) {
    return std::strerror(error);
}

bool exists_no_follow(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

void flush(const fs::path& path, bool whole_file_system) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) {
        return;
    }
    if (whole_file_system) {
        ::syncfs(fd.get());
    } else {
        ::fsync(fd.get());
    }
}

base::Result<std::string, std::string> read_regular_file(const fs::path& path, std::size_t limit,
                                                         std::string_view what) {
    // O_NONBLOCK keeps the open from waiting on a FIFO, which the S_ISREG test then rejects;
    // O_NOFOLLOW makes the open fail on a link as last component.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        return unexpected(system_failure(STEP_OPEN, path.string(), system_text(errno)));
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return unexpected(system_failure(STEP_READ, path.string(), system_text(errno)));
    }
    if (!S_ISREG(info.st_mode)) {
        return unexpected(not_a_regular_file(path.string()));
    }
    // The size is read as it comes, not trusted from fstat: the file may still be growing.
    std::string content;
    char buffer[65536];
    while (true) {
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return unexpected(system_failure(STEP_READ, path.string(), system_text(errno)));
        }
        if (got == 0) {
            return content;
        }
        // content.size() never exceeds limit, so the subtraction cannot wrap; with limit 100 and
        // 90 bytes held, a 20-byte read fails and a 10-byte one is kept, so exactly limit bytes
        // pass.
        if (static_cast<std::size_t>(got) > limit - content.size()) {
            return unexpected(larger_than(what, limit));
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

base::Result<void, std::string> write_new_file(const fs::path& path, std::string_view content) {
    // O_CREAT with O_EXCL fails when anything, a link included, already exists at `path`.
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) {
        return unexpected(system_failure(STEP_WRITE, path.string(), system_text(errno)));
    }
    std::size_t written = 0;
    while (written < content.size()) {
        ssize_t put = ::write(fd.get(), content.data() + written, content.size() - written);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0) {
            return unexpected(system_failure(STEP_WRITE, path.string(), system_text(errno)));
        }
        written += static_cast<std::size_t>(put);
    }
    return {};
}

}  // namespace orva::update
