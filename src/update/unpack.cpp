/*
 * Extracts a gzip-compressed tar held in memory through libarchive, checking each entry before it
 * is written. unpack_archive resolves the destination to a canonical path and hands it to
 * Unpacker::run, which reads headers in archive order. For each entry, extract drops the first
 * path component, classify decides the entry's kind and validates links, and check_parents with
 * seen_ rejects entries below earlier files or links and entries that replace earlier ones. The
 * entry is then renamed under the root and its data streamed to the disk writer while counted
 * against the limits. The first failure stops the run and leaves earlier output in place.
 */
#include "update/unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "update/messages.h"

namespace orva::update {
namespace {

using base::unexpected;

// What each relative path has been recorded as, either by its own entry or as the implied parent
// of a later one.
enum class Kind { Directory, File, Symlink };

// Deleters that let unique_ptr free the reader and writer on every return path.
struct ReaderDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};

// libarchive's text for the last error of `a`, which may be missing.
std::string_view error_text(archive* a) {
    const char* text = archive_error_string(a);
    return text != nullptr ? std::string_view(text) : UNKNOWN_ERROR;
}

// Removed from every entry's permissions: setuid, setgid and sticky, plus group and other write.
constexpr mode_t CLEARED_MODE_BITS = S_ISUID | S_ISGID | S_ISVTX | S_IWGRP | S_IWOTH;

// Drops empty and "." components, so "a//./b/" gives ["a", "b"]. ".." is kept for the callers to
// reject or count.
std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        start = end + 1;
    }
    return parts;
}

// Joins the first count parts with "/"; count 0 gives "".
std::string join(const std::vector<std::string>& parts, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += (i == 0 ? "" : "/") + parts[i];
    }
    return out;
}

// An archive member name without its first component, or why it cannot be used. An empty
// vector is the top-level directory itself.
base::Result<std::vector<std::string>, std::string> entry_components(std::string_view name) {
    if (name.empty()) {
        return unexpected(std::string(UNPACK_NO_NAME));
    }
    if (name.front() == '/') {
        return unexpected(std::string(UNPACK_ABSOLUTE));
    }
    // ".." is checked before the first component is dropped, so "../x" is rejected as well.
    // "pkg/bin/app" gives ["bin", "app"], and "./pkg/a" gives ["a"] because "." is discarded
    // first.
    auto parts = components(name);
    for (const auto& part : parts) {
        if (part == "..") {
            return unexpected(std::string(UNPACK_DOTDOT));
        }
    }
    if (!parts.empty()) {
        parts.erase(parts.begin());
    }
    return parts;
}

// A symbolic link may climb with leading ".." components no higher than the destination and
// then only descend; every link is then confined, and so are paths through earlier links.
base::Result<void, std::string> check_symlink_target(std::string_view target,
                                                     std::size_t link_depth) {
    if (target.empty()) {
        return unexpected(std::string(UNPACK_LINK_EMPTY));
    }
    if (target.front() == '/') {
        return unexpected(std::string(UNPACK_LINK_OUTSIDE));
    }
    // For a link at "bin/app" (depth 1), "../lib/x" climbs once and passes, "../../x" climbs twice
    // and fails, and "a/../b" fails because ".." follows a name.
    std::size_t climbs = 0;
    bool descended = false;
    for (const auto& part : components(target)) {
        if (part == "..") {
            if (descended) {
                return unexpected(std::string(UNPACK_LINK_DOTDOT_AFTER_NAME));
            }
            ++climbs;
        } else {
            descended = true;
        }
    }
    if (climbs > link_depth) {
        return unexpected(std::string(UNPACK_LINK_OUTSIDE));
    }
    return {};
}

// Used for one run: stats_ and seen_ accumulate across all entries of that archive.
class Unpacker {
  public:
    Unpacker(std::string root, const UnpackLimits& limits)
        : root_(std::move(root)), limits_(limits) {}

