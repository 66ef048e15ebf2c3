// The program on GtkApplication: single instance (a later launch hands its arguments to the
// running one over D-Bus and ends without a window), start-up in order, and the objects that
// live for the whole run.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/app_state.h"
#include "core/desktop.h"
#include "core/desktop_events.h"
#include "core/executor.h"
#include "core/result.h"
#include "gtk/gtk_shell.h"
#include "gtk/menu_bar.h"

namespace orva::gtk {

class Application {
  public:
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Runs the application until its last window closes or the user quits; returns the exit
    // status. A start-up failure prints its sentence and error on standard error and returns 1.
    int run(int argc, char** argv);

  private:
    void assemble();
    [[nodiscard]] core::Result<void, std::string> set_up(const std::vector<std::string>& arguments);
    void fail(const std::string& error);

    static void on_app_startup(GApplication* app, gpointer self);
    static int on_app_command_line(GApplication* app, GApplicationCommandLine* command_line,
                                   gpointer self);
    static void on_app_shutdown(GApplication* app, gpointer self);

    GtkApplication* app_ = nullptr;
    WebKitWebContext* context_ = nullptr;
    std::unique_ptr<core::Executor> executor_;
    std::unique_ptr<GtkShell> shell_;
    std::unique_ptr<core::AppState> state_;
    std::unique_ptr<core::Desktop> desktop_;
    std::unique_ptr<core::DesktopEvents> events_;
    std::unique_ptr<MenuBar> menu_;
    bool started_ = false;
    int status_ = 0;
};

// The configuration directory: the user's configuration folder ($XDG_CONFIG_HOME, by default
// ~/.config) followed by the application id. Fails when the folder is unknown.
[[nodiscard]] core::Result<std::filesystem::path, std::string> config_directory();

}  // namespace orva::gtk
