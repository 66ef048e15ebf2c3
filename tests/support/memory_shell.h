// An in-memory shell for the core's tests: windows are records, desktop services are logs, and
// tasks posted to the user-interface thread wait in a queue until the test runs them.
#pragma once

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
};

class MemoryShell final : public shell::Shell {
  public:
    // ---- Test controls ----
    // Makes the operation `op` (the Shell function's name, e.g. "show") fail for `label`.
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
    // What the toolkit does when the user closes a window: ask, then destroy on Allow.
    shell::CloseVerdict user_closes(shell::ShellEvents& events, std::string_view label);

    std::vector<std::string> opened_urls;  // open_on_desktop
    std::vector<std::pair<std::string, std::string>> notifications;
    std::vector<std::optional<uint64_t>> badges;
    std::vector<std::string> restarts;
    // What download_folder() answers.
    std::optional<std::filesystem::path> downloads;

    // ---- Shell ----
    shell::Status create_window(const shell::WindowSpec& spec) override;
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
    shell::Outcome<std::string> current_url(std::string_view label) const override;
    shell::Status close(std::string_view label) override;
    void open_on_desktop(std::string_view url) override;
    void notify(std::string_view title, std::string_view body) override;
    void set_badge(std::optional<uint64_t> count) override;
    void request_attention(std::string_view label, shell::AttentionKind kind) override;
    shell::Status restart(std::string_view executable) override;
    void post_to_ui(std::function<void()> task) override;
    std::optional<std::filesystem::path> download_folder() const override { return downloads; }

  private:
    static std::string failure_key(std::string_view op, std::string_view label);
    // The window, or the error of a missing window or of an injected failure of `op`.
    shell::Outcome<MemoryWindow*> find(std::string_view op, std::string_view label);
    shell::Outcome<const MemoryWindow*> find(std::string_view op, std::string_view label) const;

    std::map<std::string, MemoryWindow, std::less<>> windows_;
    std::set<std::string> failures_;
    double scale_ = 1.0;
    mutable std::mutex posted_mutex_;
    std::deque<std::function<void()>> posted_;
};

}  // namespace orva::test
