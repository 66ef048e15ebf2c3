// The shell on GTK 3 and WebKitGTK: windows with one web view each, found by label, and the
// desktop services. It carries out what the core asks and reports toolkit events to the core
// (ShellEvents); it decides nothing itself.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "gtk/desktop_services.h"
#include "gtk/status_icon.h"
#include "gtk/web_window.h"
#include "shell/shell.h"

namespace orva::gtk {

// Runs `task` on the main loop's thread, soon. Callable from any thread, before any shell exists
// too.
void post_to_main_loop(std::function<void()> task);

class GtkShell final : public shell::Shell {
  public:
    // `context` carries the local scheme. Events go to `events` once set_events has been called;
    // no window may be created before.
    GtkShell(GtkApplication* app, WebKitWebContext* context);
    ~GtkShell() override;
    GtkShell(const GtkShell&) = delete;
    GtkShell& operator=(const GtkShell&) = delete;

    void set_events(shell::ShellEvents& events) { events_ = &events; }
    // The status icon the badge also shows on, and whose presence has_status_icon() tells; it
    // must outlive the shell's use of it (cleared with nullptr).
    void set_status_icon(StatusIcon* icon) { status_icon_ = icon; }
    // The window in front among the application's: the one with the keyboard focus, else the
    // most recently focused one that is shown; nullptr when none is shown.
    GtkWindow* front_window() const;
    // The web view of the window in front (front_window) when it is one of ours, or nullptr.
    WebKitWebView* active_view() const;
    // The program to start once the event loop has ended, when restart() asked for one.
    const std::optional<std::string>& pending_restart() const { return restart_executable_; }

    shell::Status create_window(const shell::WindowSpec& spec) override;
    void prepare_window(const shell::WindowSpec& spec) override;
    bool exists(std::string_view label) const override;
    shell::Status show(std::string_view label) override;
    shell::Status hide(std::string_view label) override;
    shell::Status focus(std::string_view label) override;
    shell::Status unminimize(std::string_view label) override;
    shell::Outcome<bool> is_focused(std::string_view label) const override;
    shell::Outcome<bool> is_visible(std::string_view label) const override;
    shell::Outcome<bool> is_maximized(std::string_view label) const override;
    shell::Outcome<shell::PhysicalSize> inner_size(std::string_view label) const override;
    shell::Outcome<double> scale_factor(std::string_view label) const override;
    shell::Status set_title(std::string_view label, std::string_view title) override;
    shell::Status set_zoom(std::string_view label, double zoom) override;
    shell::Status evaluate_script(std::string_view label, std::string_view script) override;
    shell::Status navigate(std::string_view label, std::string_view url) override;
    shell::Status reload(std::string_view label) override;
    shell::Outcome<std::string> current_url(std::string_view label) const override;
    shell::Outcome<url::Origin> platform_origin(std::string_view label) const override;
    shell::Status close(std::string_view label) override;
    shell::Status ask_page_to_close(std::string_view label) override;
    std::vector<std::string> labels() const override;
    void quit() override;
    void stay_without_windows(bool stay) override;
    bool has_status_icon() const override;
    shell::Status show_substitute_page(std::string_view label, std::string_view html,
                                       std::string_view url) override;
    shell::Outcome<bool> shows_substitute_page(std::string_view label) const override;

    void open_on_desktop(std::string_view url) override;
    void notify(std::string_view label, std::string_view title, std::string_view body) override;
    void set_badge(std::optional<uint64_t> count) override;
    void request_attention(std::string_view label, shell::AttentionKind kind) override;
    shell::Status restart(std::string_view executable) override;
    void post_to_ui(std::function<void()> task) override;
    void post_to_ui_after(std::chrono::milliseconds delay, std::function<void()> task) override;
    std::optional<std::filesystem::path> download_folder() const override;

  private:
    WebWindow* find(std::string_view label) const;
    // The drawing mode of platform windows and pop-ups, decided at the first call.
    core::DrawingMode platform_drawing();
    void forget(const std::string& label);
    // The web view for `spec`: the prepared one (prepared for the same window), else a new one,
    // in its opener's web process for a pop-up; and whether its web process already runs (the
    // prepared view's, or the opener's). The reference returned is the caller's to drop once the
    // window holds it.
    std::pair<WebKitWebView*, bool> take_or_build_view(const shell::WindowSpec& spec,
                                                       core::DrawingMode drawing);
    void drop_prepared();
    WebWindow* find_view(WebKitWebView* view) const;
    static void on_context_download_started(WebKitWebContext* context, WebKitDownload* download,
                                            gpointer self);

    GtkApplication* app_;
    WebKitWebContext* context_;
    std::optional<core::DrawingMode> platform_drawing_;
    shell::ShellEvents* events_ = nullptr;
    std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;
    std::vector<std::string> order_;  // labels in creation order
    std::optional<std::string> restart_executable_;
    Notifier notifier_;
    StatusIcon* status_icon_ = nullptr;
    bool held_ = false;  // the application is held while it may run without a window
    // While a notification click is handled: the activation token the server sent with it
    // (empty on X11, where the window comes forward with the time of the click).
    std::optional<std::string> activation_;

    // A web view built ahead by prepare_window, with the set-up it was built for.
    struct Prepared {
        shell::WindowSpec spec;
        WebKitWebView* view = nullptr;  // a full reference
        guint expiry = 0;               // the timeout that drops it
    };
    std::optional<Prepared> prepared_;
    // How long a prepared web view waits for its window.
    static constexpr guint PREPARED_SECONDS = 30;
};

}  // namespace orva::gtk
