// The desktop shell as the core sees it: windows with one web view each, found by label, the
// operating-system services, and the entry points through which the toolkit layer reports events
// to the core.
//
// Two interfaces meet here:
//   - `Shell` is implemented by the toolkit layer (GTK, or the in-memory shell of the tests) and
//     driven by the core. It carries out; it decides nothing.
//   - `ShellEvents` is implemented by the core and called by the toolkit layer. It decides; the
//     toolkit layer carries out the verdict it returns.
//
// Threads. Every `Shell` function except `post_to_ui` is called on the user-interface thread
// only, and every `ShellEvents` function is called by the toolkit layer on that thread only.
// `post_to_ui` may be called from any thread (the async run time uses it to hand results back).
// A command reply (`CommandReply`) is always invoked on the user-interface thread, exactly once.
//
// No toolkit header may be included here: the core includes this file.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/load_failure.h"
#include "core/navigation.h"
#include "url/url.h"

namespace orva::shell {

// Success, or the text of the underlying error (toolkit errors pass on their own text).
using Status = base::Result<void, std::string>;
template <typename T>
using Outcome = base::Result<T, std::string>;

// What a window's web view shows, which decides how the toolkit layer sets it up.
enum class ViewKind {
    // The launcher page on embedded content: its own user content manager with the script
    // bridge (`window.orvaBridge.invoke`), the local navigation policy, no initialisation script.
    Local,
    // Remote platform pages: no script bridge at all; `init_script` registered for the top frame
    // at document start; navigation decisions asked of the core for every navigation action
    // (redirects included, the very first load included); new-window requests refused.
    Platform,
};

// Everything needed to create a window and its web view. Sizes are logical pixels.
struct WindowSpec {
    std::string label;
    std::string url;  // serialised URL loaded first
    std::string title;
    // False: the window is created and loads its page but stays hidden until `show`.
    bool visible = true;
    double width = 0;
    double height = 0;
    double min_width = 0;
    double min_height = 0;
    bool maximized = false;
    ViewKind kind = ViewKind::Local;
    // Platform views only: the origin the navigation decisions compare against (pass it back in
    // every `NavigationRequest` of this view and from `Shell::platform_origin`; it never changes
    // for the life of the view), the
    // zoom factor applied right after the web view is built, and the initialisation script.
    url::Origin platform_origin;
    double zoom = 1.0;
    std::string init_script;
    // Platform views only: the label of an open platform window whose web process the new view
    // shares (a pop-up and the window it came from), saving a process per window. The new view
    // still loads `url` itself, with its own scripts and decisions; ignored when no platform
    // window has that label.
    std::string share_process_with;
};

// A window's inner size in physical (device) pixels.
struct PhysicalSize {
    double width = 0;
    double height = 0;
    bool operator==(const PhysicalSize&) const = default;
};

enum class AttentionKind { Informational, Critical };

// The windowing facility and operating-system services, driven by the core.
class Shell {
  public:
    virtual ~Shell() = default;

    // Creates the window and its web view, starts loading `spec.url`, and shows the window
    // (maximized when asked) unless `spec.visible` is false. Fails when the label is already taken
    // or the toolkit fails.
    virtual Status create_window(const WindowSpec& spec) = 0;
    // Builds ahead, without a window, the web view `create_window` would build for `spec` and
    // starts its web process on an empty document of its own: nothing is loaded from `spec.url`
    // or from anywhere else. The next `create_window` with the same label, kind, origin,
    // initialisation script and process sharing takes that view and shows its page sooner; a
    // preparation no window takes soon is dropped. Replaces any earlier preparation.
    virtual void prepare_window(const WindowSpec& spec) = 0;
    virtual bool exists(std::string_view label) const = 0;
    virtual Status show(std::string_view label) = 0;
    virtual Status hide(std::string_view label) = 0;
    virtual Status focus(std::string_view label) = 0;
    virtual Status unminimize(std::string_view label) = 0;
    virtual Outcome<bool> is_focused(std::string_view label) const = 0;
    virtual Outcome<bool> is_visible(std::string_view label) const = 0;
    virtual Outcome<bool> is_maximized(std::string_view label) const = 0;
    virtual Outcome<PhysicalSize> inner_size(std::string_view label) const = 0;
    virtual Outcome<double> scale_factor(std::string_view label) const = 0;
    virtual Status set_title(std::string_view label, std::string_view title) = 0;
    virtual Status set_zoom(std::string_view label, double zoom) = 0;
    // Evaluates `script` in the top frame of the window's page; the script's own outcome is not
    // reported.
    virtual Status evaluate_script(std::string_view label, std::string_view script) = 0;
    virtual Status navigate(std::string_view label, std::string_view url) = 0;
    // Loads the window's page again through its web view, never through a script of the page: a
    // page whose web process ended or no longer answers reloads too (a new load of its address
    // when its process is gone).
    virtual Status reload(std::string_view label) = 0;
    // The web view's current URL, serialised; an error when there is none.
    virtual Outcome<std::string> current_url(std::string_view label) const = 0;
    // The origin a platform window was created with (`WindowSpec::platform_origin`), whatever
    // its web view shows now; an error when there is no such window.
    virtual Outcome<url::Origin> platform_origin(std::string_view label) const = 0;
    // Destroys the window without asking `ShellEvents::on_close_request`.
    virtual Status close(std::string_view label) = 0;
    // Asks the window's page whether it may go: its beforeunload handler runs and may have the
    // user confirm in a leave dialog. The answer comes later, as `ShellEvents::on_page_close`
    // (the page agreed; `asked` true) or `ShellEvents::on_page_kept` (the user stays).
    virtual Status ask_page_to_close(std::string_view label) = 0;
    // The labels of every window, in the order the windows were created.
    virtual std::vector<std::string> labels() const = 0;
    // Ends the application: the event loop stops and the windows left go without a question.
    virtual void quit() = 0;
    // True: the application keeps running with no window at all (started in the background);
    // false: it ends with its last window again, as it does by default.
    virtual void stay_without_windows(bool stay) = 0;
    // Shows `html` in the window's web view in place of a page that could not load, as the page
    // of `url`: the view's address stays `url`, relative links resolve against it, and reloading
    // loads `url` again.
    virtual Status show_substitute_page(std::string_view label, std::string_view html,
                                        std::string_view url) = 0;
    // True while the window's web view shows the page given to `show_substitute_page` (another
    // load committed since ends it).
    virtual Outcome<bool> shows_substitute_page(std::string_view label) const = 0;

