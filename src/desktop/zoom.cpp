/*
 * Steps the zoom level inside the settings update, so the level is worked out and stored under one
 * lock, then sets that level on the platform window and every pop-up and announces it.
 */
#include "desktop/zoom.h"

#include "core/zoom.h"
#include "desktop/page_scripts.h"
#include "desktop/popups.h"

namespace orva::desktop {

void apply_zoom(Desktop& desktop, std::optional<double> step) {
    double level = core::ZOOM_RESET;
    const auto saved = desktop.state.update_settings(
        [&](core::Settings& settings) -> base::Result<void, std::string> {
            level = core::next_zoom_level(settings.window.zoom, step);
            settings.window.zoom = level;
            return {};
        });
    if (!saved) {
        return;
    }
    shell::Shell& shell = desktop.shell;
    for (const auto& label : shell.labels()) {
        // Other windows are left as they are, and a failed set_zoom is ignored so the remaining
        // windows still change.
        if (label == PLATFORM_LABEL || is_popup_label(label)) {
            (void)shell.set_zoom(label, level);
        }
    }
    if (shell.exists(PLATFORM_LABEL)) {
        show_page_alert(shell, PLATFORM_LABEL, AlertLevel::Info, core::zoom_notice(level));
    }
}

}  // namespace orva::desktop
