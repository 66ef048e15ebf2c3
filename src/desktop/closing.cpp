/*
 * Decides what happens to each window close and drives the quit sequence. on_quit_request fills
 * waiting_ with every window except the local one, and ask_next asks them one at a time, with
 * asking_ naming the page asked. on_page_close continues with the next page through a posted task,
 * and on_page_kept cancels the whole quit.
 */
#include "desktop/closing.h"

#include "desktop/background.h"
#include "desktop/lifecycle.h"
#include "desktop/platform_window.h"
#include "desktop/popups.h"

namespace orva::desktop {

shell::CloseVerdict Closing::on_close_request(std::string_view label) {
    if (label == LOCAL_LABEL) {
        return handle_local_close(desktop_.shell);
    }
    return shell::CloseVerdict::AskPage;
}

shell::CloseVerdict Closing::on_page_close(std::string_view label, bool asked) {
    if (label == PLATFORM_LABEL) {
        // A platform page cannot close the platform window by itself.
        if (!asked) {
            // A close started by the page's own script is refused, so only a user request can
            // remove the platform window.
            return shell::CloseVerdict::Prevent;
        }
        if (stay_in_background(desktop_, quitting_)) {
            return shell::CloseVerdict::Prevent;
        }
        if (quitting_) {
            // While quitting, the geometry is still stored, but the launcher is not brought back.
            store_platform_geometry(desktop_);
        } else {
            (void)handle_platform_close(desktop_);
        }
    } else if (is_popup_label(label) && !quitting_) {
        (void)handle_popup_close(desktop_, label);
    }
    // The next page is asked from a posted task, once this window has finished closing. The check
    // inside that task skips it when the quit was cancelled or another page is already being
    // asked.
    if (quitting_ && label == asking_) {
        asking_.clear();
        desktop_.shell.post_to_ui([this] {
            if (quitting_ && asking_.empty()) {
                ask_next();
            }
        });
    }
    return shell::CloseVerdict::Allow;
}

void Closing::on_page_kept(std::string_view label) {
    if (quitting_ && label == asking_) {
        // Keeping one page stops the quit entirely; the pages still waiting are forgotten.
        quitting_ = false;
        waiting_.clear();
        asking_.clear();
    }
}

void Closing::on_quit_request() {
    // A second request during a quit would restart the queue, so it is ignored.
    if (quitting_) {
        return;
    }
    quitting_ = true;
    waiting_.clear();
    for (auto& label : desktop_.shell.labels()) {
        if (label != LOCAL_LABEL) {
            waiting_.push_back(std::move(label));
        }
    }
    ask_next();
}

void Closing::ask_next() {
    while (!waiting_.empty()) {
        // The page may answer before ask_page_to_close returns (a page without beforeunload
        // handler): it must already be the one asked.
        const std::string label = std::move(waiting_.front());
        waiting_.pop_front();
        asking_ = label;
        // A window that has gone, or one the shell cannot ask, is skipped and the loop moves on.
        if (desktop_.shell.exists(label) && desktop_.shell.ask_page_to_close(label)) {
            return;
        }
        asking_.clear();
    }
    // The flag is cleared before quitting, once every page has agreed or been skipped.
    quitting_ = false;
    desktop_.shell.quit();
}

}  // namespace orva::desktop
