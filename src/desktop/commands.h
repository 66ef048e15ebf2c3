// The native commands of the launcher page, called through the script bridge of the local
// window, and the guard that confines them to that window.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "core/diagnostic.h"
#include "core/settings.h"
#include "desktop/desktop.h"
#include "shell/shell.h"

namespace orva::desktop {

inline constexpr std::string_view MSG_LOCAL_WINDOW_UNAVAILABLE = "Fenêtre locale indisponible.";
inline constexpr std::string_view MSG_LOCAL_ONLY = "Commande réservée aux réglages locaux.";
inline constexpr std::string_view MSG_UNKNOWN_SERVER = "Serveur inconnu sur ce poste.";
inline constexpr std::string_view MSG_UNKNOWN_TARGET = "Destination inconnue.";
inline constexpr std::string_view MSG_NO_SIGNUP = "Inscription non proposée par cette application.";
inline constexpr std::string_view MSG_UNKNOWN_COMMAND = "Commande inconnue.";
// "{}" is replaced by the argument's name.
inline constexpr std::string_view MSG_BAD_ARGUMENT = "Argument « {} » absent ou invalide.";
inline constexpr std::string_view MSG_BAD_ARGUMENTS = "Arguments de commande invalides.";

inline constexpr std::size_t MAX_LABEL_LENGTH = 60;  // Unicode scalar values
inline constexpr std::chrono::seconds CHECK_ACTIVE_TIME_LIMIT{5};
inline constexpr std::chrono::seconds PROBE_TIME_LIMIT{10};
inline constexpr std::string_view SIGNUP_TOOL = "agenda";

// Succeeds only for the local window (label "settings") showing embedded content. Fails with
// MSG_LOCAL_WINDOW_UNAVAILABLE when the caller's URL could not be read, MSG_LOCAL_ONLY otherwise.
[[nodiscard]] base::Result<void, std::string> require_local_window(
    std::string_view label, const std::optional<std::string>& url);

// The desktop state of the launcher page: keys active, auto_open, servers (each with url, label,
// last_ok, last_latency_ms, last_opened), version, os, platform_open, in that order.
nlohmann::ordered_json desktop_state_json(const core::Settings& settings, bool platform_open);

// The module information: keys name, start, pages ([id, label] pairs in catalogue order) and
// open_server (the address, or null when it holds only white space), in that order.
nlohmann::ordered_json module_info_json(std::string_view open_server);

// A label as typed, trimmed of white space at both ends and cut to MAX_LABEL_LENGTH characters;
// nothing when it is absent or empty after trimming.
std::optional<std::string> clean_label(const std::optional<std::string>& label);

// Records a successfully probed server in `settings`: the profile (label, or the default label;
// last_ok `now`; the diagnostic's latency; last_opened kept from the profile it replaces) goes to
// the front, replacing any profile of the same URL, the list is cut to MAX_SAVED_SERVERS, and
// the server becomes active.
void record_saved_server(core::Settings& settings, const std::string& url,
                         const std::optional<std::string>& label, uint64_t latency_ms,
                         uint64_t now);

// Runs the command `call.name` with the JSON arguments `call.args_json` for the caller of
// `call`. Unknown names and badly typed arguments are refused before the command runs. Immediate
// commands reply before returning; check_active, probe_server and save_server reply later,
// through Shell::post_to_ui, once their probe is done. A call of the local window tells the launch
// check that the launcher page runs (and decides from then on).
void run_command(Desktop& desktop, const shell::CommandCall& call, shell::CommandReply reply);

}  // namespace orva::desktop
