/*
 * Implements the in-memory test shell: almost every Shell operation looks its window up by label
 * through `find`, which also fails when `fail()` registered that operation and label, then reads
 * or edits the window's record. Windows live in a label-keyed map, while `order_` keeps creation
 * order for `labels()`. Posted tasks wait in a mutex-guarded queue, and delayed tasks wait in a
 * list with their delay; both run only when the test calls `run_posted` or `run_timers`. A user's
 * close goes through `user_closes` and `answer_page`, which ask the core's `ShellEvents` before
 * destroying anything.
 */
#include "support/memory_shell.h"

#include <algorithm>
#include <stdexcept>

namespace orva::test {

using shell::Outcome;
using shell::Status;

namespace {

// Message of every failure, whether from a missing window or an injected one, so both cases read
// the same to the caller.
std::string error_text(std::string_view op, std::string_view label) {
    return std::string(op) + " a échoué pour la fenêtre " + std::string(label);
}

}  // namespace

// The newline keeps pairs apart that plain concatenation would merge, e.g. ("a","bc") gives
// "a\nbc" and ("ab","c") gives "ab\nc".
std::string MemoryShell::failure_key(std::string_view op, std::string_view label) {
    return std::string(op) + '\n' + std::string(label);
}

// Unlike `find`, this throws on a missing label and ignores injected failures, giving tests direct
// access to the record.
MemoryWindow& MemoryShell::window(std::string_view label) {
    auto found = windows_.find(label);
    if (found == windows_.end()) {
        throw std::out_of_range("no window " + std::string(label));
    }
    return found->second;
}

// A missing window and an injected failure of `op` give the same error.
Outcome<MemoryWindow*> MemoryShell::find(std::string_view op, std::string_view label) {
    auto found = windows_.find(label);
    if (found == windows_.end() || failures_.contains(failure_key(op, label))) {
        return base::unexpected(error_text(op, label));
    }
    return &found->second;
}

Outcome<const MemoryWindow*> MemoryShell::find(std::string_view op, std::string_view label) const {
    auto found = windows_.find(label);
    if (found == windows_.end() || failures_.contains(failure_key(op, label))) {
        return base::unexpected(error_text(op, label));
    }
    return &found->second;
}

// The lock is held only to pop a task, and the task runs unlocked. It can therefore call
// `post_to_ui`, which takes the same mutex, and the loop then runs what it posted. Such tasks are
// included in the count, and a task that always reposts keeps this from returning.
std::size_t MemoryShell::run_posted() {
    std::size_t count = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(posted_mutex_);
            if (posted_.empty()) {
                return count;
            }
            task = std::move(posted_.front());
            posted_.pop_front();
        }
        task();
        ++count;
    }
}

std::size_t MemoryShell::posted_count() const {
    std::lock_guard lock(posted_mutex_);
    return posted_.size();
}

// Allow closes at once, and a close error is ignored. On AskPage the page answers here only when
// the request succeeded and `answer_at_once` is unset, because otherwise `ask_page_to_close`
// already answered it. In every other case the core's verdict is returned unchanged.
shell::CloseVerdict MemoryShell::user_closes(shell::ShellEvents& events, std::string_view label) {
    const auto verdict = events.on_close_request(label);
    if (verdict == shell::CloseVerdict::Allow) {
        (void)close(label);
    }
    if (verdict == shell::CloseVerdict::AskPage && ask_page_to_close(label) &&
        answer_at_once == nullptr) {
        return answer_page(events, label);
    }
    return verdict;
}

// A page that keeps its window skips `on_page_close` entirely. `window()` throws if the label was
// closed meanwhile.
shell::CloseVerdict MemoryShell::answer_page(shell::ShellEvents& events, std::string_view label) {
    if (window(label).page_keeps) {
        events.on_page_kept(label);
        return shell::CloseVerdict::Prevent;
    }
    const auto verdict = events.on_page_close(label, true);
    if (verdict == shell::CloseVerdict::Allow) {
        (void)close(label);
    }
    return verdict;
}

std::vector<std::chrono::milliseconds> MemoryShell::timer_delays() const {
    std::vector<std::chrono::milliseconds> delays;
    for (const auto& timer : timers_) {
        delays.push_back(timer.delay);
    }
    return delays;
}

