// Who updates this installation: the application itself, the system's package manager, or an
// administrator's policy that lets updates be announced only, or not looked for at all.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orva::core {

// The system-wide policy file an administrator writes, e.g. {"updates": "managed"}.
inline constexpr std::string_view UPDATE_POLICY_FILE = "/etc/orva-agenda/policy.json";
// The largest policy file read; a longer one counts as invalid.
inline constexpr std::size_t MAX_UPDATE_POLICY_BYTES = std::size_t{64} * 1024;
// The file, relative to the bundle, that the Debian package installs and a tarball never holds.
inline constexpr std::string_view PACKAGE_MARK = "share/orva-agenda/installed-by-package";

// The policy's `updates` member and its values.
inline constexpr std::string_view POLICY_UPDATES_KEY = "updates";
inline constexpr std::string_view POLICY_MANAGED = "managed";
inline constexpr std::string_view POLICY_OFF = "off";

enum class UpdateMode {
    SelfUpdate,  // the application checks, offers and installs updates
    Managed,     // it checks and announces them; someone else installs them
    Off,         // it does not look for updates
};

// Why the mode applies.
enum class UpdateModeReason {
    Default,        // no mark, no policy (or a policy without `updates`)
    Package,        // the bundle carries the package's mark
    Policy,         // the policy file says so
    InvalidPolicy,  // the policy file exists but cannot be read as a policy
};

struct UpdateManagement {
    UpdateMode mode = UpdateMode::SelfUpdate;
    UpdateModeReason reason = UpdateModeReason::Default;
    std::string policy_error;  // for InvalidPolicy: why, in English
    bool operator==(const UpdateManagement&) const = default;
};

// Reads a policy document strictly: one JSON object (no duplicate key, nothing after it) whose
// only member may be "updates", either "managed" or "off". Returns the mode it asks for, nothing
// when it has no "updates" member. Errors (English): the JSON reader's, "the policy is not a JSON
// object", "unknown policy field `NAME`", "`updates` must be \"managed\" or \"off\"".
[[nodiscard]] base::Result<std::optional<UpdateMode>, std::string> parse_update_policy(
    std::string_view text);

// The mode of an installation: `package_mark` when the bundle holds PACKAGE_MARK, `policy_text`
// the policy file's content (nothing when there is no such file; an unreadable or oversized file
// is given as invalid text). A policy saying "off" wins; otherwise a package or a policy saying
// "managed" makes it Managed; a policy that cannot be read makes it Managed too, since its author
// meant to restrict something. Pure.
UpdateManagement decide_update_management(bool package_mark,
                                          std::optional<std::string_view> policy_text);

}  // namespace orva::core
