/*
 * Forwards each shell event either to a free function of the feature it concerns, passing the
 * shared Desktop, or to one of three member objects that keep state between events. closing_ takes
 * close and quit requests, recovery_ takes failed loads, and accidents_ takes ended web processes
 * and the network coming back. accidents_ is built with a reference to recovery_, so recovery_
 * must be declared before it.
 */
#include "desktop/desktop_events.h"

#include <utility>

#include "desktop/attention.h"
#include "desktop/background.h"
#include "desktop/commands.h"
#include "desktop/downloads.h"
#include "desktop/lifecycle.h"
#include "desktop/menu.h"
#include "desktop/platform_window.h"
#include "desktop/popups.h"

namespace orva::desktop {

shell::NavigationVerdict DesktopEvents::on_navigation(const shell::NavigationRequest& request) {
    if (request.kind == shell::ViewKind::Local) {
        return handle_local_navigation(desktop_, request);
    }
    // is_export_navigation also requires a platform view, so local views never get here. A
    // client-side export is allowed without consulting the platform navigation policy.
    if (is_export_navigation(request)) {
        return shell::NavigationVerdict::Allow;
    }
    return handle_platform_navigation(desktop_, request);
}

shell::CloseVerdict DesktopEvents::on_close_request(std::string_view label) {
    return closing_.on_close_request(label);
}

shell::CloseVerdict DesktopEvents::on_page_close(std::string_view label, bool asked) {
    return closing_.on_page_close(label, asked);
}

void DesktopEvents::on_page_kept(std::string_view label) {
    closing_.on_page_kept(label);
}

void DesktopEvents::on_quit_request() {
    closing_.on_quit_request();
}

bool DesktopEvents::on_load_failed(const shell::LoadFailure& failure) {
    return recovery_.on_load_failed(failure);
}

void DesktopEvents::on_web_process_ended(std::string_view label, shell::ViewKind kind) {
    accidents_.on_web_process_ended(label, kind);
}

void DesktopEvents::on_notification_activated(std::string_view label) {
    handle_notification_activated(desktop_, label);
}

void DesktopEvents::on_network_back() {
    // Connectivity returning matters both to the failed-page bookkeeping and to the background
    // start's server check, so both are told.
    accidents_.on_network_back();
    recheck_in_background(desktop_);
}

void DesktopEvents::on_second_launch(const std::vector<std::string>& arguments) {
    handle_second_launch(desktop_, arguments);
}

void DesktopEvents::on_menu_item(std::string_view id) {
    handle_menu_item(desktop_, id);
}

void DesktopEvents::on_command(const shell::CommandCall& call, shell::CommandReply reply) {
    // The reply is moved on because run_command may keep it and answer later, once a probe
    // completes.
    run_command(desktop_, call, std::move(reply));
}

void DesktopEvents::on_new_window(const shell::NewWindowRequest& request) {
    handle_new_window(desktop_, request);
}

void DesktopEvents::on_page_loaded(std::string_view label) {
    // Only the platform window's load matters here; loads of pop-ups and of the local window are
    // ignored.
    if (label == PLATFORM_LABEL)
        on_platform_page_loaded(desktop_);
}

void DesktopEvents::on_title_changed(std::string_view label, std::string_view title) {
    handle_title_change(desktop_, label, title);
}

shell::DownloadAnswer DesktopEvents::on_download_requested(const shell::DownloadRequest& request) {
    return handle_download_requested(desktop_, request);
}

void DesktopEvents::on_download_finished(const shell::DownloadEnd& end) {
    handle_download_finished(desktop_, end);
}

}  // namespace orva::desktop