// The list is moved out first, so delayed tasks posted while these run go to the emptied `timers_`
// and wait for the next call. The clear makes that list empty, since a moved-from vector is only
// valid, not necessarily empty.
std::size_t MemoryShell::run_timers() {
    auto due = std::move(timers_);
    timers_.clear();
    for (auto& timer : due) {
        timer.task();
    }
    run_posted();
    return due.size();
}

// A duplicate label fails like an injected failure. A visible new window takes focus from every
// other window, while a hidden one leaves focus as it was. The size is the spec's size times the
// current scale, e.g. 800×600 at scale 2 gives 1600×1200.
Status MemoryShell::create_window(const shell::WindowSpec& spec) {
    if (windows_.contains(spec.label) ||
        failures_.contains(failure_key("create_window", spec.label))) {
        return base::unexpected(error_text("create_window", spec.label));
    }
    for (auto& [label, other] : windows_) {
        other.focused = other.focused && !spec.visible;
    }
    MemoryWindow window;
    window.spec = spec;
    window.url = spec.url;
    window.title = spec.title;
    window.focused = spec.visible;
    window.visible = spec.visible;
    window.maximized = spec.maximized;
    window.scale = scale_;
    window.size = {spec.width * scale_, spec.height * scale_};
    window.zoom = spec.zoom;
    windows_.emplace(spec.label, std::move(window));
    order_.push_back(spec.label);
    return {};
}

bool MemoryShell::exists(std::string_view label) const {
    return windows_.contains(label);
}

// Showing does not give focus; only `focus()` or a visible creation does.
Status MemoryShell::show(std::string_view label) {
    auto window = find("show", label);
    if (!window) {
        return base::unexpected(window.error());
    }
    (*window)->visible = true;
    return {};
}

// A hidden window loses focus as well.
Status MemoryShell::hide(std::string_view label) {
    auto window = find("hide", label);
    if (!window) {
        return base::unexpected(window.error());
    }
    (*window)->visible = false;
    (*window)->focused = false;
    return {};
}

// Clearing every window first leaves exactly one focused window after this succeeds.
Status MemoryShell::focus(std::string_view label) {
    auto window = find("focus", label);
    if (!window) {
        return base::unexpected(window.error());
    }
    for (auto& [other_label, other] : windows_) {
        other.focused = false;
    }
    (*window)->focused = true;
    return {};
}

Status MemoryShell::unminimize(std::string_view label) {
    auto window = find("unminimize", label);
    if (!window) {
        return base::unexpected(window.error());
    }
    (*window)->minimized = false;
    return {};
}

Outcome<bool> MemoryShell::is_focused(std::string_view label) const {
    auto window = find("is_focused", label);
    if (!window) {
        return base::unexpected(window.error());
    }
    return (*window)->focused;
}

Outcome<bool> MemoryShell::is_visible(std::string_view label) const {
    auto window = find("is_visible", label);
    if (!window) {
        return base::unexpected(window.error());
    }
    return (*window)->visible;
}

Outcome<bool> MemoryShell::is_maximized(std::string_view label) const {
    auto window = find("is_maximized", label);
    if (!window) {
        return base::unexpected(window.error());
    }
    return (*window)->maximized;
}

Outcome<shell::PhysicalSize> MemoryShell::inner_size(std::string_view label) const {
    auto window = find("inner_size", label);
    if (!window) {
        return base::unexpected(window.error());
    }
    return (*window)->size;
}

Outcome<double> MemoryShell::scale_factor(std::string_view label) const {
    auto window = find("scale_factor", label);
    if (!window) {
        return base::unexpected(window.error());
    }
    return (*window)->scale;
}

Status MemoryShell::set_title(std::string_view label, std::string_view title) {
    auto window = find("set_title", label);
    if (!window) {
        return base::unexpected(window.error());
    }
    (*window)->title = title;
    return {};
}

Status MemoryShell::set_zoom(std::string_view label, double zoom) {
    auto window = find("set_zoom", label);
    if (!window) {
        return base::unexpected(window.error());
    }
    (*window)->zoom = zoom;
    return {};
}

Status MemoryShell::evaluate_script(std::string_view label, std::string_view script) {
    auto window = find("evaluate_script", label);
    if (!window) {
        return base::unexpected(window.error());
    }
    (*window)->scripts.emplace_back(script);
    return {};
}

