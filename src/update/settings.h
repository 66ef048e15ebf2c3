// The update client's configuration: the built-in `updater` settings, the build identity sent to
// the update service, and the record of an offered update.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "update/rfc3339.h"

namespace orva::update {

struct UpdaterSettings {
    std::vector<std::string> endpoints;  // templates; the update flow supplies its own
    std::string pubkey;                  // Base64 of the minisign public-key file
    bool dangerous_insecure_transport_protocol = false;  // endpoints need not be https
    bool require_signed_version = true;
    bool allow_downgrades = false;  // offer any version different from the current one
    bool operator==(const UpdaterSettings&) const = default;
};

// What the update service is told about this build.
struct BuildIdentity {
    std::string os = "linux";
    std::string arch;               // "x86_64", "aarch64"
    std::string installer = "app";  // a directory bundle
    std::string current_version;    // "1.0.0"
    bool operator==(const BuildIdentity&) const = default;
};

// The settings compiled into this build (ORVA_UPDATE_PUBKEY, ORVA_REQUIRE_SIGNED_VERSION).
UpdaterSettings built_in_updater_settings();
// The identity of this build: "linux", the build's processor, "app", the application version.
BuildIdentity build_identity();

// Platform keys looked up in a manifest's `platforms`, in order: OS-ARCH-KIND, then OS-ARCH.
std::vector<std::string> platform_keys(const BuildIdentity& identity);

// Everything an installation needs besides the archive.
struct InstallContext {
    std::filesystem::path bundle;  // the directory whose bin/ holds the executable
    std::string pubkey;
    bool require_signed_version = true;
    bool operator==(const InstallContext&) const = default;
};

// An update offered by the service, handed to the update flow and back to the installation.
struct AvailableUpdate {
    std::string version;          // offered, without a leading "v"
    std::string current_version;  // the application's version
    std::optional<std::string> notes;
    std::optional<DateTime> pub_date;
    std::string target;  // operating-system name used for the request
    std::string download_url;
    std::string signature;  // Base64 of the minisign signature file
    nlohmann::json raw_manifest;
    std::chrono::milliseconds timeout{25000};
    std::vector<std::pair<std::string, std::string>> headers;
    InstallContext install;
    bool operator==(const AvailableUpdate&) const = default;
};

}  // namespace orva::update
