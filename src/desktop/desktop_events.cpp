#include "desktop/desktop_events.h"

#include <utility>

#include "desktop/attention.h"
#include "desktop/commands.h"
#include "desktop/lifecycle.h"
#include "desktop/menu.h"
#include "desktop/platform_window.h"
#include "desktop/popups.h"

namespace orva::desktop {

shell::NavigationVerdict DesktopEvents::on_navigation(const shell::NavigationRequest& request) {
    if (request.kind == shell::ViewKind::Local) {
        return handle_local_navigation(desktop_, request);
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
    if (is_popup_label(label)) {
        return handle_popup_close(desktop_, label);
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

void DesktopEvents::on_new_window(const shell::NewWindowRequest& request) {
    handle_new_window(desktop_, request);
}

void DesktopEvents::on_title_changed(std::string_view label, std::string_view title) {
    handle_title_change(desktop_, label, title);
}

}  // namespace orva::desktop
