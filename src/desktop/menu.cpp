/*
 * Turns the menu id the toolkit reports into a desktop action. Page items open the platform window
 * on a catalogue page and fall back to the launcher. The fixed ids go to the start at login,
 * bringing the application forward, the server drawer, the update check, reloading the front
 * window, the dashboard in the external browser, or the zoom hook.
 */
#include "desktop/menu.h"

#include <array>
#include <utility>

#include "core/background.h"
#include "core/catalogue.h"
#include "core/server_address.h"
#include "desktop/background.h"
#include "desktop/lifecycle.h"
#include "desktop/page_accidents.h"
#include "desktop/platform_window.h"

namespace orva::desktop {

namespace {

// The sign chooses zoom in or out; passing no value resets the zoom.
constexpr double ZOOM_STEP = 0.1;
// The leading slash makes this path replace the whole path of the server's URL when it is resolved
// against it.
constexpr std::string_view DASHBOARD_PATH = "/dashboard/";

void open_full_platform(Desktop& desktop) {
    auto server = core::active_server_url(core::settings_snapshot(desktop.state).active);
    if (server) {
        if (auto dashboard = url::parse_url(DASHBOARD_PATH, &server->url)) {
            open_externally(desktop.shell, dashboard->href());
            return;
        }
    }
    // With no active server, or a path that does not resolve, the launcher is shown instead of the
    // browser.
    show_local_window(desktop, false);
}

void zoom(Desktop& desktop, std::optional<double> step) {
    // The hook is optional; without it the zoom items do nothing.
    if (desktop.hooks.apply_zoom) {
        desktop.hooks.apply_zoom(step);
    }
}

}  // namespace

void handle_menu_item(Desktop& desktop, std::string_view id) {
    if (id.starts_with(core::PAGE_ITEM_PREFIX)) {
        // A page id missing from the catalogue falls through to the comparisons below.
        if (const auto page = core::find_menu_page(id.substr(core::PAGE_ITEM_PREFIX.size()))) {
            if (!open_platform_window(desktop, page->path)) {
                show_local_window(desktop, false);
            }
            return;
        }
    }
    if (id == core::LOGIN_START_ITEM) {
        toggle_login_start(desktop);
    } else if (id == core::OPEN_ITEM) {
        bring_application_forward(desktop);
    } else if (id == "server") {
        show_local_window(desktop, true);
    } else if (id == "update") {
        // The hook is optional; true asks for the interactive form of the check.
        if (desktop.hooks.start_update_check) {
            desktop.hooks.start_update_check(true);
        }
    } else if (id == "reload") {
        // Through the web view: a page that ended or no longer answers runs no script.
        if (const auto target = reload_target(desktop.shell)) {
            (void)desktop.shell.reload(*target);
        }
    } else if (id == "full") {
        open_full_platform(desktop);
    } else if (id == "zoom-in") {
        zoom(desktop, ZOOM_STEP);
    } else if (id == "zoom-out") {
        zoom(desktop, -ZOOM_STEP);
    } else if (id == "zoom-reset") {
        zoom(desktop, std::nullopt);
    }
}

}  // namespace orva::desktop
