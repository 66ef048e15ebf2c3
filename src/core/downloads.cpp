/*
 * Decides whether a web view's response is shown, saved or refused, turns suggested names into
 * plain file names, places downloaded files and paces how often downloads may start. A download
 * first gets an empty placeholder from claim_download_file, created exclusively in the destination
 * folder. The engine writes into a mkdtemp folder from make_private_download_folder. Then
 * place_download removes the still-empty placeholder and moves the file beside it without
 * replacing anything, or discard_download removes both. Name choice runs through
 * first_free_file_name, whose take callback creates the file, so choosing a name and claiming it
 * happen in one step per candidate. The pace checks are pure functions of the timestamps the
 * caller passes in.
 */
#include "core/downloads.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>

#include "base/utf8.h"

namespace orva::core {

namespace {

// An extension this short or shorter (the "." included) survives when a long name is cut.
constexpr std::size_t KEPT_EXTENSION_BYTES = 32;

// This tests decoded code points, so the C0 range, DEL and the C1 range 0x80–0x9F (two bytes in
// UTF-8) are all caught.
bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Only A–Z change; bytes of multi-byte UTF-8 sequences pass through untouched.
char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view trim_ascii_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// True when `text` equals `lower` (lower case) in any ASCII case.
bool equals_ascii_lower(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (ascii_lower(text[i]) != lower[i]) {
            return false;
        }
    }
    return true;
}

// The longest prefix of `text` of at most `max_bytes` that ends between two UTF-8 sequences.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) {
        return text;
    }
    std::size_t end = max_bytes;
    // Steps back while the byte at `end` is a continuation byte (10xxxxxx), so the cut falls just
    // before a lead byte. For "aé" (61 C3 A9) with max 2, text[2] is A9, so end becomes 1 and the
    // result is "a".
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

// The length in bytes of the code point that starts `text` (1 for an empty or broken one).
std::size_t first_code_point_bytes(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const base::CodePoint point = base::decode_utf8_at(text, 0);
    return point.length == 0 ? 1 : point.length;
}

std::string without_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const base::CodePoint point = base::decode_utf8_at(text, pos);
        const std::size_t length = point.length == 0 ? 1 : point.length;
        // A byte that starts no valid sequence is skipped on its own, and a control character is
        // dropped whole; everything else is copied byte for byte.
        if (point.length != 0 && !is_control(point.value)) {
            out.append(text.substr(pos, length));
        }
        pos += length;
    }
    return out;
}

// `text` without leading white space, "." and "-", and without trailing white space.
std::string_view trim_name(std::string_view text) {
    // Repeats because dropping a "." or "-" can expose more white space. " . -x" goes to ". -x",
    // then " -x", then "-x", and finally "x".
    while (true) {
        const std::string_view trimmed = base::trim_unicode_white_space(text);
        if (!trimmed.empty() && (trimmed.front() == '.' || trimmed.front() == '-')) {
            text = trimmed.substr(1);
            continue;
        }
        return trimmed;
    }
}

std::string cut_name(std::string_view name) {
    if (name.size() <= MAX_DOWNLOAD_NAME_BYTES) {
        return std::string(name);
    }
    const std::size_t dot = name.rfind('.');
    // dot > 0 rules out a name that is only an extension. For a 300-byte stem plus ".pdf", the
    // stem is cut to 244 − 4 = 240 bytes and ".pdf" is kept, giving 244 bytes.
    if (dot != std::string_view::npos && dot > 0 && name.size() - dot <= KEPT_EXTENSION_BYTES) {
        const std::string_view extension = name.substr(dot);
        std::string cut(
            utf8_prefix(name.substr(0, dot), MAX_DOWNLOAD_NAME_BYTES - extension.size()));
        cut += extension;
        return cut;
    }
    // With no short extension the whole name is cut, so any extension may be lost.
    return std::string(utf8_prefix(name, MAX_DOWNLOAD_NAME_BYTES));
}

