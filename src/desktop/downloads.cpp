/*
 * Decides where a platform page's download is written and reports its outcome in that page. A
 * request first passes the view-kind check and the download pacing kept in the shared state. It
 * then claims a file and makes a private folder beside it, and it records the displayed name under
 * the URL. When the download ends, the written file is placed or discarded. The name recorded at
 * the request is used in the notice unless the placed file's own name replaces it.
 */
#include "desktop/downloads.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "base/utf8.h"
#include "core/downloads.h"
#include "desktop/page_scripts.h"

namespace orva::desktop {

namespace {

// The error_code overload avoids an exception, and "/tmp" is used when the system temporary
// directory cannot be determined.
std::filesystem::path temporary_folder() {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : folder;
}

}  // namespace

bool is_export_navigation(const shell::NavigationRequest& request) {
    return request.kind == shell::ViewKind::Platform &&
           core::is_page_export_url(request.url, request.platform_origin);
}

std::string download_notice(std::string_view template_text, std::string_view name) {
    std::string text(template_text);
    // Only the first "{}" is replaced, and a template without one comes back unchanged; for
    // example ("« {} » ok", "a.pdf") gives "« a.pdf » ok".
    if (const auto at = text.find("{}"); at != std::string::npos) {
        text.replace(at, 2, name);
    }
    return text;
}

shell::DownloadAnswer handle_download_requested(Desktop& desktop,
                                                const shell::DownloadRequest& request) {
    shell::DownloadAnswer refused{shell::DownloadVerdict::Refuse, {}, {}};
    if (request.kind != shell::ViewKind::Platform) {
        return refused;
    }
    // Pacing is checked before anything touches the disk, so a refused request creates no file and
    // shows no notice.
    if (!request.user_action && !desktop.state.admit_unprompted_download(desktop.now())) {
        return refused;
    }
    const std::optional<std::filesystem::path> downloads = desktop.shell.download_folder();
    const std::filesystem::path folder = downloads ? *downloads : temporary_folder();
    const bool suggested = !base::trim_unicode_white_space(request.suggested_name).empty();
    // The suggested name is used only when the Downloads folder is known and the name has a
    // non-space character. A suggestion made only of spaces, or a temporary-folder download, takes
    // its name from the URL.
    const std::string name = downloads && suggested ? core::plain_file_name(request.suggested_name)
                                                    : core::fallback_file_name(request.url);
    const auto refuse_with_notice = [&] {
        show_page_alert(desktop.shell, request.label, AlertLevel::Error,
                        download_notice(MSG_DOWNLOAD_FAILED, name));
        return refused;
    };
    // The user's own series is held too: one click whose handler saves file after file gets the
    // first few, and is told about each of the others.
    if (request.user_action && !desktop.state.admit_user_download(desktop.now())) {
        return refuse_with_notice();
    }
    const auto destination = core::claim_download_file(folder, name);
    if (!destination) {
        return refuse_with_notice();
    }
    const auto private_folder = core::make_private_download_folder(folder);
    if (!private_folder) {
        // The claimed file is removed when the private folder cannot be made, so a refused
        // download leaves no empty file behind.
        std::error_code error;
        std::filesystem::remove(*destination, error);
        return refuse_with_notice();
    }
    const std::string shown = core::displayed_file_name(*destination);
    desktop.state.add_download(request.url, shown);
    show_page_alert(desktop.shell, request.label, AlertLevel::Info,
                    download_notice(MSG_DOWNLOAD_STARTED, shown));
    // Allow carries the claimed destination and the private folder joined with the destination's
    // file name, which is where the engine writes.
    return {shell::DownloadVerdict::Allow, *destination, *private_folder / destination->filename()};
}

void handle_download_finished(Desktop& desktop, const shell::DownloadEnd& end) {
    // The registry entry is taken out whatever the outcome, and a URL with no entry is shown as
    // core::UNKNOWN_FILE_NAME.
    std::string name =
        desktop.state.take_download(end.url).value_or(std::string(core::UNKNOWN_FILE_NAME));
    bool success = end.success;
    // An empty written path means there is no file to place or discard, so the engine's own
    // success flag decides the notice.
    if (!end.written.empty()) {
        if (success) {
            const auto placed = core::place_download(end.written);
            // A success reported by the engine still becomes a failure when the file cannot take
            // its place.
            success = placed.has_value();
            if (placed) {
                name = core::displayed_file_name(*placed);
            }
        } else {
            core::discard_download(end.written);
        }
    }
    if (success) {
        show_page_alert(desktop.shell, end.label, AlertLevel::Success,
                        download_notice(MSG_DOWNLOAD_SUCCEEDED, name));
    } else {
        show_page_alert(desktop.shell, end.label, AlertLevel::Error,
                        download_notice(MSG_DOWNLOAD_FAILED, name));
    }
}

}  // namespace orva::desktop
