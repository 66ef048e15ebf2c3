/*
 * Builds the JavaScript text the shell puts into platform pages. Every variable value goes through
 * json_string_literal, so platform_init_script and page_alert_script only splice quoted JSON
 * strings into fixed script text. show_page_alert then hands the alert script to the shell for the
 * window named by `label`.
 */
#include "desktop/page_scripts.h"

#include <nlohmann/json.hpp>

#include "core/version.h"
#include "desktop/desktop.h"

namespace orva::desktop {

std::string json_string_literal(std::string_view text) {
    try {
        // Compact output (indent -1) keeps the literal on one line inside the generated script.
        return nlohmann::json(std::string(text)).dump(-1, ' ', false);
    } catch (const nlohmann::json::exception&) {
        return "\"\"";
    }
}

namespace {

std::string_view level_name(AlertLevel level) {
    switch (level) {
        case AlertLevel::Info:
            return "info";
        case AlertLevel::Success:
            return "success";
        case AlertLevel::Error:
            return "error";
    }
    // Reached only by a value outside the three enumerators, such as one cast from an integer; it
    // falls back to the info function.
    return "info";
}

}  // namespace

std::string platform_init_script(std::string_view toolbar_script) {
    std::string script = "window.ORVADesktopShell=Object.freeze({version:";
    script += json_string_literal(core::APP_VERSION);
    script += ",os:";
    script += json_string_literal(core::PAGE_OS);
    script += ",settingsRoute:";
    script += json_string_literal(core::SETTINGS_ROUTE);
    script += "});\n";
    script += toolbar_script;
    return script;
}

std::string page_alert_script(AlertLevel level, std::string_view message) {
    const std::string_view name = level_name(level);
    std::string script = "window.ORVAAlerts&&typeof ORVAAlerts.";
    script += name;
    script += "==='function'&&ORVAAlerts.";
    script += name;
    script += "(";
    script += json_string_literal(message);
    script += ");";
    return script;
}

void show_page_alert(shell::Shell& shell, std::string_view label, AlertLevel level,
                     std::string_view message) {
    (void)shell.evaluate_script(label, page_alert_script(level, message));
}

}  // namespace orva::desktop
