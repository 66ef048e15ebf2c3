// When a platform page cannot load: which failures the user is told about, with which sentence,
// the page the application shows in the engine's place, and how often the server is checked
// again before the page is loaded anew.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace orva::core {

// Why a main-frame load failed, as the toolkit layer classifies the engine's error.
enum class LoadFailureKind {
    Cancelled,    // another load took its place, or the user stopped it
    Interrupted,  // the shell itself stopped it: a refused navigation or response, a plug-in
    Timeout,      // the server did not answer in time
    Connect,      // name resolution or connection refused or unreachable
    Tls,          // the secure connection failed (certificate included)
    Other,        // any other network failure
};

inline constexpr std::string_view MSG_LOAD_FAILED = "Le chargement de la page a échoué.";

// The French sentence telling why the page could not load; nothing when the failure is none of
// the user's business (cancelled or interrupted: another page or the shell took over).
std::optional<std::string_view> load_failure_reason(LoadFailureKind kind);

// The marker in the failure page's template that the page data replaces (a script comment
// followed by null, so that the bare template stays a valid page).
inline constexpr std::string_view PAGE_DATA_MARKER = "/*page-data*/null";

// The failure page: `page_template` with its one PAGE_DATA_MARKER replaced by a JSON object
// {"address": `address`, "reason": `reason`, "settings": SETTINGS_ROUTE} written as a script
// literal that no text can leave
// (<, >, &, and every non-ASCII character are escaped). The page sets these as element text only.
// Nothing when the template holds no marker.
std::optional<std::string> load_failure_page(std::string_view page_template,
                                             std::string_view address, std::string_view reason);

// The page shown in place of a page whose web process ended again soon after it was loaded anew:
// the same template with the page data {"view": "stopped", "address": `address`}, escaped the same
// way; the page then shows "La page s'est arrêtée." and its "Recharger" button. Nothing when the
// template holds no marker.
std::optional<std::string> stopped_page(std::string_view page_template, std::string_view address);

// What the shell does when a window's engine commits an empty document (`committed_url`
// "about:blank") while the window shows `asked_url`, a web address. The engine does so at times
// when a certificate failure cuts short a page's load: the window would stay blank, and as a
// page had loaded, nothing would try it again. `dropped_before` counts such pages in a row before
// this one: the first is loaded again at once, a second in a row is a failed load (the failure
// page, and its checks of the server, take over). Nothing for any other page.
enum class DroppedPageAction { None, LoadAgain, ShowFailure };
DroppedPageAction decide_dropped_page(std::string_view asked_url, std::string_view committed_url,
                                      unsigned dropped_before);

// The wait before the check numbered `attempt` (0 first) of the server of a page that could not
// load, on the launcher's schedule: 15, 30, 60, then every 60 seconds.
std::chrono::seconds recheck_delay(unsigned attempt);

}  // namespace orva::core
