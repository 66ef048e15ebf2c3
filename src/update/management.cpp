/*
 * Decides who updates this installation from two disk checks: whether the package mark exists in
 * the bundle above the executable, and whether a policy file is present and readable. Both results
 * go to core::decide_update_management. When a present policy cannot be read, the result is never
 * SelfUpdate.
 */
#include "update/management.h"

#include <optional>
#include <string>
#include <system_error>

#include "base/file_read.h"
#include "update/messages.h"

namespace orva::update {

core::UpdateManagement installed_update_management(const std::filesystem::path& executable,
                                                   const std::filesystem::path& policy_file) {
    std::error_code error;
    // For /opt/x/bin/prog the bundle is /opt/x: the first parent_path drops the file name and the
    // second drops bin.
    const std::filesystem::path bundle = executable.parent_path().parent_path();
    const bool mark =
        std::filesystem::exists(bundle / std::filesystem::path(core::PACKAGE_MARK), error);
    // The error_code overload does not throw, so a failed check on the mark counts as no mark; the
    // code is cleared before it is reused.
    error.clear();
    // symlink_status does not follow a link, so a link at the policy path counts as present even
    // when its target is missing, and it then goes through the read below.
    const bool has_policy =
        std::filesystem::exists(std::filesystem::symlink_status(policy_file, error));
    if (!has_policy) {
        return core::decide_update_management(mark, std::nullopt);
    }
    const std::optional<std::string> text =
        base::read_regular_file(policy_file, core::MAX_UPDATE_POLICY_BYTES);
    if (text) {
        return core::decide_update_management(mark, *text);
    }
    // When the read fails, the decision is first made as if there were no policy. Only a
    // SelfUpdate result is then replaced by Managed with InvalidPolicy and a message naming the
    // path and the byte limit; any other decision stands.
    core::UpdateManagement decided = core::decide_update_management(mark, std::nullopt);
    if (decided.mode == core::UpdateMode::SelfUpdate) {
        decided = {core::UpdateMode::Managed, core::UpdateModeReason::InvalidPolicy,
                   unreadable_policy(policy_file.string(), core::MAX_UPDATE_POLICY_BYTES)};
    }
    return decided;
}

}  // namespace orva::update
