// The core's answer to the toolkit layer's events: routes each event of `ShellEvents` to the
// behaviour of the window or feature it concerns.
#pragma once

#include <string_view>
#include <vector>

#include "desktop/closing.h"
#include "desktop/desktop.h"
#include "desktop/page_accidents.h"
#include "desktop/page_recovery.h"
#include "shell/shell.h"

namespace orva::desktop {

class DesktopEvents final : public shell::ShellEvents {
  public:
    // `desktop` must outlive this object and every command reply still pending.
    explicit DesktopEvents(Desktop& desktop)
        : desktop_(desktop),
          closing_(desktop),
          recovery_(desktop),
          accidents_(desktop, recovery_) {}

    // Local views follow the local policy, platform views the platform policy.
    shell::NavigationVerdict on_navigation(const shell::NavigationRequest& request) override;
    // "settings": hidden while the platform window or a pop-up exists; any other window's page is
    // asked first; a pop-up that goes takes the hidden local window with it when it was the last.
    shell::CloseVerdict on_close_request(std::string_view label) override;
    // "main": geometry stored, local window brought back (only when the page was asked); any
    // other window closes.
    shell::CloseVerdict on_page_close(std::string_view label, bool asked) override;
    void on_page_kept(std::string_view label) override;
    void on_quit_request() override;
    bool on_load_failed(const shell::LoadFailure& failure) override;
    void on_web_process_ended(std::string_view label, shell::ViewKind kind) override;
    void on_network_back() override;
    void on_notification_activated(std::string_view label) override;
    void on_second_launch(const std::vector<std::string>& arguments) override;
    void on_menu_item(std::string_view id) override;
    void on_command(const shell::CommandCall& call, shell::CommandReply reply) override;
    // A platform page of the same server opens in a pop-up; anything else goes to the desktop.
    void on_new_window(const shell::NewWindowRequest& request) override;
    // Attention first, then the window title.
    void on_title_changed(std::string_view label, std::string_view title) override;
    // The platform window's: a launcher put off at start follows it.
    void on_page_loaded(std::string_view label) override;
    shell::DownloadAnswer on_download_requested(const shell::DownloadRequest& request) override;
    void on_download_finished(const shell::DownloadEnd& end) override;

  private:
    Desktop& desktop_;
    Closing closing_;
    PageRecovery recovery_;
    PageAccidents accidents_;
};

}  // namespace orva::desktop