    base::Result<UnpackStats, std::string> run(std::string_view data) {
        std::unique_ptr<archive, ReaderDeleter> reader(archive_read_new());
        std::unique_ptr<archive, WriterDeleter> writer(archive_write_disk_new());
        if (!reader || !writer) {
            return unexpected(std::string(MSG_ARCHIVE_READER));
        }
        // Only the gzip filter and the tar format are enabled, so any other compression or format
        // fails at open or at the first header.
        archive_read_support_filter_gzip(reader.get());
        archive_read_support_format_tar(reader.get());
        // Adds libarchive's own refusal of paths through symbolic links and of ".." to the checks
        // here, and restores modification times. ARCHIVE_EXTRACT_OWNER is absent, so owners are
        // not restored.
        archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                         ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                         ARCHIVE_EXTRACT_TIME);
        if (archive_read_open_memory(reader.get(), data.data(), data.size()) != ARCHIVE_OK) {
            return unexpected(read_error(reader.get()));
        }
        while (true) {
            archive_entry* entry = nullptr;
            int status = archive_read_next_header(reader.get(), &entry);
            if (status == ARCHIVE_EOF) {
                break;
            }
            // Statuses below ARCHIVE_WARN are failures; a warning lets extraction go on.
            if (status < ARCHIVE_WARN) {
                return unexpected(read_error(reader.get()));
            }
            // Counted before extraction, so the skipped top-level directory also counts. With
            // max_entries 100000, the 100001st header fails.
            if (++stats_.entries > limits_.max_entries) {
                return unexpected(too_many_entries(limits_.max_entries));
            }
            if (auto done = extract(reader.get(), writer.get(), entry); !done) {
                return unexpected(done.error());
            }
        }
        // Closing the disk writer can report errors from work it deferred, so a failure here still
        // fails the run.
        if (archive_write_close(writer.get()) != ARCHIVE_OK) {
            return unexpected(unpack_failed("", root_, error_text(writer.get())));
        }
        return stats_;
    }

  private:
    static std::string read_error(archive* reader) {
        return archive_unreadable(error_text(reader));
    }

    std::string fail(std::string_view name, std::string_view reason) const {
        return unpack_failed(name, root_, reason);
    }

    // Checks every proper prefix of `parts` against earlier entries, and records the implied
    // parent directories so that a later entry cannot turn one of them into a link.
    base::Result<void, std::string> check_parents(const std::vector<std::string>& parts,
                                                  bool record) {
        // For parts ["bin", "sub", "app"], checks "bin" and "bin/sub" but not the entry itself.
        // With record false, as used for hard-link targets, nothing is added to seen_.
        for (std::size_t count = 1; count < parts.size(); ++count) {
            std::string prefix = join(parts, count);
            auto it = seen_.find(prefix);
            if (it == seen_.end()) {
                if (record) {
                    seen_.emplace(prefix, Kind::Directory);
                }
            } else if (it->second == Kind::Symlink) {
                return unexpected(std::string(UNPACK_BELOW_LINK));
            } else if (it->second == Kind::File) {
                return unexpected(std::string(UNPACK_BELOW_FILE));
            }
        }
        return {};
    }

    base::Result<Kind, std::string> classify(archive_entry* entry, const std::string& path) {
        if (archive_entry_hardlink(entry) != nullptr) {
            // The hard-link target goes through the same name rules as entries, including dropping
            // its first component.
            auto target = entry_components(archive_entry_hardlink(entry));
            if (!target) {
                return unexpected(std::string(UNPACK_HARD_LINK_TARGET) + target.error());
            }
            std::string target_path = join(*target, target->size());
            auto found = seen_.find(target_path);
            // An empty target would be the top-level directory. A target not seen earlier, or seen
            // only as a directory or link, is refused.
            if (target->empty() || found == seen_.end() || found->second != Kind::File) {
                return unexpected(std::string(UNPACK_HARD_LINK));
            }
            if (auto parents = check_parents(*target, false); !parents) {
                return unexpected(parents.error());
            }
            // Rewritten to the absolute path under the canonical root, so the writer links to the
            // file already extracted there.
            archive_entry_set_hardlink(entry, (root_ + "/" + target_path).c_str());
            return Kind::File;
        }
        switch (archive_entry_filetype(entry)) {
            case AE_IFREG:
                return Kind::File;
            case AE_IFDIR:
                return Kind::Directory;
            case AE_IFLNK: {
                const char* target = archive_entry_symlink(entry);
                // path is non-empty here, so depth is at least 0: it is the number of directories
                // between the link and the destination, for example 1 for "bin/app".
                std::size_t depth = components(path).size() - 1;
                // A missing target is treated as empty and rejected.
                if (auto ok = check_symlink_target(target ? target : "", depth); !ok) {
                    return unexpected(ok.error());
                }
                return Kind::Symlink;
            }
            default:
                return unexpected(std::string(UNPACK_TYPE));
        }
    }

    base::Result<void, std::string> extract(archive* reader, archive* writer,
                                            archive_entry* entry) {
        const char* raw_name = archive_entry_pathname(entry);
        std::string name = raw_name ? raw_name : "";
        auto parts = entry_components(name);
        if (!parts) {
            return unexpected(fail(name, parts.error()));
        }
        // Nothing is written or recorded for the archive's top-level directory.
        if (parts->empty()) {
            return {};  // the top-level directory itself
        }
        std::string path = join(*parts, parts->size());
        // Classification runs before parents are recorded, so an entry rejected here adds nothing
        // to seen_.
        auto kind = classify(entry, path);
        if (!kind) {
            return unexpected(fail(name, kind.error()));
        }
        if (auto parents = check_parents(*parts, true); !parents) {
            return unexpected(fail(name, parents.error()));
        }
        if (auto earlier = seen_.find(path); earlier != seen_.end()) {
            // A repeated directory or file is accepted, the file being overwritten. A symbolic
            // link may never be declared twice, and any change of kind is refused.
            bool same_kind = earlier->second == *kind && *kind != Kind::Symlink;
            if (!same_kind) {
                return unexpected(fail(name, UNPACK_REPLACES));
            }
        }
        // Recorded before writing; a later failure ends the whole run anyway.
        seen_[path] = *kind;

        archive_entry_set_perm(entry, archive_entry_perm(entry) & ~CLEARED_MODE_BITS);
        archive_entry_set_pathname(entry, (root_ + "/" + path).c_str());
        // An early check from the header size. stats_.bytes never exceeds max_total_bytes, so the
        // subtraction cannot wrap. With a 1 GiB limit and 900 MiB already written, a 200 MiB file
        // is refused before anything is written.
        if (*kind == Kind::File && archive_entry_size_is_set(entry) != 0) {
            auto size = static_cast<uint64_t>(archive_entry_size(entry));
            if (size > limits_.max_total_bytes - stats_.bytes) {
                return unexpected(too_large());
            }
        }
        if (archive_write_header(writer, entry) < ARCHIVE_WARN) {
            return unexpected(fail(name, error_text(writer)));
        }
        const void* block = nullptr;
        size_t size = 0;
        // Each block carries its own offset, which is passed to the writer as is.
        la_int64_t offset = 0;
        while (true) {
            int status = archive_read_data_block(reader, &block, &size, &offset);
            if (status == ARCHIVE_EOF) {
                break;
            }
            if (status < ARCHIVE_WARN) {
                return unexpected(fail(name, error_text(reader)));
            }
            // Checked again for each block because the header size may be missing, and so that
            // stats_.bytes stays within the limit.
            if (size > limits_.max_total_bytes - stats_.bytes) {
                return unexpected(too_large());
            }
            stats_.bytes += size;
            if (archive_write_data_block(writer, block, size, offset) < ARCHIVE_WARN) {
                return unexpected(fail(name, error_text(writer)));
            }
        }
        // Completes the entry on disk; failures are reported under the entry's name.
        if (archive_write_finish_entry(writer) < ARCHIVE_WARN) {
            return unexpected(fail(name, error_text(writer)));
        }
        return {};
    }

    std::string too_large() const { return unpacks_too_large(limits_.max_total_bytes); }

    std::string root_;
    UnpackLimits limits_;
    UnpackStats stats_;
    std::map<std::string, Kind> seen_;
};

}  // namespace

base::Result<UnpackStats, std::string> unpack_archive(std::string_view archive,
                                                      const std::filesystem::path& destination,
                                                      const UnpackLimits& limits) {
    // Links among the destination's ancestors would make libarchive refuse every entry, so work
    // on the resolved path.
    std::error_code error;
    // canonical requires the destination to exist, so a missing directory fails here with the
    // system's message.
    std::filesystem::path root = std::filesystem::canonical(destination, error);
    if (error) {
        return unexpected(unpack_failed("", destination.string(), error.message()));
    }
    return Unpacker(root.string(), limits).run(archive);
}

}  // namespace orva::update
