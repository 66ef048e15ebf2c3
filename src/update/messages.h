// Every sentence the update client reports, in one place. Most are English and are shown after
// a French lead-in by the update flow; the refusals of an archive made for another machine are
// written for the user, in French. Parts of sentences that several places fill in (the
// reason after "failed to unpack ...", a version parser's complaint) live here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/update_policy.h"

namespace orva::update {

// ---- Configuration and check ----

inline constexpr std::string_view MSG_NO_PUBLIC_KEY =
    "No update public key is configured in this build (set ORVA_UPDATE_PUBKEY), so updates "
    "cannot be verified.";
// These constants are string_views, so call sites that return one as an error wrap it in
// std::string, as manifest.cpp and minisign.cpp do.
inline constexpr std::string_view MSG_NO_BUNDLE =
    "Failed to determine updater package extract path.";
inline constexpr std::string_view MSG_INSECURE_ENDPOINT =
    "The configured updater endpoint must use a secure protocol like `https`.";
inline constexpr std::string_view MSG_NO_ENDPOINTS = "Updater does not have any endpoints set.";
inline constexpr std::string_view MSG_NO_RELEASE_JSON =
    "Could not fetch a valid release JSON from the remote";
// Starts in lower case and has no full stop, like the other lower-case sentences here, so it can
// follow a lead-in or a colon.
inline constexpr std::string_view MSG_REQUEST_FAILED = "the request to the update service failed";

// `detail` is appended unchanged after the colon; an empty detail leaves the sentence ending in ":
// ".
inline std::string invalid_endpoint(std::string_view detail) {
    return "invalid updater endpoint URL: " + std::string(detail);
}

// What larger_than names.
inline constexpr std::string_view SUBJECT_MANIFEST = "update manifest";
// Each SUBJECT_ value is the `what` of larger_than, which puts "the " in front of it, so the
// values carry no article.
inline constexpr std::string_view SUBJECT_ARCHIVE = "update archive";
inline constexpr std::string_view SUBJECT_SIGNATURE = "update signature";

// "the update manifest is larger than 1048576 bytes"
inline std::string larger_than(std::string_view what, std::size_t limit) {
    // The limit is written as a decimal count of bytes, not scaled to KiB or MiB: parse_manifest
    // passes 1048576.
    return "the " + std::string(what) + " is larger than " + std::to_string(limit) + " bytes";
}

inline std::string download_status(int status) {
    // The status is printed in decimal, so 404 gives "Download request failed with status: 404".
    return "Download request failed with status: " + std::to_string(status);
}

// ---- Who updates the installation ----

inline std::string unreadable_policy(std::string_view path, std::size_t limit) {
    // installed_update_management calls this with the policy path and
    // core::MAX_UPDATE_POLICY_BYTES. The path appears in backticks exactly as
    // std::filesystem::path::string() renders it.
    return "the policy file `" + std::string(path) +
           "` cannot be read (it must be a regular file of at most " + std::to_string(limit) +
           " bytes that this user may read)";
}

inline constexpr std::string_view MSG_MANAGED_INSTALLATION =
    "This installation's updates are managed by the system (its package or the administrator's "
    "policy), so the application does not install them.";

// The first line check-update prints: who installs updates, and why.
inline std::string describe_update_management(const core::UpdateManagement& management,
                                              std::string_view policy_file) {
    // Built before the switch but used only by the Policy case.
    const std::string policy = "(policy file `" + std::string(policy_file) + "`)";
    // Default breaks to the final return, so a Default reason always reads as self-installation,
    // whatever the mode. Each of the other three reasons returns from inside the switch.
    switch (management.reason) {
        case core::UpdateModeReason::Default:
            break;
        case core::UpdateModeReason::Package:
            return "updates: managed by the system's package manager (this bundle was installed "
                   "by a package)";
        // Only a policy separates Off from the other modes: Off gives "updates: off (policy file
        // `P`)", and any other mode gives the organisation sentence with the same suffix.
        case core::UpdateModeReason::Policy:
            return management.mode == core::UpdateMode::Off
                       ? "updates: off " + policy
                       : "updates: managed by the organisation " + policy;
        // policy_error is appended as it is. When it comes from installed_update_management, it is
        // the unreadable_policy sentence.
        case core::UpdateModeReason::InvalidPolicy:
            return "updates: managed, since the policy file cannot be used: " +
                   management.policy_error;
    }
    return "updates: installed by the application itself";
}

// ---- Manifest ----

inline constexpr std::string_view MSG_URL_NOT_SET =
    "the `url` field was not set on the updater response";
inline constexpr std::string_view MSG_SIGNATURE_NOT_SET =
    "the `signature` field was not set on the updater response";
// Returned when the JSON parses but its top level is not an object, for example an array or a
// number.
inline constexpr std::string_view MSG_MANIFEST_NOT_OBJECT =
    "invalid type: expected the update manifest object";
// Given when a manifest has both `version` and `name`, because either may hold the version. It
// reads like the strict reader's own duplicate-key sentence.
inline constexpr std::string_view MSG_DUPLICATE_VERSION = "duplicate field `version`";

// parse_version_member always passes "version", even when `name` was the member it could have
// used. parse_platforms passes "url" or "signature".
inline std::string missing_field(std::string_view field) {
    return "missing field `" + std::string(field) + "`";
}

// The EXPECTED_ values follow "expected " in invalid_type, so they carry their own article.
inline constexpr std::string_view EXPECTED_STRING = "a string";
inline constexpr std::string_view EXPECTED_OBJECT = "an object";

// "invalid type for `notes`: expected a string"
inline std::string invalid_type(std::string_view field, std::string_view expected) {
    // For a non-object platform entry, `field` is the platform key, giving for example "invalid
    // type for `linux-x86_64`: expected an object".
    return "invalid type for `" + std::string(field) + "`: expected " + std::string(expected);
}

// `detail` is the error string parse_rfc3339 returned, placed after the colon.
inline std::string invalid_pub_date(std::string_view detail) {
    return "invalid value for `pub_date`: " + std::string(detail);
}

inline std::string invalid_url(std::string_view detail) {
    return "invalid value for `url`: " + std::string(detail);
}

// "[\"linux-x86_64-app\", \"linux-x86_64\"]"
inline std::string fallback_platforms_missing(const std::vector<std::string>& keys) {
    // Each key is quoted, and every key after the first is preceded by ", ". An empty `keys` gives
    // "[]", so the sentence then names `[]`.
    std::string list = "[";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        list += (i == 0 ? "\"" : ", \"") + keys[i] + "\"";
    }
    list += "]";
    return "None of the fallback platforms `" + list +
           "` were found in the response `platforms` object";
}

