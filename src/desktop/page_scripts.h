// Scripts the shell adds to platform pages: the initialisation script run at the start of every
// page load, and the short scripts evaluated in an already loaded page.
#pragma once

#include <string>
#include <string_view>

#include "shell/shell.h"

namespace orva::desktop {

// The initialisation script of platform web views: one line publishing the frozen
// `ORVADesktopShell` object (version, os, settingsRoute), a line feed, then `toolbar_script`
// (the connection-link script asset) unchanged.
std::string platform_init_script(std::string_view toolbar_script);

// A JSON string literal of `text`, to put in a script: quotation mark, backslash and control
// characters escaped, everything else written as it is; "" when `text` is not valid UTF-8.
std::string json_string_literal(std::string_view text);

enum class AlertLevel { Info, Success, Error };

// The script that shows `message` through the page's own `ORVAAlerts.<level>` function when the
// page has one, and does nothing otherwise. The message is a JSON string literal, so no text can
// leave the string; a message that is not valid UTF-8 is sent as an empty string.
std::string page_alert_script(AlertLevel level, std::string_view message);

// Evaluates the alert script in the page of window `label`; every failure is ignored.
void show_page_alert(shell::Shell& shell, std::string_view label, AlertLevel level,
                     std::string_view message);

}  // namespace orva::desktop
