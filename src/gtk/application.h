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

#include "base/executor.h"
#include "base/result.h"
#include "core/app_state.h"
#include "desktop/desktop.h"
#include "desktop/desktop_events.h"
#include "gtk/gtk_shell.h"
#include "gtk/menu_bar.h"
#include "gtk/network_watch.h"
#include "gtk/status_icon.h"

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
    [[nodiscard]] base::Result<void, std::string> set_up(const std::vector<std::string>& arguments);
    void fail(const std::string& error);
    // Replaces this process with `program` (the new bundle's bin/orva-agenda) once the toolkit
    // has let go; returns the exit status only when that failed.
    int restart(const std::string& program);

    static void on_app_startup(GApplication* app, gpointer self);
    static int on_app_command_line(GApplication* app, GApplicationCommandLine* command_line,
                                   gpointer self);
    static void on_app_shutdown(GApplication* app, gpointer self);

    GtkApplication* app_ = nullptr;
    WebKitWebContext* context_ = nullptr;
    std::unique_ptr<base::Executor> executor_;
    std::unique_ptr<GtkShell> shell_;
    std::unique_ptr<core::AppState> state_;
    // Begun before the desktop exists, handed to it.
    std::shared_ptr<desktop::LaunchCheck> launch_check_ = std::make_shared<desktop::LaunchCheck>();
    std::unique_ptr<desktop::Desktop> desktop_;
    std::unique_ptr<desktop::DesktopEvents> events_;
    std::unique_ptr<MenuBar> menu_;
    std::unique_ptr<NetworkWatch> network_;
    std::unique_ptr<StatusIcon> status_icon_;
    bool started_ = false;
    int status_ = 0;
};

}  // namespace orva::gtk
