// Downloads of platform pages: which responses are saved rather than shown, where a file lands
// and under which name, and how often a page may start a download on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "url/url.h"

namespace orva::core {

// The name given to a file when nothing usable is suggested.
inline constexpr std::string_view FALLBACK_FILE_NAME = "telechargement-orva";
// The name the end notices use for a download they know nothing about.
inline constexpr std::string_view UNKNOWN_FILE_NAME = "le fichier";
// The longest file name the file systems of the desktop accept, in bytes.
inline constexpr std::size_t MAX_FILE_NAME_BYTES = 255;
// What the web engine adds to a download's name for the file it writes until the body is whole.
inline constexpr std::string_view PARTIAL_FILE_SUFFIX = ".wkdownload";
// The longest name a download is given, in bytes: its partial file must fit too.
inline constexpr std::size_t MAX_DOWNLOAD_NAME_BYTES =
    MAX_FILE_NAME_BYTES - PARTIAL_FILE_SUFFIX.size();
// A download that no user action started is refused when another such one started less than this
// many seconds before.
inline constexpr int64_t UNPROMPTED_DOWNLOAD_GAP_SECONDS = 5;
// Downloads that user actions started: at most this many within USER_DOWNLOAD_SPAN_SECONDS, so
// that one click whose handler saves a series of files saves only the first few.
inline constexpr std::size_t USER_DOWNLOADS_PER_SPAN = 3;
inline constexpr int64_t USER_DOWNLOAD_SPAN_SECONDS = 5;

inline constexpr std::string_view MSG_DOWNLOAD_NOT_CREATED =
    "Fichier de destination impossible à créer.";

// ---- What becomes a download ----

enum class ResponseVerdict { Show, Download, Refuse };

// True when a Content-Disposition header value declares an attachment: its disposition type (the
// token before the first ";", white space around it ignored) is "attachment" in any case.
bool is_attachment(std::string_view content_disposition);

// True for the URLs of client-side exports, the files a page makes itself: a blob: URL of the
// platform origin, or a data: URL. A platform web view lets a navigation to one of them go on:
// the engine turns it into a download before any response when the link carries the download
// attribute, and otherwise the response below is never shown.
bool is_page_export_url(std::string_view url_text, const url::Origin& platform_origin);

// What a web view does with the response to a navigation of `url_text`: a response with an
// attachment disposition is saved whatever its type, and so is one the engine cannot show; any
// other response is shown, except that of a blob: or data: URL, which is refused.
ResponseVerdict decide_response(std::string_view url_text,
                                std::optional<std::string_view> content_disposition, bool can_show);

// Whether a download the engine reports as finished received its whole body. The engine takes a
// connection closed early for the end of the body; when the response declared its length
// (`declared_length`, 0 when unknown) and its body was not encoded (no Content-Encoding other
// than "identity", as the received count is of decoded bytes), fewer bytes mean a cut download.
bool download_complete(uint64_t declared_length, std::optional<std::string_view> content_encoding,
                       uint64_t received);

// ---- Names ----

// The suggested name reduced to a plain file name that stays in its folder and shows itself:
// invalid UTF-8 replaced, control characters removed, only what follows the last "/" or "\",
// leading white space, "." and "-" removed, then cut to MAX_DOWNLOAD_NAME_BYTES without splitting
// a UTF-8 sequence (keeping a short extension when there is one). FALLBACK_FILE_NAME when nothing
// is left.
std::string plain_file_name(std::string_view suggested);

// The name taken from a URL when nothing better is known: the last segment of its path exactly as
// it is written in the URL (percent-escapes kept), made plain; FALLBACK_FILE_NAME when the URL
// cannot be parsed, has an opaque path or its path ends with "/".
std::string fallback_file_name(std::string_view url_text);

// The `n`-th variant of `name`: "{} ({}){}" with the part before the first "." of the name, `n`,
// and the rest from that "." on (empty without a "."): report.pdf gives report (1).pdf,
// notes.final.txt gives notes (1).final.txt. Kept within MAX_DOWNLOAD_NAME_BYTES by shortening
// the part before the ".".
std::string numbered_file_name(std::string_view name, uint64_t n);

// The first of `name`, numbered_file_name(name, 1), numbered_file_name(name, 2)… for which
// `take` returns true; nothing when none of the first `limit` variants is taken. `take` may
// create the file, so that the choice and the creation are one step.
std::optional<std::string> first_free_file_name(std::string_view name,
                                                const std::function<bool(const std::string&)>& take,
                                                uint64_t limit = 10000);

// The name the notices show for a destination: its last component, invalid UTF-8 replaced;
// empty when the path has no last component.
std::string displayed_file_name(const std::filesystem::path& destination);

// ---- Places ----

// The user's Downloads folder: the configured download directory when there is one, absolute and
// other than the home folder itself; otherwise "Downloads" in the home folder; nothing when the
// home folder is unknown too.
std::optional<std::filesystem::path> choose_download_folder(
    const std::optional<std::filesystem::path>& configured,
    const std::optional<std::filesystem::path>& home);

// Creates the destination of a download in `folder` (made when missing) under `name` or, when a
// file of that name exists, the first free numbered variant, exclusively: two downloads of the
// same name never get the same file. Returns the full path of the empty file created; fails with
// MSG_DOWNLOAD_NOT_CREATED.
[[nodiscard]] base::Result<std::filesystem::path, std::string> claim_download_file(
    const std::filesystem::path& folder, std::string_view name);

// Makes the private folder a download is written into before it takes its place in `folder`: a
// new folder inside `folder` that only the user may enter, so that nothing can be planted where
// the engine writes (its partial file included). Returns the folder's path; fails with
// MSG_DOWNLOAD_NOT_CREATED.
[[nodiscard]] base::Result<std::filesystem::path, std::string> make_private_download_folder(
    const std::filesystem::path& folder);

// Moves a download the engine has written, `written` (a file in a folder of
// make_private_download_folder), to its place: the file of the same name beside that private
// folder, created by claim_download_file and still empty. That empty file makes way, then the
// move never replaces anything nor follows a link: when something else took the name meanwhile,
// the first free numbered variant is used. The private folder is removed. Returns the final path;
// fails with MSG_DOWNLOAD_NOT_CREATED, and then removes the private folder too.
[[nodiscard]] base::Result<std::filesystem::path, std::string> place_download(
    const std::filesystem::path& written);

// Removes what a download that did not end well leaves: the private folder of `written` with
// whatever is in it, and the empty file claimed beside it (nothing else of that name).
void discard_download(const std::filesystem::path& written);

// ---- Pace ----

// Whether a download that no user action started may begin at `now` (seconds), given when the
// last such download began. A clock that went back counts as a fresh start.
bool unprompted_download_allowed(std::optional<int64_t> last_start, int64_t now);

// Whether a download that a user action started may begin at `now` (seconds), given when the
// earlier such downloads began (oldest first): fewer than USER_DOWNLOADS_PER_SPAN of them began
// within the last USER_DOWNLOAD_SPAN_SECONDS. A start after `now` (a clock that went back) no
// longer counts.
bool user_download_allowed(const std::deque<int64_t>& starts, int64_t now);

}  // namespace orva::core
