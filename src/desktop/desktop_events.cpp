#include "desktop/desktop_events.h"

#include <utility>

#include "desktop/commands.h"
#include "desktop/downloads.h"
#include "desktop/lifecycle.h"
#include "desktop/menu.h"
#include "desktop/platform_window.h"

namespace orva::desktop {

shell::NavigationVerdict DesktopEvents::on_navigation(const shell::NavigationRequest& request) {
    if (request.kind == shell::ViewKind::Local) {
        return handle_local_navigation(desktop_, request);
    }
    if (is_export_navigation(request)) {
        return shell::NavigationVerdict::Allow;
    }
    return handle_platform_navigation(desktop_, request);
}

shell::CloseVerdict DesktopEvents::on_close_request(std::string_view label) {
    if (label == LOCAL_LABEL) {
        return handle_local_close(desktop_.shell);
    }
    if (label == PLATFORM_LABEL) {
        return handle_platform_close(desktop_);
    }
    return shell::CloseVerdict::Allow;
}

void DesktopEvents::on_second_launch(const std::vector<std::string>& arguments) {
    handle_second_launch(desktop_, arguments);
}

void DesktopEvents::on_menu_item(std::string_view id) {
    handle_menu_item(desktop_, id);
}

void DesktopEvents::on_command(const shell::CommandCall& call, shell::CommandReply reply) {
    run_command(desktop_, call, std::move(reply));
}

shell::DownloadAnswer DesktopEvents::on_download_requested(const shell::DownloadRequest& request) {
    return handle_download_requested(desktop_, request);
}

void DesktopEvents::on_download_finished(const shell::DownloadEnd& end) {
    handle_download_finished(desktop_, end);
}

}  // namespace orva::desktop