// The file `name` of the folder `dir`, when it is an empty regular file (the one claimed for a
// download), is removed.
void remove_claimed_file(int dir, const std::string& name) {
    struct stat status {};
    // AT_SYMLINK_NOFOLLOW examines a link itself, not its target. Only an empty regular file is
    // removed, so a file that received content meanwhile stays.
    if (::fstatat(dir, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode) && status.st_size == 0) {
        ::unlinkat(dir, name.c_str(), 0);
    }
}

// Moves `from` of the folder `from_dir` to `to` of `to_dir` without replacing anything there;
// errno tells why it did not. A file system that cannot rename without replacing gets a new link
// instead, which never replaces either.
bool move_without_replacing(int from_dir, const std::string& from, int to_dir,
                            const std::string& to) {
    if (::renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // EINVAL or ENOSYS mean the flag is not supported. Any other errno, EEXIST included, is passed
    // back to the caller's take callback.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // linkat fails with EEXIST when the target name exists, so this fallback never replaces
    // either. The source name is then unlinked, and a failure there is ignored because the file
    // already has its new name.
    if (::linkat(from_dir, from.c_str(), to_dir, to.c_str(), 0) != 0) {
        return false;
    }
    ::unlinkat(from_dir, from.c_str(), 0);
    return true;
}

// Owns one directory descriptor, which the *at calls use to name entries relative to the folder
// that was opened. fd_ is −1 when open fails, and callers check fd() before using it. Copying is
// deleted so the descriptor is closed exactly once.
class Folder {
  public:
    Folder(const std::filesystem::path& path, int extra_flags)
        : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | extra_flags)) {}
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int fd() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

bool is_attachment(std::string_view content_disposition) {
    // With no ";", find gives npos and substr takes the whole value. " Attachment ; filename=a"
    // yields "Attachment", which matches.
    const std::string_view type =
        trim_ascii_blanks(content_disposition.substr(0, content_disposition.find(';')));
    return equals_ascii_lower(type, "attachment");
}

bool is_page_export_url(std::string_view url_text, const url::Origin& platform_origin) {
    const auto url = url::parse_url(url_text);
    if (!url) {
        return false;
    }
    // A data: URL passes from any source, a blob: URL only when its origin is the platform's.
    return url->scheme() == "data" || (url->scheme() == "blob" && url->origin() == platform_origin);
}

ResponseVerdict decide_response(std::string_view url_text,
                                std::optional<std::string_view> content_disposition,
                                bool can_show) {
    // The attachment and showability tests come before the URL check, so a blob: or data: response
    // that must be saved is downloaded rather than refused.
    if ((content_disposition && is_attachment(*content_disposition)) || !can_show) {
        return ResponseVerdict::Download;
    }
    const auto url = url::parse_url(url_text);
    if (!url || url->scheme() == "blob" || url->scheme() == "data") {
        return ResponseVerdict::Refuse;
    }
    return ResponseVerdict::Show;
}

bool download_complete(uint64_t declared_length, std::optional<std::string_view> content_encoding,
                       uint64_t received) {
    // A declared length of 0 cannot be judged and counts as complete. Declared 1000 with 600
    // received and no encoding gives false; with "gzip" it gives true, because decoded bytes
    // cannot be compared to the declared length.
    if (declared_length == 0 || received >= declared_length) {
        return true;
    }
    if (!content_encoding) {
        return false;
    }
    const std::string_view encoding = trim_ascii_blanks(*content_encoding);
    return !(encoding.empty() || equals_ascii_lower(encoding, "identity"));
}

