/*
 * Fills the updater settings and the build identity from values compiled into this build, and
 * derives the manifest platform keys from the identity.
 */
#include "update/settings.h"

#include "core/version.h"
#include "update/update_config.h"

namespace orva::update {

UpdaterSettings built_in_updater_settings() {
    UpdaterSettings settings;
    settings.pubkey = ORVA_UPDATE_PUBKEY_VALUE;
    settings.require_signed_version = ORVA_UPDATE_REQUIRE_SIGNED_VERSION_VALUE;
    return settings;
}

BuildIdentity build_identity() {
    BuildIdentity identity;
    identity.arch = ORVA_UPDATE_ARCH_VALUE;
    identity.current_version = std::string(core::APP_VERSION);
    return identity;
}

// The more specific key comes first; "linux", "x86_64" and "app" give "linux-x86_64-app" and then
// "linux-x86_64".
std::vector<std::string> platform_keys(const BuildIdentity& identity) {
    return {identity.os + "-" + identity.arch + "-" + identity.installer,
            identity.os + "-" + identity.arch};
}

}  // namespace orva::update