inline std::string platform_missing(std::string_view key) {
    // Used when a target override names a platform missing from the map.
    return "the platform `" + std::string(key) +
           "` was not found in the response `platforms` object";
}

// ---- Semantic versions and dates ----

inline constexpr std::string_view MSG_SEMVER_EMPTY = "invalid semantic version: empty string";
// These are fragments with no subject and no full stop, completed by the sentence builders below.
inline constexpr std::string_view SEMVER_NOT_A_NUMBER = "is not a number";
inline constexpr std::string_view SEMVER_LEADING_ZERO = "has a leading zero";
inline constexpr std::string_view SEMVER_TOO_LARGE = "is too large";
inline constexpr std::string_view SEMVER_THREE_PARTS = "expected MAJOR.MINOR.PATCH";
inline constexpr std::string_view SEMVER_PRE_RELEASE_LEADING_ZERO =
    "numeric pre-release identifier with a leading zero";

// "invalid semantic version `1.2`: expected MAJOR.MINOR.PATCH"
inline std::string invalid_semver(std::string_view input, std::string_view reason) {
    // Puts `input` in backticks and `reason` after a colon, with no full stop at the end.
    return "invalid semantic version `" + std::string(input) + "`: " + std::string(reason);
}

// "the minor version is not a number"
inline std::string semver_part_problem(std::string_view part, std::string_view fault) {
    // `part` is a single word such as "minor", read between "the" and "version".
    return "the " + std::string(part) + " version " + std::string(fault);
}

inline constexpr std::string_view SEMVER_PRE_RELEASE = "pre-release";
inline constexpr std::string_view SEMVER_BUILD_METADATA = "build metadata";

