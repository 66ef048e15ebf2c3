#include "desktop/lifecycle.h"

#include "core/catalogue.h"
#include "core/deep_link.h"
#include "core/server_address.h"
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

namespace {

// Whether the launch check, once it ends healthy, will open the platform window by itself: the
// launcher would then only show its waiting view for a moment.
bool platform_opens_by_itself(const Desktop& desktop) {
    const core::Settings settings = core::settings_snapshot(desktop.state);
    return settings.auto_open && core::active_server_url(settings.active).has_value() &&
           desktop.launch_check->begun() && !desktop.launch_check->ended() &&
           !desktop.launch_check->page_has_started();
}

// Creates the launcher put off behind the platform window after `delay`, unless it has been
// created by then; hidden while the platform window is there.
void create_launcher_after(Desktop& desktop, std::chrono::milliseconds delay) {
    desktop.shell.post_to_ui_after(delay, [&desktop] {
        if (desktop.launcher_start == LauncherStart::AwaitingPlatformPage) {
            create_local_window(desktop, !desktop.shell.exists(PLATFORM_LABEL));
        }
    });
}

// The platform window opened before the launcher: the launcher is created once the platform page
// has loaded (on_platform_page_loaded), or after LAUNCHER_LATEST when the page takes longer.
void await_platform_page(Desktop& desktop) {
    desktop.launcher_start = LauncherStart::AwaitingPlatformPage;
    create_launcher_after(desktop, LAUNCHER_LATEST);
}

// The launch check ended, or took too long, while the start waited for it to create the
// launcher: the launcher follows the platform page when the platform opened, else shows now.
void end_launcher_wait(Desktop& desktop) {
    if (desktop.launcher_start != LauncherStart::AwaitingCheck) {
        return;
    }
    if (desktop.shell.exists(PLATFORM_LABEL)) {
        await_platform_page(desktop);
        if (!desktop.background.active) {
            desktop.shell.stay_without_windows(false);
        }
    } else {
        create_local_window(desktop, true);
    }
}

}  // namespace

void on_launch_check_ended(Desktop& desktop, const core::Diagnostic& diagnostic) {
    if (desktop.background.active) {
        on_background_launch_check(desktop, diagnostic);
        return;
    }
    const core::Settings settings = core::settings_snapshot(desktop.state);
    const auto server = core::active_server_url(settings.active);
    if (!desktop.launch_check->page_has_started() && settings.auto_open && server &&
        server->text == diagnostic.url && core::is_healthy(diagnostic) &&
        !desktop.shell.exists(PLATFORM_LABEL)) {
        if (const auto home = core::find_menu_page(core::HOME_PAGE_ID))
            (void)open_platform_window(desktop, home->path);
    }
    end_launcher_wait(desktop);
}

void on_platform_page_loaded(Desktop& desktop) {
    if (desktop.launcher_start != LauncherStart::AwaitingPlatformPage) {
        return;
    }
    // After the page's first frames: the launcher's page must not compete with them.
    create_launcher_after(desktop, LAUNCHER_AFTER_PLATFORM_PAGE);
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
    if (links.empty()) {
        // The platform opens before the launcher when the launch check says so in time: the
        // launcher's window then waits until the platform page has loaded.
        if (const auto ended = desktop.launch_check->ended()) {
            on_launch_check_ended(desktop, *ended);
            if (desktop.shell.exists(PLATFORM_LABEL)) {
                await_platform_page(desktop);
                return {};
            }
        } else if (platform_opens_by_itself(desktop)) {
            desktop.launcher_start = LauncherStart::AwaitingCheck;
            desktop.shell.stay_without_windows(true);
            prepare_platform_window(desktop);
            desktop.shell.post_to_ui_after(LAUNCHER_WAIT,
                                           [&desktop] { end_launcher_wait(desktop); });
            return {};
        }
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
    if (desktop.shell.exists(PLATFORM_LABEL)) {
        bring_forward(desktop.shell, PLATFORM_LABEL);
    } else {
        show_local_window(desktop, false);
    }
    end_background(desktop);
}

void handle_deep_link(Desktop& desktop, std::string_view link) {
    const auto path = core::parse_deep_link(link);
    if (!path || !open_platform_window(desktop, *path)) {
        show_local_window(desktop, false);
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
