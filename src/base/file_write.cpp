/*
 * Replaces a file so that a reader or a crash only ever sees the old or the new whole content. A
 * temporary file with a random name is created exclusively in the same folder, filled, flushed and
 * closed, then renamed over the target, and finally the folder itself is flushed. The optional
 * hook is asked after each step and can stop the sequence there. Before the rename, every failure
 * or stop unlinks the temporary file.
 */
#include "base/file_write.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

namespace orva::base {
namespace {

// Writes all of `text` to `fd`, writing again after an interrupted or partial write.
bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A partial write drops only the bytes written. For example, with 10 bytes where write
        // returns 4, the loop writes the remaining 6.
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool sync_directory(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // The descriptor is closed either way; only the fsync result is reported.
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

constexpr std::string_view TEMPORARY_NAME_LETTERS =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t TEMPORARY_NAME_RANDOM_LETTERS = 8;
constexpr int TEMPORARY_NAME_ATTEMPTS = 100;

// `prefix` followed by random letters; nothing when no randomness is available.
std::optional<std::string> temporary_name(std::string_view prefix) {
    unsigned char bytes[TEMPORARY_NAME_RANDOM_LETTERS];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        // getrandom may deliver fewer bytes than asked for, so the loop keeps filling until all 8
        // are set.
        const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        filled += static_cast<std::size_t>(got);
    }
    std::string name(prefix);
    for (const unsigned char byte : bytes) {
        // Each byte picks a letter by remainder. For example, byte 70 gives 70 % 62 = 8, which is
        // 'I'.
        name += TEMPORARY_NAME_LETTERS[byte % TEMPORARY_NAME_LETTERS.size()];
    }
    return name;
}

// Creates a new, empty temporary file in `dir` under a name no entry had, never through a link.
// Returns its descriptor, or -1.
int create_temporary(const std::filesystem::path& dir, std::string_view prefix,
                     std::filesystem::path& created) {
    for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
        const auto name = temporary_name(prefix);
        if (!name) {
            return -1;
        }
        const std::filesystem::path path = dir / *name;
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            created = path;
            return fd;
        }
        // Only a name collision leads to another random name. Any other error ends the attempt at
        // once.
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

}  // namespace

bool replace_file(const std::filesystem::path& dir, std::string_view name,
                  std::string_view temporary_prefix, std::string_view text,
                  const ReplaceHook& hook) {
    // Without a hook, every step proceeds.
    const auto step = [&](ReplaceStep reached) { return !hook || hook(reached); };
    std::filesystem::path temporary;
    const int fd = create_temporary(dir, temporary_prefix, temporary);
    if (fd < 0) {
        return false;
    }
    const auto abandon = [&temporary] {
        ::unlink(temporary.c_str());
        return false;
    };
    const bool written = write_all(fd, text);
    if (!written || !step(ReplaceStep::WroteTemporary)) {
        ::close(fd);
        return abandon();
    }
    const bool synced = ::fsync(fd) == 0;
    // close is checked as well as fsync, since close can report a deferred write error.
    if (::close(fd) != 0 || !synced || !step(ReplaceStep::SyncedTemporary)) {
        return abandon();
    }
    if (::rename(temporary.c_str(), (dir / name).c_str()) != 0) {
        return abandon();
    }
    // The temporary name is gone after the rename, so a stop here leaves nothing to unlink. The
    // target has already been replaced.
    if (!step(ReplaceStep::Renamed)) {
        return false;
    }
    // The new file is in place; a failed folder flush only weakens durability.
    sync_directory(dir);
    (void)step(ReplaceStep::SyncedDirectory);
    return true;
}

}  // namespace orva::base