// `kind` is SEMVER_PRE_RELEASE or SEMVER_BUILD_METADATA.
inline std::string semver_empty_identifier(std::string_view kind) {
    // For example, semver_empty_identifier(SEMVER_BUILD_METADATA) gives "empty build metadata
    // identifier".
    return "empty " + std::string(kind) + " identifier";
}

inline std::string semver_invalid_character(std::string_view kind) {
    // Takes the same two kinds: SEMVER_PRE_RELEASE gives "invalid character in pre-release".
    return "invalid character in " + std::string(kind);
}

// Date reasons, in lower case with no full stop, so they fit after a colon.
inline constexpr std::string_view DATE_PREMATURE_END = "premature end of input";
inline constexpr std::string_view DATE_INVALID_CHARACTERS = "input contains invalid characters";
inline constexpr std::string_view DATE_OUT_OF_RANGE = "input is out of range";
inline constexpr std::string_view DATE_TRAILING_INPUT = "trailing input";

// ---- Base64 and minisign ----

inline constexpr std::string_view MSG_INVALID_PADDING = "Invalid padding";

// "Invalid symbol 33, offset 0." or "Invalid last symbol 66, offset 3."
inline std::string invalid_base64_symbol(unsigned char byte, std::size_t offset, bool last) {
    // `byte` is printed as its decimal value rather than as a character, so an unprintable byte
    // still shows. `last` only changes the wording.
    return std::string(last ? "Invalid last symbol " : "Invalid symbol ") + std::to_string(byte) +
           ", offset " + std::to_string(offset) + ".";
}

inline std::string invalid_base64_length(std::size_t symbols) {
    // `symbols` is printed in decimal.
    return "Invalid input length: " + std::to_string(symbols);
}

// minisign.cpp returns this when a line is missing, when a line is not Base64 or decodes to the
// wrong size, and when the trusted-comment line is missing or lacks its prefix.
inline constexpr std::string_view MSG_INVALID_ENCODING = "Invalid encoding in minisign data";
// Returned when the two algorithm bytes of a key or signature are neither "Ed" nor "ED".
inline constexpr std::string_view MSG_UNSUPPORTED_ALGORITHM =
    "This signature algorithm is not supported by this implementation";
// verify_signature checks the key ids before doing any cryptography, so this sentence comes
// without any cryptographic work.
inline constexpr std::string_view MSG_DIFFERENT_KEY =
    "The signature was created with a different key than the one provided";
// verify_signature returns this for three failures: library start-up, the signature over the data,
// and the global signature over the signature and its trusted comment.
inline constexpr std::string_view MSG_VERIFICATION_FAILED = "The signature verification failed";
// decode_text returns this when Base64 decoding succeeds but the bytes are not valid UTF-8. Both
// the key text and the signature text can hit this case.
inline constexpr std::string_view MSG_SIGNATURE_NOT_TEXT =
    "The signature could not be decoded as a Base64 string: it must be the contents of the "
    "`.sig` file generated when the release was signed, given as a string.";
// check_signed_version returns this only when require_signed_version is set and the trusted
// comment has no version field.
inline constexpr std::string_view MSG_SIGNED_VERSION_REQUIRED =
    "The update signature does not specify the version it was signed for, which "
    "`requireSignedVersion` requires. Re-sign and re-publish this release, or disable "
    "`requireSignedVersion`.";

inline std::string signed_version_mismatch(std::string_view signed_version,
                                           std::string_view announced) {
    // Both versions are printed as received. A signed "v1.2.0" keeps its leading v here, even
    // though the comparison ignores it.
    return "The update was signed for version " + std::string(signed_version) +
           " but the update endpoint announced version " + std::string(announced) +
           ". The endpoint response may have been tampered with to force installing a different "
           "release.";
}

// "linux-aarch64"
inline std::string platform_name(std::string_view os, std::string_view arch) {
    // Writes the os, a hyphen, then the arch.
    return std::string(os) + "-" + std::string(arch);
}

// Returned when the platform field or the arch field is absent and signed platforms are required.
inline constexpr std::string_view MSG_SIGNED_PLATFORM_REQUIRED =
    "la signature de cette mise à jour ne dit pas pour quel système et quel processeur elle a "
    "été faite.";

