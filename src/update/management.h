// Who updates the running installation, read from the disk: the package's mark in the bundle and
// the administrator's policy file (core::decide_update_management decides from them).
#pragma once

#include <filesystem>

#include "core/update_policy.h"

namespace orva::update {

// The update management of the bundle holding `executable` (BUNDLE/bin/PROGRAM): whether
// BUNDLE/core::PACKAGE_MARK exists, and the policy file at `policy_file` when there is one. A
// policy file that exists but cannot be read (not a regular file, no permission, larger than
// core::MAX_UPDATE_POLICY_BYTES) counts as an invalid policy. Never fails.
core::UpdateManagement installed_update_management(
    const std::filesystem::path& executable,
    const std::filesystem::path& policy_file = core::UPDATE_POLICY_FILE);

}  // namespace orva::update