std::string plain_file_name(std::string_view suggested) {
    // The text is made valid UTF-8 first so the decoder sees whole sequences; controls are removed
    // before the separator search.
    const std::string text = without_controls(base::to_valid_utf8(suggested));
    std::string_view name = text;
    // Both separators are honoured, so "a/b" and "..\x" keep only "b" and "x".
    if (const std::size_t separator = name.find_last_of("/\\");
        separator != std::string_view::npos) {
        name = name.substr(separator + 1);
    }
    std::string cut = cut_name(trim_name(name));
    // Cutting may leave white space at the end.
    cut = std::string(trim_name(cut));
    // A name that trims to nothing, such as "...", falls back to FALLBACK_FILE_NAME.
    return cut.empty() ? std::string(FALLBACK_FILE_NAME) : cut;
}

std::string fallback_file_name(std::string_view url_text) {
    const auto url = url::parse_url(url_text);
    if (!url || url->has_opaque_path()) {
        return std::string(FALLBACK_FILE_NAME);
    }
    const std::string path = url->pathname();
    const std::string segment = path.substr(path.rfind('/') + 1);
    return segment.empty() ? std::string(FALLBACK_FILE_NAME) : plain_file_name(segment);
}

std::string numbered_file_name(std::string_view name, uint64_t n) {
    // Splitting at the first "." keeps multi-part extensions together: "a.tar.gz" with n 2 becomes
    // "a (2).tar.gz".
    const std::size_t dot = name.find('.');
    std::string_view stem = name.substr(0, dot);
    std::string_view rest = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    const std::string middle = " (" + std::to_string(n) + ")";
    if (stem.size() + middle.size() + rest.size() > MAX_DOWNLOAD_NAME_BYTES) {
        // Shorten the part before the "." first, down to its first character, then the rest.
        const std::size_t keep = first_code_point_bytes(stem);
        const std::size_t room = MAX_DOWNLOAD_NAME_BYTES - middle.size();
        // When `rest` alone fills the room, the stem keeps just its first code point and `rest` is
        // cut to whatever remains.
        const std::size_t stem_room = rest.size() < room ? room - rest.size() : 0;
        stem = utf8_prefix(stem, std::max(stem_room, keep));
        rest = utf8_prefix(rest, room - stem.size());
    }
    std::string out(stem);
    out += middle;
    out += rest;
    return out;
}

