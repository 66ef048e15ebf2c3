#include "gtk/application.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

#include "core/background.h"
#include "core/settings.h"
#include "core/website_data.h"
#include "desktop/background.h"
#include "desktop/lifecycle.h"
#include "desktop/menu.h"
#include "desktop/update_flow.h"
#include "desktop/zoom.h"
#include "gtk/desktop_services.h"
#include "gtk/drawing_mode.h"
#include "gtk/engine_settings.h"
#include "gtk/local_assets.h"
#include "gtk/update_client_service.h"
#include "gtk/uri_scheme.h"
#include "probe/probe.h"
#include "update/management.h"
#include "update/restart.h"

namespace orva::gtk {
namespace {

constexpr std::chrono::seconds AUTOMATIC_UPDATE_DELAY{8};
// How long a restart waits for the web processes to end once their views and context are gone.
constexpr std::chrono::milliseconds WEB_PROCESS_GRACE{3000};
constexpr std::chrono::milliseconds WEB_PROCESS_POLL{20};

std::vector<std::string> arguments_of(GApplicationCommandLine* command_line) {
    int argc = 0;
    gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
    std::vector<std::string> arguments(argv, argv + argc);
    g_strfreev(argv);
    return arguments;
}

probe::ProbeOptions probe_options();

// The probe of the desktop: on the run time, with the trust of this build.
desktop::Prober prober(base::Executor& executor) {
    return [&executor](const core::CanonicalUrl& server, std::chrono::seconds limit,
                       std::function<void(core::Diagnostic)> done) {
        probe::run_probe(server, limit, executor, std::move(done), probe_options());
    };
}

probe::ProbeOptions probe_options() {
    probe::ProbeOptions options;
#ifdef ORVA_TEST_TRUST_CA_FILE
    // Test builds: the probe trusts the test authority instead of the public roots.
    std::ifstream file(ORVA_TEST_TRUST_CA_FILE, std::ios::binary);
    std::ostringstream pem;
    pem << file.rdbuf();
    options.trust = net::TrustAnchors::from_pem(pem.str());
#endif
    return options;
}

// The store of what sites keep (cookies in SQLite, local storage, IndexedDB, service workers,
// cache storage, HTTP cache) in the application's own data and cache folders, private to the
// user. When they cannot be made, nothing is kept beyond this run rather than elsewhere.
WebKitWebsiteDataManager* website_data_manager() {
    const auto dirs = core::resolve_website_data_dirs();
    if (!dirs || !core::prepare_private_dir(dirs->data) || !core::prepare_private_dir(dirs->cache))
        return webkit_website_data_manager_new_ephemeral();
    WebKitWebsiteDataManager* manager =
        webkit_website_data_manager_new("base-data-directory", dirs->data.c_str(),
                                        "base-cache-directory", dirs->cache.c_str(), nullptr);
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager),
        (dirs->data / core::COOKIE_FILE).c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    return manager;
}

// Who installs the updates of the installation of `program` (this process's program, empty when
// unknown); a policy file that cannot be used is reported once.
core::UpdateMode installed_update_mode(const std::filesystem::path& program) {
    const core::UpdateManagement management = update::installed_update_management(program);
    if (management.reason == core::UpdateModeReason::InvalidPolicy) {
        std::fprintf(stderr, "%s: %s\n", core::UPDATE_POLICY_FILE.data(),
                     management.policy_error.c_str());
    }
    return management.mode;
}

// The start at login through the autostart entry of the desktop, which starts `program` (this
// process's); left empty when the entry or the program cannot be named.
desktop::LoginStart login_start(const std::filesystem::path& config_dir,
                                const std::filesystem::path& program) {
    const auto entry = core::autostart_file();
    if (!entry || program.empty())
        return {};
    return desktop::LoginStart{
        .on = [entry = *entry] { return core::login_start_on(entry); },
        .set = [entry = *entry,
                program = program.string()](bool on) -> base::Result<void, std::string> {
            if (!on)
                return core::set_login_start(entry, std::nullopt);
            const auto text = core::autostart_entry(program);
            if (!text)
                return base::unexpected(text.error());
            return core::set_login_start(entry, *text);
        },
        .first_stay_in_background =
            [mark = config_dir / core::BACKGROUND_NOTICE_MARK] {
                return core::take_first_mark(mark);
            },
    };
}

// The icon folder of the bundle of `program` (bin/../share/icons), where status-icon hosts find
// its icons; empty when there is none.
std::filesystem::path bundle_icon_dir(const std::filesystem::path& program) {
    if (program.empty())
        return {};
    const auto dir = program.parent_path().parent_path() / "share" / "icons";
    std::error_code error;
    return std::filesystem::is_directory(dir, error) ? dir : std::filesystem::path();
}

// Whether a child process of this one is still running (exited children not yet reaped do not
// count): the web, network and sandbox helper processes WebKit started.
bool children_running() {
    const std::string self = std::to_string(getpid());
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream file(entry.path() / "stat");
        std::string line;
        if (!std::getline(file, line))
            continue;
        // pid (comm) state ppid ...: the command name may hold spaces and parentheses.
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        std::string parent;
        rest >> state >> parent;
        if (parent == self && state != "Z" && state != "X")
            return true;
    }
    return false;
}

}  // namespace

