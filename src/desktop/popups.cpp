#include "desktop/popups.h"

#include "core/new_window.h"
#include "desktop/page_scripts.h"
#include "desktop/platform_window.h"

namespace orva::desktop {

namespace {

bool other_platform_window_open(const shell::Shell& shell, std::string_view closing) {
    for (const auto& label : shell.labels()) {
        if (label != closing && (label == PLATFORM_LABEL || is_popup_label(label))) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool is_popup_label(std::string_view label) {
    return label.starts_with(POPUP_LABEL_PREFIX);
}

bool platform_windows_open(const shell::Shell& shell) {
    return other_platform_window_open(shell, {});
}

void handle_new_window(Desktop& desktop, const shell::NewWindowRequest& request) {
    // Each new window reaches beyond the page: a page asking for a series of them on one click
    // or key gets the first, and one acting alone gets the unprompted allowance.
    if (!desktop.hand_offs.admit_new_window(request.label, request.user_gesture,
                                            request.user_action, monotonic_now(desktop))) {
        return;
    }
    if (core::decide_new_window(request.url, request.platform_origin) !=
        core::NewWindowAction::OpenPopup) {
        open_externally(desktop.shell, request.url);
        return;
    }
    desktop.shell.post_to_ui(
        [&desktop, url = request.url, origin = request.platform_origin, opener = request.label] {
            create_popup_window(desktop, url, origin, opener);
        });
}

void create_popup_window(Desktop& desktop, const std::string& url,
                         const url::Origin& platform_origin, const std::string& opener) {
    const uint64_t number = desktop.state.next_popup_number();
    shell::WindowSpec spec;
    spec.label = std::string(POPUP_LABEL_PREFIX) + std::to_string(number);
    spec.url = url;
    spec.title = core::APP_TITLE;
    spec.width = POPUP_WIDTH;
    spec.height = POPUP_HEIGHT;
    spec.min_width = POPUP_MIN_WIDTH;
    spec.min_height = POPUP_MIN_HEIGHT;
    spec.maximized = false;
    spec.kind = shell::ViewKind::Platform;
    spec.platform_origin = platform_origin;
    spec.zoom = core::settings_snapshot(desktop.state).window.zoom;
    spec.init_script = platform_init_script(desktop.toolbar_script);
    spec.share_process_with = opener;
    (void)desktop.shell.create_window(spec);
}

shell::CloseVerdict handle_popup_close(Desktop& desktop, std::string_view label) {
    shell::Shell& shell = desktop.shell;
    if (!other_platform_window_open(shell, label)) {
        // Checked again once the pop-up is gone: a platform window opened meanwhile, or the local
        // window shown again, keeps the application running.
        shell.post_to_ui([&shell] {
            if (!platform_windows_open(shell) && shell.exists(LOCAL_LABEL) &&
                !shell.is_visible(LOCAL_LABEL).value_or(true)) {
                (void)shell.close(LOCAL_LABEL);
            }
        });
    }
    return shell::CloseVerdict::Allow;
}

}  // namespace orva::desktop
