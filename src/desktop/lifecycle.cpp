#include "desktop/lifecycle.h"

#include "core/deep_link.h"
#include "desktop/commands.h"
#include "desktop/popups.h"

namespace orva::desktop {
namespace {

// The launcher page checks the active server as soon as it runs: the check starts now instead,
// while the page loads, and the page's first check takes its result.
void start_launch_check(Desktop& desktop) {
    const auto server = core::active_server_url(core::settings_snapshot(desktop.state).active);
    if (!server)
        return;
    desktop.probe(
        *server, CHECK_ACTIVE_TIME_LIMIT,
        desktop.launch_check->begin(server->text, [&desktop] { return monotonic_now(desktop); }));
}

}  // namespace

shell::WindowSpec local_window_spec() {
    shell::WindowSpec spec;
    spec.label = LOCAL_LABEL;
    spec.url = core::LAUNCHER_URL;
    spec.title = core::APP_TITLE;
    spec.width = LOCAL_WIDTH;
    spec.height = LOCAL_HEIGHT;
    spec.min_width = LOCAL_MIN_WIDTH;
    spec.min_height = LOCAL_MIN_HEIGHT;
    spec.kind = shell::ViewKind::Local;
    return spec;
}

base::Result<void, std::string> start_desktop(Desktop& desktop,
                                              const std::vector<std::string>& arguments) {
    start_launch_check(desktop);
    if (auto created = desktop.shell.create_window(local_window_spec()); !created) {
        return base::unexpected(created.error());
    }
    for (const auto& link : deep_link_arguments(arguments)) {
        handle_deep_link(desktop, link);
    }
    return {};
}

std::vector<std::string> deep_link_arguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> links;
    for (const auto& argument : arguments) {
        if (argument.starts_with(core::DEEP_LINK_PREFIX)) {
            links.push_back(argument);
        }
    }
    return links;
}

void handle_second_launch(Desktop& desktop, const std::vector<std::string>& arguments) {
    const auto links = deep_link_arguments(arguments);
    if (links.empty()) {
        shell::Shell& shell = desktop.shell;
        if (shell.exists(PLATFORM_LABEL)) {
            (void)shell.unminimize(PLATFORM_LABEL);
            (void)shell.show(PLATFORM_LABEL);
            (void)shell.focus(PLATFORM_LABEL);
        } else {
            show_local_window(shell, false);
        }
        return;
    }
    for (const auto& link : links) {
        handle_deep_link(desktop, link);
    }
}

void handle_deep_link(Desktop& desktop, std::string_view link) {
    const auto path = core::parse_deep_link(link);
    if (!path || !open_platform_window(desktop, *path)) {
        show_local_window(desktop.shell, false);
    }
}

shell::NavigationVerdict handle_local_navigation(Desktop& desktop,
                                                 const shell::NavigationRequest& request) {
    const core::NavigationDecision decision =
        core::decide_local_navigation(request.url, request.main_frame);
    if (decision.action == core::NavigationAction::InstallUpdate &&
        desktop.hooks.start_update_install) {
        desktop.hooks.start_update_install();
    }
    return decision.verdict;
}

shell::CloseVerdict handle_local_close(shell::Shell& shell) {
    // Closing it would leave pop-ups without a way back to the launcher; hiding keeps both.
    if (platform_windows_open(shell)) {
        (void)shell.hide(LOCAL_LABEL);
        return shell::CloseVerdict::Prevent;
    }
    return shell::CloseVerdict::Allow;
}

}  // namespace orva::desktop
