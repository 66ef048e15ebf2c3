// The core's answer to the toolkit layer's events: routes each event of `ShellEvents` to the
// behaviour of the window or feature it concerns.
#pragma once

#include <string_view>
#include <vector>

#include "desktop/desktop.h"
#include "shell/shell.h"

namespace orva::desktop {

class DesktopEvents final : public shell::ShellEvents {
  public:
    // `desktop` must outlive this object and every command reply still pending.
    explicit DesktopEvents(Desktop& desktop) : desktop_(desktop) {}

    // Local views follow the local policy, platform views the platform policy.
    shell::NavigationVerdict on_navigation(const shell::NavigationRequest& request) override;
    // "settings": hidden while the platform window or a pop-up exists; "main": geometry stored,
    // local window brought back; a pop-up closes, and the local window with it when the user had
    // closed that one while pop-ups were open; any other window closes.
    shell::CloseVerdict on_close_request(std::string_view label) override;
    void on_second_launch(const std::vector<std::string>& arguments) override;
    void on_menu_item(std::string_view id) override;
    void on_command(const shell::CommandCall& call, shell::CommandReply reply) override;
    // A platform page of the same server opens in a pop-up; anything else goes to the desktop.
    void on_new_window(const shell::NewWindowRequest& request) override;
    // Attention first, then the window title.
    void on_title_changed(std::string_view label, std::string_view title) override;

  private:
    Desktop& desktop_;
};

}  // namespace orva::desktop
