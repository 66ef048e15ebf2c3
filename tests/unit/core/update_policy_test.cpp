/*
 * Tests decide_update_management, which combines whether the installation carries a package mark
 * with the optional text of a policy file. It returns a mode, the reason for that mode and any
 * policy error. A policy of "off" wins even over the package mark. With the mark present, a
 * "managed" policy or a broken one leaves the reason as Package. Without the mark, a policy that
 * fails strict reading gives Managed with InvalidPolicy and an error text.
 */
#include "core/update_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orva::core {
namespace {

struct ManagementCase {
    std::string name;
    bool package_mark;
    std::optional<std::string> policy;  // the policy file's text; nothing: no file
    UpdateManagement expected;
};

class UpdateManagementTest : public ::testing::TestWithParam<ManagementCase> {};

TEST_P(UpdateManagementTest, MarkAndPolicyDecideWhoUpdates) {
    const ManagementCase& row = GetParam();
    // Turns the row's owned string into a view of it, which stays valid for the call because
    // GetParam returns a reference to the stored parameter. nullopt means there is no policy file,
    // which differs from an empty file.
    const std::optional<std::string_view> policy =
        row.policy ? std::optional<std::string_view>(*row.policy) : std::nullopt;
    const UpdateManagement got = decide_update_management(row.package_mark, policy);
    EXPECT_EQ(got.mode, row.expected.mode);
    EXPECT_EQ(got.reason, row.expected.reason);
    // An empty expected reason stands for the JSON reader's own text, which must say something.
    if (row.expected.reason == UpdateModeReason::InvalidPolicy &&
        row.expected.policy_error.empty()) {
        EXPECT_FALSE(got.policy_error.empty());
    } else {
        EXPECT_EQ(got.policy_error, row.expected.policy_error);
    }
}

// The expected results for a valid reading, each with an empty policy_error. OFF keeps Policy as
// its reason, because only a policy can switch updates off.
const UpdateManagement SELF{UpdateMode::SelfUpdate, UpdateModeReason::Default, ""};
const UpdateManagement BY_PACKAGE{UpdateMode::Managed, UpdateModeReason::Package, ""};
const UpdateManagement BY_POLICY{UpdateMode::Managed, UpdateModeReason::Policy, ""};
const UpdateManagement OFF{UpdateMode::Off, UpdateModeReason::Policy, ""};

// An invalid policy leaves the application managed rather than self-updating. An empty why accepts
// any non-empty message from the JSON reader.
UpdateManagement invalid(std::string why) {
    return {UpdateMode::Managed, UpdateModeReason::InvalidPolicy, std::move(why)};
}

// Reading is strict. White space around the JSON is accepted, as in " {} " or a trailing "\n", and
// an empty object changes nothing. An empty file or text after the object is invalid. The value
// must be exactly the string "managed" or "off", so "OFF", false and "self" are rejected. Unknown
// fields and repeated keys are errors.
INSTANTIATE_TEST_SUITE_P(
    Installations, UpdateManagementTest,
    ::testing::Values(
        ManagementCase{"TarballWithoutPolicyUpdatesItself", false, std::nullopt, SELF},
        ManagementCase{"PackageIsManaged", true, std::nullopt, BY_PACKAGE},
        ManagementCase{"PolicyManaged", false, R"({"updates": "managed"})", BY_POLICY},
        ManagementCase{"PolicyOff", false, "{\"updates\":\"off\"}\n", OFF},
        ManagementCase{"PolicyOffWinsOverThePackage", true, R"({"updates":"off"})", OFF},
        ManagementCase{"PackageWithManagedPolicy", true, R"({"updates":"managed"})", BY_PACKAGE},
        ManagementCase{"PackageWithBrokenPolicyStaysManaged", true, "{", BY_PACKAGE},
        ManagementCase{"EmptyPolicyObjectChangesNothing", false, " {} ", SELF},
        ManagementCase{"EmptyFileIsInvalid", false, "", invalid("")},
        ManagementCase{"UnknownValue", false, R"({"updates":"self"})",
                       invalid(R"(`updates` must be "managed" or "off")")},
        ManagementCase{"ValueOfAnotherType", false, R"({"updates":false})",
                       invalid(R"(`updates` must be "managed" or "off")")},
        ManagementCase{"ValueInAnotherCase", false, R"({"updates":"OFF"})",
                       invalid(R"(`updates` must be "managed" or "off")")},
        ManagementCase{"UnknownField", false, R"({"updates":"off","channel":"beta"})",
                       invalid("unknown policy field `channel`")},
        ManagementCase{"NotAnObject", false, R"(["off"])",
                       invalid("the policy is not a JSON object")},
        // Read strictly: which of two values was meant is not guessed.
        ManagementCase{"DuplicateKey", false, R"({"updates":"off","updates":"managed"})",
                       invalid("duplicate field `updates`")},
        ManagementCase{"TrailingText", false, R"({"updates":"off"} x)", invalid("")}),
    [](const ::testing::TestParamInfo<ManagementCase>& row) { return row.param.name; });

}  // namespace
}  // namespace orva::core
