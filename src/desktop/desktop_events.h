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
    // "settings": hidden while the platform window exists; "main": geometry stored, local window
    // brought back; any other window closes.
    shell::CloseVerdict on_close_request(std::string_view label) override;
    void on_second_launch(const std::vector<std::string>& arguments) override;
    void on_menu_item(std::string_view id) override;
    void on_command(const shell::CommandCall& call, shell::CommandReply reply) override;
    shell::DownloadAnswer on_download_requested(const shell::DownloadRequest& request) override;
    void on_download_finished(const shell::DownloadEnd& end) override;

  private:
    Desktop& desktop_;
};

}  // namespace orva::desktop
