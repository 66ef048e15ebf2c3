// Pop-up windows: what a platform page's request for a new window becomes, the pop-up windows
// themselves, and what their closing leaves behind.
#pragma once

#include <string>
#include <string_view>

#include "desktop/desktop.h"
#include "shell/shell.h"
#include "url/url.h"

namespace orva::desktop {

inline constexpr double POPUP_WIDTH = 1200;
inline constexpr double POPUP_HEIGHT = 800;
inline constexpr double POPUP_MIN_WIDTH = 640;
inline constexpr double POPUP_MIN_HEIGHT = 480;

bool is_popup_label(std::string_view label);

// True while the platform window or any pop-up is open.
bool platform_windows_open(const shell::Shell& shell);

// A platform page of the opener's server opens in a new pop-up, created from a task posted to the
// user-interface thread once the request has been answered; any other URL goes to the desktop.
// Either is dropped when the opener's hand-off gate refuses it (admit_new_window of
// core::HandOffGate): one new window per user action.
void handle_new_window(Desktop& desktop, const shell::NewWindowRequest& request);

// Creates the pop-up "popup-N" (N from the shared counter) on `url`: 1200 × 800, at least
// 640 × 480, not maximized, at the stored zoom, with the platform view's set-up and
// `platform_origin`, sharing the web process of the window `opener` while it is open. A pop-up
// that cannot be created is dropped without a word; its number is not reused.
void create_popup_window(Desktop& desktop, const std::string& url,
                         const url::Origin& platform_origin, const std::string& opener);

// A pop-up closes. When it was the last platform window and the user had closed (hidden) the local
// window meanwhile, the local window goes too, which ends the application.
shell::CloseVerdict handle_popup_close(Desktop& desktop, std::string_view label);

}  // namespace orva::desktop