// "cette mise à jour est faite pour linux-aarch64, pas pour cet ordinateur (linux-x86_64)."
inline std::string signed_for_other_platform(std::string_view signed_os,
                                             std::string_view signed_arch, std::string_view os,
                                             std::string_view arch) {
    // When only one field was signed, check_signed_platform passes this machine's value for the
    // other. On linux-x86_64, a signed arch of aarch64 alone therefore reads "faite pour
    // linux-aarch64".
    return "cette mise à jour est faite pour " + platform_name(signed_os, signed_arch) +
           ", pas pour cet ordinateur (" + platform_name(os, arch) + ").";
}

// ---- Unpacking ----

inline constexpr std::string_view UNPACK_NO_NAME = "the entry has no name";
// The UNPACK_ texts are the `detail` of unpack_failed, each naming why one archive entry was
// refused.
inline constexpr std::string_view UNPACK_ABSOLUTE = "absolute paths are not allowed";
inline constexpr std::string_view UNPACK_DOTDOT = "\"..\" components are not allowed";
inline constexpr std::string_view UNPACK_LINK_EMPTY = "the symbolic link has an empty target";
inline constexpr std::string_view UNPACK_LINK_OUTSIDE =
    "the symbolic link points outside the bundle";
inline constexpr std::string_view UNPACK_LINK_DOTDOT_AFTER_NAME =
    "the symbolic link target has \"..\" after a name";
inline constexpr std::string_view UNPACK_BELOW_LINK = "the entry lies below a symbolic link";
inline constexpr std::string_view UNPACK_BELOW_FILE = "the entry lies below a file";
inline constexpr std::string_view UNPACK_HARD_LINK =
    "the hard link does not point to an earlier regular file";
// Ends in a space because the target name is appended directly after it.
inline constexpr std::string_view UNPACK_HARD_LINK_TARGET = "hard link target: ";
inline constexpr std::string_view UNPACK_TYPE =
    "only files, directories, symbolic links and hard links are allowed";
inline constexpr std::string_view UNPACK_REPLACES =
    "the entry replaces an earlier entry of another kind";
inline constexpr std::string_view MSG_ARCHIVE_READER = "failed to set up the archive reader";
inline constexpr std::string_view MSG_NO_EXECUTABLE =
    "The update archive holds no executable `bin/orva-agenda` in its top-level directory, so it "
    "is not an ORVA Agenda bundle.";

// For example, unpack_failed("a/../b", "/tmp/x", UNPACK_DOTDOT) gives "failed to unpack `a/../b`
// into `/tmp/x`: \"..\" components are not allowed".
inline std::string unpack_failed(std::string_view entry, std::string_view directory,
                                 std::string_view detail) {
    return "failed to unpack `" + std::string(entry) + "` into `" + std::string(directory) +
           "`: " + std::string(detail);
}

inline constexpr std::string_view UNKNOWN_ERROR = "unknown error";

inline std::string archive_unreadable(std::string_view detail) {
    return "failed to read the update archive: " + std::string(detail);
}

inline std::string too_many_entries(std::size_t limit) {
    // The entry limit is size_t and the byte limit below is uint64_t; both print in decimal with
    // no unit scaling.
    return "the update archive has more than " + std::to_string(limit) + " entries";
}

inline std::string unpacks_too_large(uint64_t limit) {
    return "the update archive unpacks to more than " + std::to_string(limit) + " bytes";
}

// ---- The staged program, run before the swap ----

inline constexpr std::string_view MSG_PROGRAM_NOT_ELF =
    "le programme de cette mise à jour n'est pas un programme Linux.";

// "le programme de cette mise à jour est fait pour un processeur aarch64, pas pour celui de cet
// ordinateur (x86_64)."
inline std::string program_for_other_machine(std::string_view program_machine,
                                             std::string_view this_machine) {
    // Takes processor names only, unlike signed_for_other_platform, which prints os-arch pairs.
    return "le programme de cette mise à jour est fait pour un processeur " +
           std::string(program_machine) + ", pas pour celui de cet ordinateur (" +
           std::string(this_machine) + ").";
}