    // Hands a URL to the desktop: starts one process (the desktop's URL opener) with the
    // serialised URL as its single argument, never through a command interpreter, and does not
    // wait for it. The core has already decided that the URL may leave; failures are ignored.
    virtual void open_on_desktop(std::string_view url) = 0;
    // A desktop notification posted for the window `label`; a click on it reports
    // `ShellEvents::on_notification_activated` with that label. Failures are ignored.
    virtual void notify(std::string_view label, std::string_view title, std::string_view body) = 0;
    // The launcher badge and the status icon's unread state: a count, or nothing to clear it;
    // failures are ignored.
    virtual void set_badge(std::optional<uint64_t> count) = 0;
    // Whether the application's status icon shows: a status-icon host of the desktop took it.
    // Without one, a hidden window could not be found again.
    virtual bool has_status_icon() const = 0;
    // Asks for the user's attention on a window; failures are ignored. Critical: until the window
    // gets the focus. Informational: for a few seconds, or until the window gets the focus.
    virtual void request_attention(std::string_view label, AttentionKind kind) = 0;
    // Ends this process and starts `executable` in its place (after an update).
    virtual Status restart(std::string_view executable) = 0;
    // Runs `task` on the user-interface thread, soon. Callable from any thread.
    virtual void post_to_ui(std::function<void()> task) = 0;
    // Runs `task` on the user-interface thread once `delay` has passed. Called on that thread.
    virtual void post_to_ui_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;

