// Every sentence the update client reports, in one place. They are English and are shown after
// a French lead-in by the update flow.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orva::update {

inline constexpr std::string_view MSG_NO_PUBLIC_KEY =
    "No update public key is configured in this build (set ORVA_UPDATE_PUBKEY), so updates "
    "cannot be verified.";
inline constexpr std::string_view MSG_NO_BUNDLE =
    "Failed to determine updater package extract path.";
inline constexpr std::string_view MSG_INSECURE_ENDPOINT =
    "The configured updater endpoint must use a secure protocol like `https`.";
inline constexpr std::string_view MSG_NO_ENDPOINTS = "Updater does not have any endpoints set.";
inline constexpr std::string_view MSG_NO_RELEASE_JSON =
    "Could not fetch a valid release JSON from the remote";
inline constexpr std::string_view MSG_URL_NOT_SET =
    "the `url` field was not set on the updater response";
inline constexpr std::string_view MSG_SIGNATURE_NOT_SET =
    "the `signature` field was not set on the updater response";

inline constexpr std::string_view MSG_INVALID_ENCODING = "Invalid encoding in minisign data";
inline constexpr std::string_view MSG_UNSUPPORTED_ALGORITHM =
    "This signature algorithm is not supported by this implementation";
inline constexpr std::string_view MSG_DIFFERENT_KEY =
    "The signature was created with a different key than the one provided";
inline constexpr std::string_view MSG_VERIFICATION_FAILED = "The signature verification failed";
inline constexpr std::string_view MSG_SIGNATURE_NOT_TEXT =
    "The signature could not be decoded as a Base64 string: it must be the contents of the "
    "`.sig` file generated when the release was signed, given as a string.";
inline constexpr std::string_view MSG_SIGNED_VERSION_REQUIRED =
    "The update signature does not specify the version it was signed for, which "
    "`requireSignedVersion` requires. Re-sign and re-publish this release, or disable "
    "`requireSignedVersion`.";

inline constexpr std::string_view MSG_NOT_SAME_MOUNT =
    "temp directory is not on the same mount point as the app";
inline constexpr std::string_view MSG_MOVE_FAILED = "Failed to move the new app into place";

inline std::string missing_field(std::string_view field) {
    return "missing field `" + std::string(field) + "`";
}

inline std::string invalid_pub_date(std::string_view detail) {
    return "invalid value for `pub_date`: " + std::string(detail);
}

// "[\"linux-x86_64-app\", \"linux-x86_64\"]"
inline std::string fallback_platforms_missing(const std::vector<std::string>& keys) {
    std::string list = "[";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        list += (i == 0 ? "\"" : ", \"") + keys[i] + "\"";
    }
    list += "]";
    return "None of the fallback platforms `" + list +
           "` were found in the response `platforms` object";
}

inline std::string platform_missing(std::string_view key) {
    return "the platform `" + std::string(key) +
           "` was not found in the response `platforms` object";
}

inline std::string signed_version_mismatch(std::string_view signed_version,
                                           std::string_view announced) {
    return "The update was signed for version " + std::string(signed_version) +
           " but the update endpoint announced version " + std::string(announced) +
           ". The endpoint response may have been tampered with to force installing a different "
           "release.";
}

inline std::string download_status(int status) {
    return "Download request failed with status: " + std::to_string(status);
}

inline std::string unpack_failed(std::string_view entry, std::string_view directory,
                                 std::string_view detail) {
    return "failed to unpack `" + std::string(entry) + "` into `" + std::string(directory) +
           "`: " + std::string(detail);
}

inline std::string restore_failed(std::string_view location) {
    return "failed to install the update and to restore the previous app, which was left at " +
           std::string(location);
}

}  // namespace orva::update
