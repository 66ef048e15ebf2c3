#include "desktop/downloads.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "base/utf8.h"
#include "core/downloads.h"
#include "desktop/page_scripts.h"

namespace orva::desktop {

namespace {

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
    if (const auto at = text.find("{}"); at != std::string::npos) {
        text.replace(at, 2, name);
    }
    return text;
}

shell::DownloadAnswer handle_download_requested(Desktop& desktop,
                                                const shell::DownloadRequest& request) {
    shell::DownloadAnswer refused{shell::DownloadVerdict::Refuse, {}};
    if (request.kind != shell::ViewKind::Platform) {
        return refused;
    }
    if (!request.user_action && !desktop.state.admit_unprompted_download(desktop.now())) {
        return refused;
    }
    const std::optional<std::filesystem::path> downloads = desktop.shell.download_folder();
    const std::filesystem::path folder = downloads ? *downloads : temporary_folder();
    const bool suggested = !base::trim_unicode_white_space(request.suggested_name).empty();
    const std::string name = downloads && suggested ? core::plain_file_name(request.suggested_name)
                                                    : core::fallback_file_name(request.url);
    const auto destination = core::claim_download_file(folder, name);
    if (!destination) {
        show_page_alert(desktop.shell, request.label, AlertLevel::Error,
                        download_notice(MSG_DOWNLOAD_FAILED, name));
        return refused;
    }
    const std::string shown = core::displayed_file_name(*destination);
    desktop.state.add_download(request.url, shown);
    show_page_alert(desktop.shell, request.label, AlertLevel::Info,
                    download_notice(MSG_DOWNLOAD_STARTED, shown));
    return {shell::DownloadVerdict::Allow, *destination};
}

void handle_download_finished(Desktop& desktop, const shell::DownloadEnd& end) {
    const std::string name =
        desktop.state.take_download(end.url).value_or(std::string(core::UNKNOWN_FILE_NAME));
    if (end.success) {
        show_page_alert(desktop.shell, end.label, AlertLevel::Success,
                        download_notice(MSG_DOWNLOAD_SUCCEEDED, name));
    } else {
        show_page_alert(desktop.shell, end.label, AlertLevel::Error,
                        download_notice(MSG_DOWNLOAD_FAILED, name));
    }
}

}  // namespace orva::desktop
