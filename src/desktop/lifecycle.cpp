#include "desktop/lifecycle.h"

#include "core/catalogue.h"
#include "core/deep_link.h"
#include "desktop/background.h"
#include "desktop/commands.h"
#include "desktop/popups.h"

namespace orva::desktop {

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

void begin_launch_check(LaunchCheck& check, const core::Settings& settings, const Prober& probe,
                        LaunchCheck::Clock clock,
                        std::function<void(const core::Diagnostic&)> ended) {
    const auto server = core::active_server_url(settings.active);
    if (!server)
        return;
    LaunchCheck::Done keep = check.begin(server->text, std::move(clock));
    probe(*server, CHECK_ACTIVE_TIME_LIMIT,
          [keep = std::move(keep), ended = std::move(ended)](const core::Diagnostic& diagnostic) {
              keep(diagnostic);
              ended(diagnostic);
          });
}

void on_launch_check_ended(Desktop& desktop, const core::Diagnostic& diagnostic) {
    if (desktop.background.active) {
        on_background_launch_check(desktop, diagnostic);
        return;
    }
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

base::Result<void, std::string> start_desktop(Desktop& desktop,
                                              const std::vector<std::string>& arguments) {
    if (!desktop.launch_check->begun()) {
        begin_launch_check(
            *desktop.launch_check, core::settings_snapshot(desktop.state), desktop.probe,
            [&desktop] { return monotonic_now(desktop); },
            [&desktop](const core::Diagnostic& diagnostic) {
                desktop.shell.post_to_ui(
                    [&desktop, diagnostic] { on_launch_check_ended(desktop, diagnostic); });
            });
    }
    if (starts_in_background(arguments)) {
        start_in_background(desktop);
        return {};
    }
    const auto links = deep_link_arguments(arguments);
    // A launch check that has already ended opens the platform window before the launcher's:
    // its page then starts first, and the launcher waits hidden behind it.
    if (links.empty()) {
        if (const auto ended = desktop.launch_check->ended())
            on_launch_check_ended(desktop, *ended);
    }
    shell::WindowSpec local = local_window_spec();
    local.visible = !desktop.shell.exists(PLATFORM_LABEL);
    if (auto created = desktop.shell.create_window(local); !created) {
        return base::unexpected(created.error());
    }
    prepare_platform_window(desktop);
    for (const auto& link : links) {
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
    // The start at login of an application already running opens nothing.
    if (starts_in_background(arguments)) {
        return;
    }
    const auto links = deep_link_arguments(arguments);
    if (links.empty()) {
        bring_application_forward(desktop);
        return;
    }
    for (const auto& link : links) {
        handle_deep_link(desktop, link);
    }
}

void bring_application_forward(Desktop& desktop) {
    shell::Shell& shell = desktop.shell;
    if (shell.exists(PLATFORM_LABEL)) {
        (void)shell.unminimize(PLATFORM_LABEL);
        (void)shell.show(PLATFORM_LABEL);
        (void)shell.focus(PLATFORM_LABEL);
    } else {
        bring_launcher_forward(desktop);
    }
    end_background(desktop);
}

void handle_deep_link(Desktop& desktop, std::string_view link) {
    const auto path = core::parse_deep_link(link);
    if (!path || !open_platform_window(desktop, *path)) {
        bring_launcher_forward(desktop);
    }
    end_background(desktop);
}

shell::NavigationVerdict handle_local_navigation(Desktop& desktop,
                                                 const shell::NavigationRequest& request) {
    const core::NavigationDecision decision =
        core::decide_local_navigation(request.url, request.main_frame);
    if (decision.action == core::NavigationAction::InstallUpdate &&
        desktop.hooks.start_update_install) {
        desktop.hooks.start_update_install(request.user_gesture);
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
