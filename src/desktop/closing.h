// Closing windows and quitting without losing typed work. A platform page is asked before its
// window goes: its beforeunload handler may have the user confirm in a leave dialog, and the
// window stays when the user chooses to. Quitting asks each platform page in turn, in the order
// the windows were created, and stops at the first page the user keeps.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "desktop/desktop.h"
#include "shell/shell.h"

namespace orva::desktop {

// The leave dialog a page's beforeunload handler asks for.
inline constexpr std::string_view LEAVE_TITLE = "Quitter cette page ?";
inline constexpr std::string_view LEAVE_DETAIL =
    "Les modifications que vous avez faites ne seront peut-être pas enregistrées.";
inline constexpr std::string_view LEAVE_STAY = "Rester sur la page";
inline constexpr std::string_view LEAVE_GO = "Quitter la page";

class Closing {
  public:
    // `desktop` must outlive this object and the tasks it posts.
    explicit Closing(Desktop& desktop) : desktop_(desktop) {}

    // The user asks to close `label`: the local window follows its own policy; every other
    // window's page is asked first.
    shell::CloseVerdict on_close_request(std::string_view label);
    // The page of `label` agreed to go (`asked`), or closed its window by script. The platform
    // window only goes when it was asked; its geometry is then stored and, unless the
    // application is quitting, the local window comes back, or the window is only hidden when
    // the application stays in the background (stay_in_background). While quitting, the next page
    // is asked once this window is gone.
    shell::CloseVerdict on_page_close(std::string_view label, bool asked);
    // The user stays on the page of `label`: a quit waiting on that page stops there.
    void on_page_kept(std::string_view label);
    // Asks every platform page in turn, then ends the application. A request made while one is
    // under way changes nothing.
    void on_quit_request();
    bool quitting() const { return quitting_; }

  private:
    // Asks the next page still open, or quits when none is left.
    void ask_next();

    Desktop& desktop_;
    bool quitting_ = false;
    std::deque<std::string> waiting_;  // pages still to ask while quitting
    std::string asking_;               // the page asked now while quitting
};

}  // namespace orva::desktop
