// The settings record of the application and its file "desktop-settings.json".
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"

namespace orva::core {

inline constexpr std::string_view SETTINGS_FILE = "desktop-settings.json";
// A save writes a temporary file named with this prefix and random letters, then renames it.
inline constexpr std::string_view SETTINGS_TMP_PREFIX = "desktop-settings.json.tmp-";
inline constexpr std::string_view SEED_FILE = "server-url.txt";
inline constexpr std::string_view SEED_ENV_VAR = "ORVA_APP_URL";
// The settings file and the seed file are read only when they are regular files of at most this
// size (the record needs a few kilobytes); anything else counts as unreadable.
inline constexpr std::size_t MAX_SETTINGS_FILE_BYTES = std::size_t{1024} * 1024;

inline constexpr std::string_view MSG_CONFIG_DIR = "Répertoire de configuration indisponible.";
inline constexpr std::string_view MSG_NOT_SERIALIZABLE = "Réglages non sérialisables.";
inline constexpr std::string_view MSG_NOT_SAVED = "Configuration non enregistrable.";
inline constexpr std::string_view MSG_SETTINGS_UNAVAILABLE = "Réglages indisponibles.";

inline constexpr double MIN_WIDTH = 860, MAX_WIDTH = 7680;
inline constexpr double MIN_HEIGHT = 640, MAX_HEIGHT = 4320;
inline constexpr double MIN_ZOOM = 0.5, MAX_ZOOM = 2.0;
inline constexpr std::size_t MAX_SAVED_SERVERS = 12;

struct ServerProfile {
    std::string url;
    std::string label;
    uint64_t last_ok = 0;
    uint64_t last_latency_ms = 0;
    uint64_t last_opened = 0;
    bool operator==(const ServerProfile&) const = default;
};

struct WindowState {
    double width = 1440;
    double height = 920;
    bool maximized = false;
    double zoom = 1.0;
    bool operator==(const WindowState&) const = default;
};

struct Settings {
    uint32_t version = 1;
    std::string active;
    bool auto_open = true;
    std::vector<ServerProfile> servers;
    WindowState window;
    bool operator==(const Settings&) const = default;
};

// Strict parse of a settings file's text: exactly one JSON object, nothing but white space after
// it, no duplicate key anywhere, exact types (unsigned fields: non-negative integers in range),
// `url` required in a profile, `width` and `height` required in `window`. Unknown keys are
// skipped; missing keys take their defaults (`version` 0). Returns nothing when invalid.
// Nothing is clamped or repaired here.
std::optional<Settings> parse_settings(std::string_view text);

// A profile as a JSON object, keys in record order (the settings file and the launcher's
// desktop state use the same form).
nlohmann::ordered_json profile_to_json(const ServerProfile& profile);

// The exact file text: two-space indentation, one key per line, keys in record order,
// empty lists as [], no trailing newline.
std::string serialize_settings(const Settings& settings);

// Reads the environment; injected so that tests control ORVA_APP_URL.
using EnvReader = std::function<std::optional<std::string>(std::string_view name)>;
std::optional<std::string> read_process_env(std::string_view name);

// The configuration directory: $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config,
// followed by APP_ID. Nothing when neither can be used.
std::optional<std::filesystem::path> resolve_config_dir(const EnvReader& env = read_process_env);

// Loads and repairs the settings of `dir` (clamps, drops non-canonical profiles, seeds one server
// from "server-url.txt" or ORVA_APP_URL when none is left, repairs `active`, version 1).
// Never fails: a missing, unreadable or invalid file gives the default settings. A file counts as
// unreadable when it is not a regular file (FIFO, device, directory), is larger than
// MAX_SETTINGS_FILE_BYTES, cannot be read or is not UTF-8; a FIFO never holds the load.
Settings load_settings(const std::filesystem::path& dir, const EnvReader& env = read_process_env);

// The steps of a save, in order; a test hook may stop the save after any of them.
enum class SaveStep { CreatedDirectory, WroteTemporary, SyncedTemporary, Renamed, SyncedDirectory };
using SaveHook = std::function<bool(SaveStep)>;  // return false to abort the save there

// Writes the settings atomically: a new temporary file (SETTINGS_TMP_PREFIX and random letters,
// created exclusively, never through a link, permission bits 0666 less the file-creation mask),
// flushed to stable storage, renamed over the settings file, directory flushed. A failed save
// removes its temporary file. Fails with one of the French sentences above.
[[nodiscard]] base::Result<void, std::string> save_settings(const std::filesystem::path& dir,
                                                            const Settings& settings,
                                                            const SaveHook& hook = {});

// The label of a profile saved without one: host[:port] of a canonical URL (IPv6 keeps its
// brackets); the whole text when it has no host.
std::string default_label(std::string_view canonical_url);

}  // namespace orva::core