std::optional<std::string> first_free_file_name(std::string_view name,
                                                const std::function<bool(const std::string&)>& take,
                                                uint64_t limit) {
    for (uint64_t n = 0; n < limit; ++n) {
        // n 0 tries the name unchanged, so the default limit covers the name plus variants 1 to
        // 9999.
        std::string candidate = n == 0 ? std::string(name) : numbered_file_name(name, n);
        if (take(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::string displayed_file_name(const std::filesystem::path& destination) {
    return base::to_valid_utf8(destination.filename().string());
}

std::optional<std::filesystem::path> choose_download_folder(
    const std::optional<std::filesystem::path>& configured,
    const std::optional<std::filesystem::path>& home) {
    const auto normal = [](const std::filesystem::path& path) {
        std::filesystem::path out = path.lexically_normal();
        // "/home/u/" normalises with an empty filename, so parent_path gives "/home/u". The root
        // "/" is kept as it is. Without this, a trailing slash would defeat the comparison with
        // home.
        return out.has_filename() || out == out.root_path() ? out : out.parent_path();
    };
    const bool home_known = home && home->is_absolute();
    // A configured folder that equals the home folder is passed over for home/Downloads.
    if (configured && configured->is_absolute() &&
        !(home_known && normal(*configured) == normal(*home))) {
        return normal(*configured);
    }
    if (home_known) {
        return normal(*home) / "Downloads";
    }
    return std::nullopt;
}

base::Result<std::filesystem::path, std::string> claim_download_file(
    const std::filesystem::path& folder, std::string_view name) {
    std::error_code error;
    // Errors here are ignored; a folder that cannot be made shows up as an open failure below.
    std::filesystem::create_directories(folder, error);
    bool broken = false;
    const auto take = [&](const std::string& candidate) {
        const std::filesystem::path path = folder / candidate;
        // O_CREAT with O_EXCL fails with EEXIST when anything already has the name, a symbolic
        // link included. The mode 0666 is reduced by the umask.
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        // Any other failure would repeat for every variant: stop at once.
        broken = errno != EEXIST;
        return broken;
    };
    const auto chosen = first_free_file_name(plain_file_name(name), take);
    // An empty result means every candidate up to the limit was taken; `broken` catches a stop
    // caused by another error.
    if (!chosen || broken) {
        return base::unexpected(std::string(MSG_DOWNLOAD_NOT_CREATED));
    }
    return folder / *chosen;
}

base::Result<std::filesystem::path, std::string> make_private_download_folder(
    const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // mkdtemp replaces XXXXXX in place, which is why the name is a writable std::string. The
    // leading "." hides the folder in usual listings.
    std::string name = (folder / ".orva-telechargement-XXXXXX").string();
    // mkdtemp makes a new folder (never an existing one, nor through a link) for the user alone.
    if (::mkdtemp(name.data()) == nullptr) {
        return base::unexpected(std::string(MSG_DOWNLOAD_NOT_CREATED));
    }
    return std::filesystem::path(name);
}

base::Result<std::filesystem::path, std::string> place_download(
    const std::filesystem::path& written) {
    const std::filesystem::path private_folder = written.parent_path();
    // The destination folder is the parent of the private folder, where claim_download_file made
    // the placeholder.
    const std::filesystem::path folder = private_folder.parent_path();
    const std::string name = written.filename().string();
    std::optional<std::string> chosen;
    bool broken = false;
    {
        // O_NOFOLLOW makes the open fail when a link stands where the private folder should be.
        const Folder from(private_folder, O_NOFOLLOW);
        const Folder to(folder, 0);
        if (from.fd() >= 0 && to.fd() >= 0 && !name.empty()) {
            // The placeholder is removed first so the move can reuse its name. When the name holds
            // anything else, the move fails with EEXIST and numbered variants are tried.
            remove_claimed_file(to.fd(), name);
            const auto take = [&](const std::string& candidate) {
                if (move_without_replacing(from.fd(), name, to.fd(), candidate)) {
                    return true;
                }
                broken = errno != EEXIST;
                return broken;
            };
            chosen = first_free_file_name(name, take);
        }
    }
    std::error_code error;
    // The private folder is removed on success and on failure alike.
    std::filesystem::remove_all(private_folder, error);
    if (!chosen || broken) {
        return base::unexpected(std::string(MSG_DOWNLOAD_NOT_CREATED));
    }
    return folder / *chosen;
}

void discard_download(const std::filesystem::path& written) {
    const std::filesystem::path private_folder = written.parent_path();
    std::error_code error;
    std::filesystem::remove_all(private_folder, error);
    const Folder folder(private_folder.parent_path(), 0);
    if (folder.fd() >= 0 && written.has_filename()) {
        // Only an empty regular file of that name is removed, so a file already placed there
        // stays.
        remove_claimed_file(folder.fd(), written.filename().string());
    }
}

bool unprompted_download_allowed(std::optional<int64_t> last_start, int64_t now) {
    // With the last start at 100, a start at 104 is refused (gap 4 < 5) and one at 105 is allowed.
    return !last_start || now < *last_start || now - *last_start >= UNPROMPTED_DOWNLOAD_GAP_SECONDS;
}

bool user_download_allowed(const std::deque<int64_t>& starts, int64_t now) {
    const auto counts = [now](int64_t start) {
        // A start counts when it lies in (now − 5, now]. With now at 10, starts at 6 through 10
        // count and one at 5 does not; three counted starts refuse a fourth.
        return start <= now && now - start < USER_DOWNLOAD_SPAN_SECONDS;
    };
    return static_cast<std::size_t>(std::count_if(starts.begin(), starts.end(), counts)) <
           USER_DOWNLOADS_PER_SPAN;
}

}  // namespace orva::core