// A navigation ends any substitute page, so `shows_substitute_page` turns false.
Status MemoryShell::navigate(std::string_view label, std::string_view url) {
    auto window = find("navigate", label);
    if (!window) {
        return base::unexpected(window.error());
    }
    (*window)->url = url;
    (*window)->navigations.emplace_back(url);
    (*window)->substitute.reset();
    return {};
}

// Counts the reload and, like `navigate`, drops a shown substitute page.
Status MemoryShell::reload(std::string_view label) {
    auto window = find("reload", label);
    if (!window) {
        return base::unexpected(window.error());
    }
    ++(*window)->reloads;
    (*window)->substitute.reset();
    return {};
}

// An empty URL stands for an unreadable address and is reported as an error.
Outcome<std::string> MemoryShell::current_url(std::string_view label) const {
    auto window = find("current_url", label);
    if (!window) {
        return base::unexpected(window.error());
    }
    if ((*window)->url.empty()) {
        return base::unexpected(std::string("pas d’adresse"));
    }
    return (*window)->url;
}

Outcome<url::Origin> MemoryShell::platform_origin(std::string_view label) const {
    auto window = find("platform_origin", label);
    if (!window) {
        return base::unexpected(window.error());
    }
    return (*window)->spec.platform_origin;
}

// Checks failures without `find` because it erases the map entry itself. The label is also removed
// from `order_`, so `labels()` no longer lists it.
Status MemoryShell::close(std::string_view label) {
    auto found = windows_.find(label);
    if (found == windows_.end() || failures_.contains(failure_key("close", label))) {
        return base::unexpected(error_text("close", label));
    }
    windows_.erase(found);
    std::erase(order_, std::string(label));
    return {};
}

// The request is logged even when the page later keeps its window. With `answer_at_once` set, the
// page answers before this returns and may already be destroyed. The verdict of `answer_page` is
// discarded here.
Status MemoryShell::ask_page_to_close(std::string_view label) {
    auto window = find("ask_page_to_close", label);
    if (!window) {
        return base::unexpected(window.error());
    }
    page_asks.emplace_back(label);
    if (answer_at_once != nullptr) {
        answer_page(*answer_at_once, label);
    }
    return {};
}

std::vector<std::string> MemoryShell::labels() const {
    return order_;
}

void MemoryShell::quit() {
    ++quits;
}

// Sets the shown URL but adds no entry to `navigations`, so tests can tell a substitute page from
// a real navigation.
Status MemoryShell::show_substitute_page(std::string_view label, std::string_view html,
                                         std::string_view url) {
    auto window = find("show_substitute_page", label);
    if (!window) {
        return base::unexpected(window.error());
    }
    (*window)->substitute = std::string(html);
    (*window)->url = url;
    return {};
}

Outcome<bool> MemoryShell::shows_substitute_page(std::string_view label) const {
    auto window = find("shows_substitute_page", label);
    if (!window) {
        return base::unexpected(window.error());
    }
    return (*window)->substitute.has_value();
}

void MemoryShell::open_on_desktop(std::string_view url) {
    opened_urls.emplace_back(url);
}

void MemoryShell::notify(std::string_view label, std::string_view title, std::string_view body) {
    notification_labels.emplace_back(label);
    notifications.emplace_back(title, body);
}

void MemoryShell::set_badge(std::optional<uint64_t> count) {
    badges.push_back(count);
}

void MemoryShell::request_attention(std::string_view label, shell::AttentionKind kind) {
    attention_requests.emplace_back(label, kind);
}

// The failure key uses the executable in place of a window label.
Status MemoryShell::restart(std::string_view executable) {
    if (failures_.contains(failure_key("restart", executable))) {
        return base::unexpected(error_text("restart", executable));
    }
    restarts.emplace_back(executable);
    return {};
}

// Locked because tasks may be posted from other threads, while `run_posted` drains the queue on
// the test's thread.
void MemoryShell::post_to_ui(std::function<void()> task) {
    std::lock_guard lock(posted_mutex_);
    posted_.push_back(std::move(task));
}

// The delay is only recorded for `timer_delays`; nothing waits, and the task runs at the next
// `run_timers`.
void MemoryShell::post_to_ui_after(std::chrono::milliseconds delay, std::function<void()> task) {
    timers_.push_back({delay, std::move(task)});
}

}  // namespace orva::test
