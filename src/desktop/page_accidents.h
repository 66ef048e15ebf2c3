// Pages that stop during the day: a web process that ended, and the network that comes back.
// A platform window or pop-up whose web process ended loads its address again by itself, once
// within core::AUTOMATIC_RELOAD_SPAN; when it ends again within that span, the window shows the
// application's "La page s'est arrêtée." page with its "Recharger" button. The launcher's own page
// always loads again. When the network comes back, pages that could not load and the launcher's
// failed check try again at once.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/hand_off_gate.h"
#include "desktop/desktop.h"
#include "desktop/page_recovery.h"
#include "shell/shell.h"

namespace orva::desktop {

// The question shown when a page has not answered for a while (its window's, not modal).
inline constexpr std::string_view UNRESPONSIVE_TITLE = "La page ne répond pas.";
inline constexpr std::string_view UNRESPONSIVE_DETAIL =
    "Elle est peut-être occupée par un long traitement. Vous pouvez attendre qu’elle réponde, ou "
    "la recharger : ce que vous y avez saisi sans l’enregistrer pourrait alors être perdu.";
inline constexpr std::string_view UNRESPONSIVE_WAIT = "Attendre";
inline constexpr std::string_view UNRESPONSIVE_RELOAD = "Recharger";

// The script that tells the launcher page the network is back (it checks again when its last
// check failed).
inline constexpr std::string_view NETWORK_BACK_SCRIPT =
    "window.dispatchEvent(new Event('orva-network-back'))";

class PageAccidents {
  public:
    // `desktop` and `recovery` must outlive this object.
    PageAccidents(Desktop& desktop, PageRecovery& recovery)
        : desktop_(desktop), recovery_(recovery) {}

    // The web process of window `label` ended: reloads it, or shows the stopped page.
    void on_web_process_ended(std::string_view label, shell::ViewKind kind);
    // The network came back: each failed platform page retries at once, and the launcher checks
    // again.
    void on_network_back();

  private:
    Desktop& desktop_;
    PageRecovery& recovery_;
    // When each platform window last loaded its page again by itself.
    std::map<std::string, core::MonotonicTime, std::less<>> automatic_reloads_;
};

// The window "Recharger la page" (Ctrl+R, F5) reloads: the platform window or pop-up that has the
// focus, else the platform window; nothing when neither is open.
std::optional<std::string> reload_target(const shell::Shell& shell);

}  // namespace orva::desktop