    // ---- Downloads ----
    // The folder downloads are saved into, by core::choose_download_folder over the desktop's
    // configured download directory and the home folder; nothing when neither is known.
    virtual std::optional<std::filesystem::path> download_folder() const = 0;
};

// ---- Events reported by the toolkit layer to the core ----

using core::CloseVerdict;
using core::NavigationVerdict;

// A navigation action a web view is about to carry out (link, script, form, redirect, first
// load). `url` is the serialised target URL as the toolkit reports it.
struct NavigationRequest {
    std::string label;
    ViewKind kind = ViewKind::Local;
    std::string url;
    bool main_frame = true;
    url::Origin platform_origin;  // Platform views: the origin given at creation
    // The user started it (a click or a key, as the web engine reports it).
    bool user_gesture = false;
};

// A platform view asks for a new window (window.open, a link with a target). `url` is the
// serialised URL of the requested window; `platform_origin` the opener's, given at its creation.
struct NewWindowRequest {
    std::string label;  // the opener's window
    std::string url;
    url::Origin platform_origin;
    // The user started it (a click or a key, as the web engine reports it).
    bool user_gesture = false;
    // Numbers the latest click or key press in the opener's web view: requests of one number
    // come from one user action.
    uint64_t user_action = 0;
};

// A main-frame load of a web view that failed, classified by the toolkit layer.
struct LoadFailure {
    std::string label;
    ViewKind kind = ViewKind::Local;
    std::string url;  // the address that could not load
    core::LoadFailureKind reason = core::LoadFailureKind::Other;
};

// A call of `window.orvaBridge.invoke(command, args)`.
struct CommandCall {
    std::string label;               // label of the calling window
    std::optional<std::string> url;  // current URL of the calling web view; nothing if unreadable
    std::string name;                // command name
    std::string args_json;           // the arguments as JSON text ("{}" or "null" when none)
};

// The answer to a command: the JSON text of the result, or the French sentence the page's
// promise is rejected with.
using CommandResult = base::Result<std::string, std::string>;
using CommandReply = std::function<void(CommandResult)>;

// ---- Downloads ----

enum class DownloadVerdict { Allow, Refuse };

// A download a web view is about to save, reported once the engine knows the name it suggests.
struct DownloadRequest {
    std::string label;  // the window whose web view started the download
    ViewKind kind = ViewKind::Local;
    std::string url;             // serialised URL of the download
    std::string suggested_name;  // the engine's suggestion (server or URL); may be empty or hostile
    bool user_action = false;    // a user action (click, key) led to the download
};

// Allow: the engine writes the download to `written`, a file (not yet there) of a private folder
// beside `destination`, the empty file created to hold the download's name, which it takes once
// the download ended well. Refuse: the download is cancelled and reports no end.
struct DownloadAnswer {
    DownloadVerdict verdict = DownloadVerdict::Refuse;
    std::filesystem::path destination;
    std::filesystem::path written{};
    bool operator==(const DownloadAnswer&) const = default;
};

// The end of a download that was not refused, reported once, whatever the engine reports.
struct DownloadEnd {
    std::string label;
    std::string url;
    bool success = false;
    std::filesystem::path written{};  // the answer's `written`; empty when none was given
};

class ShellEvents {
  public:
    virtual ~ShellEvents() = default;

    // Every navigation action of every web view, before it is carried out. The toolkit layer
    // takes an explicit decision with the verdict (use or ignore), never leaves it pending.
    virtual NavigationVerdict on_navigation(const NavigationRequest& request) = 0;
    // The user asks to close a window (title-bar button, Close Window item, Ctrl+W).
    // On Allow the toolkit layer destroys the window; when no window is left, the application
    // ends. On AskPage it asks the page (`Shell::ask_page_to_close`) and keeps the window.
    virtual CloseVerdict on_close_request(std::string_view label) = 0;
    // The page of a window agreed to go after `Shell::ask_page_to_close` (`asked` true), or its
    // script closed its own window (`asked` false). On Allow the toolkit layer destroys the
    // window; otherwise it keeps it.
    virtual CloseVerdict on_page_close(std::string_view label, bool asked) = 0;
    // The user chose, in a page's leave dialog, to stay on the page.
    virtual void on_page_kept(std::string_view label) = 0;
    // The user asks to quit (Quit item, Ctrl+Q).
    virtual void on_quit_request() = 0;
    // A main-frame load failed. True when the core showed a page of its own in its place (the
    // toolkit layer then shows none of its own); false lets the engine show its error page.
    virtual bool on_load_failed(const LoadFailure& failure) = 0;
    // A later launch of the program handed its arguments to this process (program path first).
    virtual void on_second_launch(const std::vector<std::string>& arguments) = 0;
    // The web process of the window's page ended (a crash, the system's memory killer, a process
    // ended on purpose other than by the shell's own reload of a page that no longer answers):
    // the window shows its last frame until the core loads something.
    virtual void on_web_process_ended(std::string_view label, shell::ViewKind kind) = 0;
    // The user clicked a notification posted for the window `label` (which may have gone since).
    virtual void on_notification_activated(std::string_view label) = 0;
    // The system says the network is back, or the machine woke from sleep.
    virtual void on_network_back() = 0;
    // A menu item with an id of the core's menu model was chosen.
    virtual void on_menu_item(std::string_view id) = 0;
    // A script-bridge call from a local view. `reply` is invoked exactly once, on the
    // user-interface thread, possibly after this function has returned.
    virtual void on_command(const CommandCall& call, CommandReply reply) = 0;

    // ---- Platform views only ----
    // A request to open a new window. The toolkit layer refuses it itself, always: the web view
    // never opens a window; whatever opens instead is created later, from a posted task.
    virtual void on_new_window(const NewWindowRequest& request) = 0;
    // The page title changed (empty when the page has none).
    virtual void on_title_changed(std::string_view label, std::string_view title) = 0;
    // A main-frame load of the window's page ended: finished, or failed (after on_load_failed).
    virtual void on_page_loaded(std::string_view label) = 0;
    // ---- Downloads ----
    // A web view asks where to save a download; the toolkit layer carries out the answer.
    virtual DownloadAnswer on_download_requested(const DownloadRequest& request) = 0;
    // A download this layer allowed ended (or failed before it was asked for a destination).
    virtual void on_download_finished(const DownloadEnd& end) = 0;
};

}  // namespace orva::shell