Application::Application()
    : app_(gtk_application_new(std::string(core::APP_ID).c_str(),
                               G_APPLICATION_HANDLES_COMMAND_LINE)) {
    g_signal_connect(app_, "startup", G_CALLBACK(on_app_startup), this);
    g_signal_connect(app_, "command-line", G_CALLBACK(on_app_command_line), this);
    g_signal_connect(app_, "shutdown", G_CALLBACK(on_app_shutdown), this);
}

Application::~Application() {
    if (executor_)
        executor_->shutdown();
    if (shell_)
        shell_->set_status_icon(nullptr);
    status_icon_.reset();
    network_.reset();
    menu_.reset();
    shell_.reset();  // closes what is left before the objects its windows report to
    events_.reset();
    desktop_.reset();
    state_.reset();
    if (context_ != nullptr)
        g_object_unref(context_);
    g_object_unref(app_);
}

int Application::run(int argc, char** argv) {
    const int status = g_application_run(G_APPLICATION(app_), argc, argv);
    if (shell_ && shell_->pending_restart()) {
        const std::string program = *shell_->pending_restart();  // the shell goes first
        return restart(program);
    }
    return status != 0 ? status : status_;
}

// After an update: the work of the run time ends (a settings write included), the windows and
// the web context go, their web processes are given a moment to end, then the new bundle's
// program replaces this one. It starts as a plain launch, without this launch's arguments: a
// deep link it carried has been handled already and is not opened a second time.
int Application::restart(const std::string& program) {
    if (executor_)
        executor_->shutdown();
    if (shell_)
        shell_->set_status_icon(nullptr);
    status_icon_.reset();
    network_.reset();
    menu_.reset();
    shell_.reset();
    if (context_ != nullptr) {
        g_object_unref(context_);
        context_ = nullptr;
    }
    const auto deadline = std::chrono::steady_clock::now() + WEB_PROCESS_GRACE;
    while (children_running() && std::chrono::steady_clock::now() < deadline) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(static_cast<gulong>(std::chrono::microseconds(WEB_PROCESS_POLL).count()));
    }
    take_back_compositing_switch();
    // Only a failure returns here; the process has nothing left to carry on with.
    auto bundle = update::bundle_from_executable(program);
    if (!bundle) {
        std::fprintf(stderr, "%s\n", bundle.error().c_str());
        return 1;
    }
    auto restarted = update::restart_application(*bundle, {});
    if (!restarted)
        std::fprintf(stderr, "%s\n", restarted.error().c_str());
    return 1;
}

// Runs in the primary instance only, before any window: the engine's compositing switch (before
// any thread of the application's own), the async run time, the settings and the launch check
// (started first: the server answers while the web engine is set up), then the web context with
// the local scheme and the shell.
void Application::assemble() {
    settle_compositing_switch();
    // The proxy resolver (and the settings back end it reads) is made here, before any worker
    // asks for it: made on a worker while the web engine sets up its types on this thread, each
    // thread would wait for a lock the other holds.
    static_cast<void>(g_proxy_resolver_get_default());
    executor_ =
        std::make_unique<base::Executor>(base::RUN_TIME_THREADS, base::RUN_TIME_MAX_THREADS);
    if (const auto dir = core::resolve_config_dir()) {
        state_ = std::make_unique<core::AppState>(*dir, core::load_settings(*dir));
        desktop::begin_launch_check(
            *launch_check_, core::settings_snapshot(*state_), prober(*executor_),
            [] { return std::chrono::steady_clock::now(); },
            [this](const core::Diagnostic& diagnostic) {
                post_to_main_loop([this, diagnostic] {
                    // Nothing is left to open once the shell has gone (a restart after an
                    // update runs the loop while it waits for the web processes).
                    if (desktop_ && shell_)
                        desktop::on_launch_check_ended(*desktop_, diagnostic);
                });
            });
    }
    WebKitWebsiteDataManager* data = website_data_manager();
    // Cookies of other sites embedded in a page are refused.
    webkit_cookie_manager_set_accept_policy(webkit_website_data_manager_get_cookie_manager(data),
                                            WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
    // Credentials typed into the engine's dialog (a server or a proxy asking for them) last until
    // the application ends: the engine neither reads them from the desktop's keyring nor offers
    // to keep them there.
    webkit_website_data_manager_set_persistent_credential_storage_enabled(data, FALSE);
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);  // the context holds it
    configure_web_context(context_);
    register_local_scheme(context_);
    shell_ = std::make_unique<GtkShell>(app_, context_);
}

