/*
 * Reads, repairs and writes the settings file as JSON in the configuration folder. parse_settings
 * checks the type of each known field and skips unknown keys; load_settings then clamps the
 * window, drops servers whose address is not canonical, seeds a server from a seed file or
 * environment variable when none is left, and points the active address at a kept server.
 * save_settings serialises in a fixed key order and replaces the file through base::replace_file,
 * telling an optional hook each step, which can stop the save.
 */
#include "core/settings.h"

#include "core/identity.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/file_read.h"
#include "base/file_write.h"
#include "base/json_strict.h"
#include "base/utf8.h"
#include "core/server_address.h"
#include "url/url.h"

namespace orva::core {

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Field readers: each returns false when the value has the wrong type, so the file is invalid.
bool read_unsigned(const json& value, uint64_t max, uint64_t& out) {
    // Non-negative integer literals arrive as unsigned; "-0" arrives as a signed zero.
    const bool negative_zero = value.is_number_integer() && value.get<int64_t>() == 0;
    // A negative literal such as -3 is a nonzero signed integer, so it fails here.
    if (!value.is_number_unsigned() && !negative_zero) {
        return false;
    }
    const uint64_t n = negative_zero ? 0 : value.get<uint64_t>();
    // version passes the uint32_t maximum here, so a larger value makes the whole file invalid
    // instead of wrapping.
    if (n > max) {
        return false;
    }
    out = n;
    return true;
}
bool read_double(const json& value, double& out) {
    if (!value.is_number()) {
        return false;
    }
    out = value.get<double>();
    return true;
}
bool read_bool(const json& value, bool& out) {
    if (!value.is_boolean()) {
        return false;
    }
    out = value.get<bool>();
    return true;
}
bool read_string(const json& value, std::string& out) {
    if (!value.is_string()) {
        return false;
    }
    out = value.get<std::string>();
    return true;
}

bool read_profile(const json& value, ServerProfile& profile) {
    // Only url is required; missing fields keep the defaults of a fresh ServerProfile.
    if (!value.is_object() || !value.contains("url")) {
        return false;
    }
    for (const auto& [key, field] : value.items()) {
        // Unknown keys are accepted and skipped, as in the other readers.
        const bool ok =
            key == "url"               ? read_string(field, profile.url)
            : key == "label"           ? read_string(field, profile.label)
            : key == "last_ok"         ? read_unsigned(field, UINT64_MAX, profile.last_ok)
            : key == "last_latency_ms" ? read_unsigned(field, UINT64_MAX, profile.last_latency_ms)
            : key == "last_opened"     ? read_unsigned(field, UINT64_MAX, profile.last_opened)
                                       : true;
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool read_window(const json& value, WindowState& window) {
    if (!value.is_object() || !value.contains("width") || !value.contains("height")) {
        return false;
    }
    for (const auto& [key, field] : value.items()) {
        const bool ok = key == "width"       ? read_double(field, window.width)
                        : key == "height"    ? read_double(field, window.height)
                        : key == "maximized" ? read_bool(field, window.maximized)
                        : key == "zoom"      ? read_double(field, window.zoom)
                                             : true;
        if (!ok) {
            return false;
        }
    }
    return true;
}

bool read_servers(const json& value, std::vector<ServerProfile>& servers) {
    if (!value.is_array()) {
        return false;
    }
    for (const json& item : value) {
        ServerProfile profile;
        // One malformed profile invalidates the whole file, not just that entry.
        if (!read_profile(item, profile)) {
            return false;
        }
        servers.push_back(std::move(profile));
    }
    return true;
}

// The file's text when it is a regular file of at most MAX_SETTINGS_FILE_BYTES in UTF-8;
// anything else counts as unreadable.
std::optional<std::string> read_text_file(const std::filesystem::path& path) {
    auto text = base::read_regular_file(path, MAX_SETTINGS_FILE_BYTES);
    // Invalid UTF-8 counts as an unreadable file, so the caller treats it like a missing one.
    if (!text || !base::is_valid_utf8(*text)) {
        return std::nullopt;
    }
    return text;
}

// Adds the seed server when `address` normalises; nothing otherwise.
void seed_server(Settings& settings, std::string_view address) {
    auto canonical = normalize_server_address(address);
    if (!canonical) {
        return;
    }
    ServerProfile profile;
    profile.url = canonical->text;
    profile.label = default_label(canonical->text);
    // The seeded server also becomes the active one.
    settings.active = profile.url;
    settings.servers.push_back(std::move(profile));
}

SaveStep save_step(base::ReplaceStep step) {
    switch (step) {
        case base::ReplaceStep::WroteTemporary:
            return SaveStep::WroteTemporary;
        case base::ReplaceStep::SyncedTemporary:
            return SaveStep::SyncedTemporary;
        case base::ReplaceStep::Renamed:
            return SaveStep::Renamed;
        case base::ReplaceStep::SyncedDirectory:
            // SyncedDirectory and any value outside the enum both reach the final return.
            break;
    }
    return SaveStep::SyncedDirectory;
}

}  // namespace

std::optional<Settings> parse_settings(std::string_view text) {
    const auto document = base::parse_json_strict(text);
    if (!document || !document->is_object()) {
        return std::nullopt;
    }
    Settings settings;
    settings.version = 0;
    for (const auto& [key, field] : document->items()) {
        uint64_t version = 0;
        bool ok = true;
        if (key == "version") {
            ok = read_unsigned(field, std::numeric_limits<uint32_t>::max(), version);
            settings.version = static_cast<uint32_t>(version);
        } else if (key == "active") {
            ok = read_string(field, settings.active);
        } else if (key == "auto_open") {
            ok = read_bool(field, settings.auto_open);
        } else if (key == "servers") {
            ok = read_servers(field, settings.servers);
        } else if (key == "window") {
            ok = read_window(field, settings.window);
        }
        // One field of the wrong type rejects the whole file; load_settings then starts from
        // default settings.
        if (!ok) {
            return std::nullopt;
        }
    }
    return settings;
}

nlohmann::ordered_json profile_to_json(const ServerProfile& profile) {
    ordered_json out;
    out["url"] = profile.url;
    out["label"] = profile.label;
    out["last_ok"] = profile.last_ok;
    out["last_latency_ms"] = profile.last_latency_ms;
    out["last_opened"] = profile.last_opened;
    return out;
}

std::string serialize_settings(const Settings& settings) {
    ordered_json out;
    // ordered_json keeps insertion order, so the file always lists version, active, auto_open,
    // servers, then window.
    out["version"] = settings.version;
    out["active"] = settings.active;
    out["auto_open"] = settings.auto_open;
    out["servers"] = ordered_json::array();
    for (const ServerProfile& profile : settings.servers) {
        out["servers"].push_back(profile_to_json(profile));
    }
    ordered_json window;
    window["width"] = settings.window.width;
    window["height"] = settings.window.height;
    window["maximized"] = settings.window.maximized;
    window["zoom"] = settings.window.zoom;
    out["window"] = std::move(window);
    // dump throws on a string that is not valid UTF-8; save_settings catches that.
    return out.dump(2);
}

std::optional<std::string> read_process_env(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<std::filesystem::path> resolve_config_dir(const EnvReader& env) {
    std::filesystem::path base;
    // Only absolute values count: an empty or relative XDG_CONFIG_HOME falls back to HOME/.config,
    // and when neither is absolute there is no folder.
    if (const auto xdg = env("XDG_CONFIG_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
        base = *xdg;
    } else if (const auto home = env("HOME"); home && !home->empty() && home->front() == '/') {
        base = std::filesystem::path(*home) / ".config";
    } else {
        return std::nullopt;
    }
    return base / APP_ID;
}

Settings load_settings(const std::filesystem::path& dir, const EnvReader& env) {
    Settings settings;
    // A missing, oversized, non-UTF-8 or invalid file leaves every setting at its default, with no
    // error.
    if (const auto text = read_text_file(dir / SETTINGS_FILE)) {
        if (auto parsed = parse_settings(*text)) {
            settings = std::move(*parsed);
        }
    }
    WindowState& window = settings.window;
    // A zoom above MAX_ZOOM read from the file becomes MAX_ZOOM; values within the bounds pass
    // unchanged.
    window.zoom = std::clamp(window.zoom, MIN_ZOOM, MAX_ZOOM);
    window.width = std::clamp(window.width, MIN_WIDTH, MAX_WIDTH);
    window.height = std::clamp(window.height, MIN_HEIGHT, MAX_HEIGHT);

    // Profiles whose url is not exactly canonical are dropped, not repaired: a stored
    // "example.org" without its scheme is lost.
    std::erase_if(settings.servers,
                  [](const ServerProfile& profile) { return !is_canonical_address(profile.url); });

    // The seed applies only when no server survived; the seed file wins over the variable, and a
    // seed file that exists but does not normalise means the variable is never read.
    if (settings.servers.empty()) {
        if (const auto seed = read_text_file(dir / SEED_FILE)) {
            seed_server(settings, *seed);
        } else if (const auto value = env ? env(SEED_ENV_VAR) : std::nullopt;
                   value && base::is_valid_utf8(*value)) {
            seed_server(settings, *value);
        }
    }

    const bool active_known =
        std::any_of(settings.servers.begin(), settings.servers.end(),
                    [&](const ServerProfile& profile) { return profile.url == settings.active; });
    // An active address naming no kept server is replaced by the first server's, or emptied when
    // no server is left.
    if (!active_known) {
        settings.active = settings.servers.empty() ? std::string() : settings.servers.front().url;
    }
    // Every loaded result carries version 1, whatever the file said or when it had no version key.
    settings.version = 1;
    return settings;
}

base::Result<void, std::string> save_settings(const std::filesystem::path& dir,
                                              const Settings& settings, const SaveHook& hook) {
    // Without a hook every step goes on; a hook returning false stops the save, which then fails
    // with MSG_NOT_SAVED.
    const auto step = [&](SaveStep reached) { return !hook || hook(reached); };
    const auto not_saved = [] { return base::unexpected(std::string(MSG_NOT_SAVED)); };

    std::error_code error;
    std::filesystem::create_directories(dir, error);
    // The folder must exist as a directory afterwards; if not, the save fails with MSG_CONFIG_DIR
    // before any hook call.
    if (error || !std::filesystem::is_directory(dir, error)) {
        return base::unexpected(std::string(MSG_CONFIG_DIR));
    }
    if (!step(SaveStep::CreatedDirectory)) {
        return not_saved();
    }

    const WindowState& window = settings.window;
    // nlohmann writes non-finite numbers as null, which read_window would refuse, invalidating the
    // whole file on the next load.
    if (!std::isfinite(window.width) || !std::isfinite(window.height) ||
        !std::isfinite(window.zoom)) {
        return base::unexpected(std::string(MSG_NOT_SERIALIZABLE));
    }
    std::string text;
    try {
        text = serialize_settings(settings);
    } catch (const std::exception&) {  // a string that is not valid UTF-8
        return base::unexpected(std::string(MSG_NOT_SERIALIZABLE));
    }

    // The temporary file reaches stable storage before it replaces the settings file, and the
    // directory entry after the rename: a file or link already in the folder is never written
    // through.
    if (!base::replace_file(dir, SETTINGS_FILE, SETTINGS_TMP_PREFIX, text,
                            [&](base::ReplaceStep reached) { return step(save_step(reached)); })) {
        // A failed or stopped replacement step fails with MSG_NOT_SAVED; the hook sees each base
        // step as its SaveStep.
        return not_saved();
    }
    return {};
}

std::string default_label(std::string_view canonical_url) {
    const auto parsed = url::parse_url(canonical_url);
    if (!parsed || !parsed->has_host() || parsed->hostname().empty()) {
        return std::string(canonical_url);
    }
    return parsed->host();
}

}  // namespace orva::core