inline std::string program_does_not_run(std::string_view detail) {
    // For example, program_does_not_run(exit_status(1)) gives "... ne fonctionne pas sur cet
    // ordinateur (code de sortie 1).".
    return "le programme de cette mise à jour ne fonctionne pas sur cet ordinateur (" +
           std::string(detail) + ").";
}

inline std::string program_no_answer(long seconds) {
    // `seconds` is the wait limit, printed in decimal.
    return "le programme de cette mise à jour n'a pas donné sa version en " +
           std::to_string(seconds) + " secondes.";
}

inline std::string program_other_version(std::string_view said, std::string_view offered) {
    // The version the program printed sits inside French quotation marks, so an empty or odd
    // answer stays visible.
    return "le programme de cette mise à jour dit être la version « " + std::string(said) +
           " » au lieu de la " + std::string(offered) + ".";
}

// What program_does_not_run says of a program ended by a signal or with a failure status.
inline std::string ended_by_signal(int signal) {
    // Prints the signal number, not its name.
    return "arrêté par le signal " + std::to_string(signal);
}
inline std::string exit_status(int status) {
    return "code de sortie " + std::to_string(status);
}

// ---- Replacement and restart ----

inline constexpr std::string_view MSG_NOT_SAME_MOUNT =
    "temp directory is not on the same mount point as the app";
// Also the start of move_failed_because, so the plain sentence and the detailed one begin alike.
inline constexpr std::string_view MSG_MOVE_FAILED = "Failed to move the new app into place";

// What a failed file-system step was doing, completed by system_failure below.
inline constexpr std::string_view STEP_CREATE_TEMP = "create the temporary directory";
// Each STEP_ value is a verb phrase read after "failed to ". Those ending in "of", "to" or "at"
// expect the path that system_failure adds next.
inline constexpr std::string_view STEP_READ_METADATA = "read the metadata of";
inline constexpr std::string_view STEP_RESOLVE = "resolve";
inline constexpr std::string_view STEP_SET_PERMISSIONS = "set the permissions of";
inline constexpr std::string_view STEP_MOVE_INSTALLED = "move the installed app to";
inline constexpr std::string_view STEP_MOVE_NEW = "move the new app to";
inline constexpr std::string_view STEP_SWAP = "swap in the new app at";
inline constexpr std::string_view STEP_WRITE = "write";
inline constexpr std::string_view STEP_READ = "read";
inline constexpr std::string_view STEP_OPEN = "open";

// "failed to move the new app to `/opt/orva-agenda`: Permission denied"
inline std::string system_failure(std::string_view step, std::string_view path,
                                  std::string_view detail) {
    // `step` must read after "failed to "; the path is wrapped in backticks and `detail` follows
    // the colon.
    return "failed to " + std::string(step) + " `" + std::string(path) +
           "`: " + std::string(detail);
}

inline std::string restore_failed(std::string_view location) {
    // `location` is printed bare, naming where the previous app now lies.
    return "failed to install the update and to restore the previous app, which was left at " +
           std::string(location);
}

// The privileged helper's reason, after the sentence every failed privileged replacement gives.
inline std::string move_failed_because(std::string_view reason) {
    // A reason of "no space" gives "Failed to move the new app into place: no space".
    return std::string(MSG_MOVE_FAILED) + ": " + std::string(reason);
}

inline std::string not_a_regular_file(std::string_view path) {
    // Appended rather than added: g++ 12 at -O3 warns wrongly about "`" + std::string(...).
    return std::string("`").append(path).append("` is not a regular file");
}

inline std::string not_newer(std::string_view offered, std::string_view installed) {
    // Both versions are printed exactly as the caller passes them.
    return "The update to version " + std::string(offered) +
           " is not newer than the installed version " + std::string(installed) +
           ", so it is not installed.";
}

inline std::string unsafe_folder(std::string_view folder) {
    return "The folder `" + std::string(folder) +
           "` may be changed by other users, so the update cannot be installed there safely.";
}

inline std::string restart_failed(std::string_view executable, std::string_view detail) {
    return "failed to restart `" + std::string(executable) + "`: " + std::string(detail);
}

}  // namespace orva::update