base::Result<void, std::string> Application::set_up(const std::vector<std::string>& arguments) {
    if (!state_)
        return base::unexpected(std::string(core::MSG_CONFIG_DIR));
    base::Executor& executor = *executor_;
    const auto executable = update::current_executable();
    const std::filesystem::path program = executable ? *executable : std::filesystem::path();
    desktop_ = std::make_unique<desktop::Desktop>(desktop::Desktop{
        .shell = *shell_,
        .state = *state_,
        .now = [] { return static_cast<int64_t>(std::time(nullptr)); },
        .probe = prober(executor),
        .toolbar_script = injected_script(TOOLBAR_SCRIPT_PATH),
        .open_server = std::string(core::OPEN_SERVER),
        .hooks = {},
        .load_failure_page = injected_script(LOAD_FAILURE_PAGE_PATH),
        .update_mode = installed_update_mode(program),
        .updates = std::make_shared<UpdateClientService>(executor),
        .update_banner_script = injected_script(UPDATE_BANNER_SCRIPT_PATH),
        .launch_check = launch_check_,
        .login_start = login_start(state_->config_dir(), program),
    });
#ifdef ORVA_TEST_ENGINE
    // Test builds: the desktop's decisions on standard error, for the end-to-end tests.
    desktop_->trace = [](std::string_view line) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    };
#endif
    desktop::attach_update_flow(*desktop_);
    desktop_->hooks.apply_zoom = [desktop = desktop_.get()](std::optional<double> step) {
        desktop::apply_zoom(*desktop, step);
    };
    events_ = std::make_unique<desktop::DesktopEvents>(*desktop_);
    shell_->set_events(*events_);
    menu_ = std::make_unique<MenuBar>(app_, *shell_, *events_);
    menu_->install(core::build_menu_bar());
    desktop_->hooks.show_login_start = [menu = menu_.get()](bool on) {
        menu->set_checked(core::LOGIN_START_ITEM, on);
    };
    desktop::show_login_start(*desktop_);
    status_icon_ = std::make_unique<StatusIcon>(
        StatusIcon::Actions{
            .open = [events = events_.get()] { events->on_menu_item(core::OPEN_ITEM); },
            .quit = [events = events_.get()] { events->on_quit_request(); },
        },
        bundle_icon_dir(program));
    shell_->set_status_icon(status_icon_.get());
    network_ =
        std::make_unique<NetworkWatch>([events = events_.get()] { events->on_network_back(); });
    auto started = desktop::start_desktop(*desktop_, arguments);
    if (!started)
        return started;
    if (desktop_->hooks.start_update_check) {
        auto check = desktop_->hooks.start_update_check;
        static_cast<void>(executor.post_after(AUTOMATIC_UPDATE_DELAY, [check] { check(false); }));
    }
    return {};
}

void Application::fail(const std::string& error) {
    std::fprintf(stderr, "%s: %s\n", desktop::MSG_START_FAILED.data(), error.c_str());
    status_ = 1;
    g_application_quit(G_APPLICATION(app_));
}

void Application::on_app_startup(GApplication* /*app*/, gpointer self) {
    static_cast<Application*>(self)->assemble();
}

// The first call is this process's own launch; later ones come from other launches.
int Application::on_app_command_line(GApplication* /*app*/, GApplicationCommandLine* command_line,
                                     gpointer self) {
    auto* application = static_cast<Application*>(self);
    const auto arguments = arguments_of(command_line);
    if (application->started_) {
        application->events_->on_second_launch(arguments);
        return 0;
    }
    application->started_ = true;
    auto started = application->set_up(arguments);
    if (!started) {
        application->fail(started.error());
        return 1;
    }
    return 0;
}

void Application::on_app_shutdown(GApplication* /*app*/, gpointer self) {
    auto* application = static_cast<Application*>(self);
    if (application->executor_)
        application->executor_->shutdown();
}

}  // namespace orva::gtk
