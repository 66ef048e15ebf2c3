#include "desktop/platform_window.h"

#include <cmath>
#include <optional>
#include <utility>

#include "core/deep_link.h"
#include "core/server_address.h"
#include "desktop/lifecycle.h"
#include "desktop/page_scripts.h"

namespace orva::desktop {

namespace {

using shell::NavigationVerdict;

constexpr std::string_view REFRESH_SCRIPT =
    "window.refreshDesktopState&&window.refreshDesktopState()";
constexpr std::string_view DRAWER_SCRIPT = "window.showServerSettings&&window.showServerSettings()";
// Followed by the notice as a JSON string literal and ")".
constexpr std::string_view NOTICE_SCRIPT_START =
    "window.showDesktopNotice&&window.showDesktopNotice(";

// Navigates the open platform window to `target` and brings it forward, provided the window was
// opened on the target's origin. What the window shows now does not count: a page that went
// elsewhere, or a redirect the navigation policy refused, must not lock the window.
base::Result<void, std::string> bring_back_platform_window(shell::Shell& shell,
                                                           const url::Url& target) {
    auto origin = shell.platform_origin(PLATFORM_LABEL);
    if (!origin) {
        return base::unexpected(origin.error());
    }
    if (!(*origin == target.origin())) {
        return base::unexpected(std::string(MSG_OTHER_SERVER_OPEN));
    }
    if (auto done = shell.navigate(PLATFORM_LABEL, target.href()); !done) {
        return base::unexpected(done.error());
    }
    (void)shell.unminimize(PLATFORM_LABEL);
    if (auto done = shell.show(PLATFORM_LABEL); !done) {
        return base::unexpected(done.error());
    }
    if (auto done = shell.focus(PLATFORM_LABEL); !done) {
        return base::unexpected(done.error());
    }
    return {};
}

void record_last_opened(Desktop& desktop, const std::string& server) {
    const uint64_t now = now_seconds(desktop);
    record_in_profile(desktop, server,
                      [now](core::ServerProfile& profile) { profile.last_opened = now; });
}

// The platform window's set-up for the server `origin`, without the page to load.
shell::WindowSpec platform_window_spec(const Desktop& desktop, const core::Settings& settings,
                                       const url::Origin& origin) {
    shell::WindowSpec spec;
    spec.label = PLATFORM_LABEL;
    spec.title = core::APP_TITLE;
    spec.width = settings.window.width;
    spec.height = settings.window.height;
    spec.min_width = PLATFORM_MIN_WIDTH;
    spec.min_height = PLATFORM_MIN_HEIGHT;
    spec.maximized = settings.window.maximized;
    spec.kind = shell::ViewKind::Platform;
    spec.platform_origin = origin;
    spec.zoom = settings.window.zoom;
    spec.init_script = platform_init_script(desktop.toolbar_script);
    return spec;
}

base::Result<void, std::string> create_platform_window(Desktop& desktop,
                                                       const core::Settings& settings,
                                                       const core::CanonicalUrl& server,
                                                       const url::Url& target, bool show) {
    shell::WindowSpec spec = platform_window_spec(desktop, settings, target.origin());
    spec.url = core::with_app_query(target);
    spec.visible = show;
    if (auto created = desktop.shell.create_window(spec); !created) {
        return base::unexpected(created.error());
    }
    record_last_opened(desktop, server.text);
    if (desktop.shell.exists(LOCAL_LABEL)) {
        (void)desktop.shell.hide(LOCAL_LABEL);
    }
    return {};
}

}  // namespace

base::Result<void, std::string> open_platform_window(Desktop& desktop, std::string_view path,
                                                     bool show) {
    const core::Settings settings = core::settings_snapshot(desktop.state);
    auto server = core::active_server_url(settings.active);
    if (!server) {
        return base::unexpected(server.error());
    }
    if (path.empty() || path.front() != '/' || path.starts_with("//")) {
        return base::unexpected(std::string(MSG_INVALID_PAGE));
    }
    auto target = url::parse_url(path, &server->url);
    // A backslash counts as a slash in special URLs: "/\\host/" would leave the server. The
    // path the window loads, dot segments resolved, must be a platform path: any other page
    // would be handed to the browser, and a reserved route would act without the user.
    if (!target || !(target->origin() == server->url.origin()) ||
        !core::is_platform_path(target->pathname())) {
        return base::unexpected(std::string(MSG_INVALID_PAGE));
    }
    if (desktop.shell.exists(PLATFORM_LABEL)) {
        if (!show) {
            return {};
        }
        return bring_back_platform_window(desktop.shell, *target);
    }
    return create_platform_window(desktop, settings, *server, *target, show);
}

void prepare_platform_window(Desktop& desktop) {
    const core::Settings settings = core::settings_snapshot(desktop.state);
    const auto server = core::active_server_url(settings.active);
    if (!settings.auto_open || !server || desktop.shell.exists(PLATFORM_LABEL)) {
        return;
    }
    desktop.shell.prepare_window(platform_window_spec(desktop, settings, server->url.origin()));
}

void bring_forward(shell::Shell& shell, std::string_view label) {
    (void)shell.unminimize(label);
    (void)shell.show(label);
    (void)shell.focus(label);
}

void create_local_window(Desktop& desktop, bool visible) {
    const bool had_no_window = desktop.launcher_start == LauncherStart::AwaitingCheck;
    desktop.launcher_start = LauncherStart::Created;
    shell::WindowSpec local = local_window_spec();
    local.visible = visible;
    (void)desktop.shell.create_window(local);
    // The start no longer runs without a window: the application ends with its last one again.
    if (had_no_window && !desktop.background.active) {
        desktop.shell.stay_without_windows(false);
    }
}

void show_local_window(Desktop& desktop, bool open_drawer) {
    shell::Shell& shell = desktop.shell;
    if (!shell.exists(LOCAL_LABEL)) {
        create_local_window(desktop, true);
        return;
    }
    bring_forward(shell, LOCAL_LABEL);
    (void)shell.evaluate_script(LOCAL_LABEL, open_drawer ? DRAWER_SCRIPT : REFRESH_SCRIPT);
}

void show_launcher_notice(shell::Shell& shell, std::string_view notice) {
    if (!shell.exists(LOCAL_LABEL)) {
        return;
    }
    bring_forward(shell, LOCAL_LABEL);
    (void)shell.evaluate_script(
        LOCAL_LABEL, std::string(NOTICE_SCRIPT_START) + json_string_literal(notice) + ")");
}

void open_externally(shell::Shell& shell, std::string_view url_text) {
    if (auto url = core::desktop_url(url_text)) {
        shell.open_on_desktop(*url);
    }
}

NavigationVerdict handle_platform_navigation(Desktop& desktop,
                                             const shell::NavigationRequest& request) {
    const core::NavigationDecision decision =
        core::decide_platform_navigation(request.url, request.platform_origin, request.main_frame);
    // Reaching beyond the page is spaced out unless the user asked: a page looping on these
    // would otherwise start the browser or pull the launcher forward without end.
    const auto admitted = [&] {
        return desktop.hand_offs.admit(request.label, request.user_gesture, monotonic_now(desktop));
    };
    switch (decision.action) {
        case core::NavigationAction::None:
            break;
        case core::NavigationAction::ShowServerSettings:
            if (admitted()) {
                show_local_window(desktop, true);
            }
            break;
        case core::NavigationAction::InstallUpdate:
            if (desktop.hooks.start_update_install) {
                desktop.hooks.start_update_install(request.user_gesture);
            }
            break;
        case core::NavigationAction::OpenExternally:
            // Only a URL that may leave counts against the allowance.
            if (const auto url = core::desktop_url(request.url); url && admitted()) {
                desktop.shell.open_on_desktop(*url);
            }
            break;
    }
    return decision.verdict;
}

void store_platform_geometry(Desktop& desktop) {
    shell::Shell& shell = desktop.shell;
    const bool maximized = shell.is_maximized(PLATFORM_LABEL).value_or(false);
    double scale = shell.scale_factor(PLATFORM_LABEL).value_or(1.0);
    if (!std::isfinite(scale) || scale <= 0) {
        scale = 1.0;
    }
    const auto size = shell.inner_size(PLATFORM_LABEL);
    (void)desktop.state.update_settings(
        [&](core::Settings& settings) -> base::Result<void, std::string> {
            settings.window.maximized = maximized;
            if (!maximized && size) {
                settings.window.width = size->width / scale;
                settings.window.height = size->height / scale;
            }
            return {};
        });
}

shell::CloseVerdict handle_platform_close(Desktop& desktop) {
    store_platform_geometry(desktop);
    // The local window is brought back once the platform window is gone, so that the launcher
    // page, refreshing itself, no longer sees a platform window.
    desktop.shell.post_to_ui([&desktop] { show_local_window(desktop, false); });
    return shell::CloseVerdict::Allow;
}

}  // namespace orva::desktop
