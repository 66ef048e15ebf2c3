#include "desktop/lifecycle.h"

#include "core/catalogue.h"
#include "core/deep_link.h"
#include "desktop/commands.h"
#include "desktop/popups.h"

namespace orva::desktop {
namespace {

// The launcher opens the platform by itself (auto_open) once its check of the active server says
// healthy. When the launch check says so before the launcher page has made its first call, the
// desktop opens the platform window at once, as the page would have: the page, once it runs,
// finds it open, and its first check still takes this result. From the page's first call on, the
// page alone decides (the user may have cancelled the automatic opening there).
void open_on_launch_check(Desktop& desktop, const core::Diagnostic& diagnostic) {
    const core::Settings settings = core::settings_snapshot(desktop.state);
    const auto server = core::active_server_url(settings.active);
    if (desktop.launch_check->page_has_started() || !settings.auto_open || !server ||
        server->text != diagnostic.url || !core::is_healthy(diagnostic) ||
        desktop.shell.exists(PLATFORM_LABEL)) {
        return;
    }
    if (const auto home = core::find_menu_page(core::HOME_PAGE_ID))
        (void)open_platform_window(desktop, home->path);
}

// The launcher page checks the active server as soon as it runs: the check starts now instead,
// while the page loads, and the page's first check takes its result.
void start_launch_check(Desktop& desktop) {
    const auto server = core::active_server_url(core::settings_snapshot(desktop.state).active);
    if (!server)
        return;
    LaunchCheck::Done keep =
        desktop.launch_check->begin(server->text, [&desktop] { return monotonic_now(desktop); });
    desktop.probe(*server, CHECK_ACTIVE_TIME_LIMIT,
                  [&desktop, keep = std::move(keep)](core::Diagnostic diagnostic) {
                      desktop.shell.post_to_ui(
                          [&desktop, diagnostic] { open_on_launch_check(desktop, diagnostic); });
                      keep(std::move(diagnostic));
                  });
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
    prepare_platform_window(desktop);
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
