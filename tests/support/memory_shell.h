// An in-memory shell for the core's tests: windows are records, desktop services are logs, and
// tasks posted to the user-interface thread wait in a queue until the test runs them.
#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/shell.h"

namespace orva::test {

struct MemoryWindow {
    shell::WindowSpec spec;
    std::string url;  // current URL; empty means unreadable
    std::string title;
    bool visible = true;
    bool focused = false;
    bool minimized = false;
    bool maximized = false;
    shell::PhysicalSize size;  // physical pixels
    double scale = 1.0;
    double zoom = 1.0;
    std::vector<std::string> scripts;      // evaluated, in order
    std::vector<std::string> navigations;  // navigate() targets, in order
    unsigned reloads = 0;                  // reload() calls
    // The page given to show_substitute_page, while it is shown (until the next navigate()).
    std::optional<std::string> substitute;
    // The page's answer when asked to close: false agrees, true keeps the window (the user
    // chose to stay in its leave dialog).
    bool page_keeps = false;
};

struct DelayedTask {
    std::chrono::milliseconds delay;
    std::function<void()> task;
};

class MemoryShell final : public shell::Shell {
  public:
    // ---- Test controls ----
    // Makes the operation `op` (the Shell function's name, e.g. "show") fail for `label` (for
    // "restart", the executable).
    void fail(std::string_view op, std::string_view label) {
        failures_.insert(failure_key(op, label));
    }
    // Scale factor given to windows created from now on.
    void set_scale(double scale) { scale_ = scale; }
    MemoryWindow& window(std::string_view label);
    const std::map<std::string, MemoryWindow, std::less<>>& windows() const { return windows_; }
    // Runs the posted tasks (and those they post) until the queue is empty; returns how many ran.
    std::size_t run_posted();
    std::size_t posted_count() const;
    // What the toolkit does when the user closes a window: ask the core, then destroy on Allow;
    // on AskPage, ask the page and report its answer (answer_page).
    shell::CloseVerdict user_closes(shell::ShellEvents& events, std::string_view label);
    // The page of `label` answers a request to close as its `page_keeps` says: it stays
    // (on_page_kept, Prevent), or it agrees (on_page_close, then destroyed on Allow).
    shell::CloseVerdict answer_page(shell::ShellEvents& events, std::string_view label);
    // The delays of the tasks waiting in post_to_ui_after, in posting order.
    std::vector<std::chrono::milliseconds> timer_delays() const;
    // Runs the delayed tasks waiting now (not those they post), then the posted tasks; returns
    // how many delayed tasks ran.
    std::size_t run_timers();

    std::vector<std::string> opened_urls;     // open_on_desktop
    std::vector<shell::WindowSpec> prepared;  // prepare_window
    std::vector<std::pair<std::string, std::string>> notifications;
    std::vector<std::string> notification_labels;  // the window each notification was posted for
    std::vector<std::optional<uint64_t>> badges;
    std::vector<std::pair<std::string, shell::AttentionKind>> attention_requests;
    std::vector<std::string> restarts;
    std::vector<std::string> page_asks;  // ask_page_to_close, in order
    // When set, pages answer a request to close at once, before ask_page_to_close returns, as
    // the engine does for a page without beforeunload handler.
    shell::ShellEvents* answer_at_once = nullptr;
    int quits = 0;
    // What has_status_icon() answers; stay_without_windows' last call.
    bool status_icon = false;
    bool staying_without_windows = false;
    // What download_folder() answers.
    std::optional<std::filesystem::path> downloads;

    // ---- Shell ----
    shell::Status create_window(const shell::WindowSpec& spec) override;
    void prepare_window(const shell::WindowSpec& spec) override { prepared.push_back(spec); }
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
    void stay_without_windows(bool stay) override { staying_without_windows = stay; }
    bool has_status_icon() const override { return status_icon; }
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
    std::optional<std::filesystem::path> download_folder() const override { return downloads; }

  private:
    static std::string failure_key(std::string_view op, std::string_view label);
    // The window, or the error of a missing window or of an injected failure of `op`.
    shell::Outcome<MemoryWindow*> find(std::string_view op, std::string_view label);
    shell::Outcome<const MemoryWindow*> find(std::string_view op, std::string_view label) const;

    std::map<std::string, MemoryWindow, std::less<>> windows_;
    std::vector<std::string> order_;  // labels in creation order
    std::vector<DelayedTask> timers_;
    std::set<std::string> failures_;
    double scale_ = 1.0;
    mutable std::mutex posted_mutex_;
    std::deque<std::function<void()>> posted_;
};

}  // namespace orva::test
