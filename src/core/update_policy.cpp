/*
 * Reads the administrator's policy document and combines it with the package mark into the
 * installation's update mode. parse_update_policy accepts only an object whose members are all
 * `updates` with one of two string values. decide_update_management parses the text itself, then
 * applies a fixed precedence: a policy of off beats the package mark, the mark beats a policy of
 * managed, and an unreadable policy falls back to Managed, carrying its error.
 */
#include "core/update_policy.h"

#include "base/json_strict.h"

namespace orva::core {

base::Result<std::optional<UpdateMode>, std::string> parse_update_policy(std::string_view text) {
    auto document = base::read_json_strict(text);
    if (!document) {
        return base::unexpected(document.error());
    }
    if (!document->is_object()) {
        return base::unexpected(std::string("the policy is not a JSON object"));
    }
    std::optional<UpdateMode> mode;
    // Any other key fails at once, even after a valid `updates`; an empty object yields no mode.
    for (const auto& [key, value] : document->items()) {
        if (key != POLICY_UPDATES_KEY) {
            return base::unexpected("unknown policy field `" + key + "`");
        }
        // A non-string value such as true matches neither string and is rejected.
        if (value == POLICY_MANAGED) {
            mode = UpdateMode::Managed;
        } else if (value == POLICY_OFF) {
            mode = UpdateMode::Off;
        } else {
            return base::unexpected(std::string(R"(`updates` must be "managed" or "off")"));
        }
    }
    return mode;
}

UpdateManagement decide_update_management(bool package_mark,
                                          std::optional<std::string_view> policy_text) {
    std::optional<UpdateMode> policy;
    std::string policy_error;
    if (policy_text) {
        auto parsed = parse_update_policy(*policy_text);
        if (parsed) {
            policy = *parsed;
        } else {
            policy_error = parsed.error();
        }
    }
    // An empty optional never equals a mode, so a missing or invalid policy falls through to the
    // package mark.
    if (policy == UpdateMode::Off) {
        return {UpdateMode::Off, UpdateModeReason::Policy, {}};
    }
    if (package_mark) {
        return {UpdateMode::Managed, UpdateModeReason::Package, {}};
    }
    if (policy == UpdateMode::Managed) {
        return {UpdateMode::Managed, UpdateModeReason::Policy, {}};
    }
    if (!policy_error.empty()) {
        return {UpdateMode::Managed, UpdateModeReason::InvalidPolicy, std::move(policy_error)};
    }
    return {};
}

}  // namespace orva::core
