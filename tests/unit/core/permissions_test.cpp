/*
 * Tests the permission rules. decide_permission returns Ask, Allow or Refuse for a document's
 * request, given the platform origin and a PermissionMemory of earlier answers.
 * record_permission_answer stores the user's answer and reports whether the request is granted,
 * and permission_question builds the text put to the user. Memory is keyed by origin and device,
 * so a combined microphone-and-camera request is decided from both entries and recorded into both.
 * In these rows, only microphone and camera requests from the platform's own origin reach the
 * question or the memory; other origins, the launcher's opaque origin and the other kinds are
 * refused.
 */
#include "core/permissions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orva::core {
namespace {

url::Origin origin_of(std::string_view url) {
    // Dereferences parse_url's result without a check, so only URLs that parse may be passed.
    return url::parse_url(url)->origin();
}

constexpr auto MIC = PermissionKind::Microphone;
constexpr auto CAMERA = PermissionKind::Camera;
constexpr auto BOTH = PermissionKind::MicrophoneAndCamera;
constexpr auto ASK = PermissionDecision::Ask;
constexpr auto ALLOW = PermissionDecision::Allow;
constexpr auto REFUSE = PermissionDecision::Refuse;

// One remembered answer for a device, written into memory before the decision is taken.
struct Kept {
    PermissionKind device;
    bool allowed;
};

struct PermissionCase {
    std::string name;
    PermissionKind kind;
    std::string requester;  // URL of the asking document; "" for an unreadable one
    std::string platform;   // "" for the launcher's opaque origin
    // A row that omits these starts with empty memory and expects the question to be asked.
    std::vector<Kept> kept = {};
    PermissionDecision expected = ASK;
};

class DecidePermissionTest : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(DecidePermissionTest, FollowsOriginKindAndMemory) {
    const auto& param = GetParam();
    const auto platform_origin = param.platform.empty() ? url::Origin{} : origin_of(param.platform);
    PermissionMemory memory;
    for (const auto& kept : param.kept) {
        // Answers are stored under the platform origin, not the requester. The OtherHost row keeps
        // an allowed microphone there and still expects a refusal, because the requester is not
        // the platform.
        memory.remember(platform_origin, kept.device, kept.allowed);
    }
    const PermissionRequest request{
        .kind = param.kind,
        .requester = param.requester.empty() ? url::Origin{} : origin_of(param.requester),
        .platform = platform_origin,
    };
    EXPECT_EQ(decide_permission(request, memory), param.expected);
}

// A loopback address with a non-default port, so the port takes part in every origin comparison
// below.
constexpr const char* PLATFORM = "https://127.0.0.1:8443/agenda/";

// For combined requests, an allowed microphone alone still leads to a question, and both devices
// allowed gives Allow. A refused camera alone refuses the pair without asking about the
// microphone. Either refusal decides the pair, while Allow needs both answers kept.
INSTANTIATE_TEST_SUITE_P(
    Requests, DecidePermissionTest,
    ::testing::Values(PermissionCase{.name = "MicrophoneFromPlatformIsAsked",
                                     .kind = MIC,
                                     .requester = "https://127.0.0.1:8443/notes/",
                                     .platform = PLATFORM},
                      PermissionCase{.name = "CameraFromPlatformIsAsked",
                                     .kind = CAMERA,
                                     .requester = PLATFORM,
                                     .platform = PLATFORM},
                      PermissionCase{.name = "BothFromPlatformIsAsked",
                                     .kind = BOTH,
                                     .requester = PLATFORM,
                                     .platform = PLATFORM},
                      PermissionCase{.name = "AllowedMicrophoneIsNotAskedAgain",
                                     .kind = MIC,
                                     .requester = PLATFORM,
                                     .platform = PLATFORM,
                                     .kept = {{MIC, true}},
                                     .expected = ALLOW},
                      PermissionCase{.name = "RefusedMicrophoneIsNotAskedAgain",
                                     .kind = MIC,
                                     .requester = PLATFORM,
                                     .platform = PLATFORM,
                                     .kept = {{MIC, false}},
                                     .expected = REFUSE},
                      PermissionCase{.name = "MicrophoneAnswerSaysNothingOfCamera",
                                     .kind = CAMERA,
                                     .requester = PLATFORM,
                                     .platform = PLATFORM,
                                     .kept = {{MIC, true}}},
                      PermissionCase{.name = "BothNeedsBothAllowed",
                                     .kind = BOTH,
                                     .requester = PLATFORM,
                                     .platform = PLATFORM,
                                     .kept = {{MIC, true}}},
                      PermissionCase{.name = "BothAllowedFromMemory",
                                     .kind = BOTH,
                                     .requester = PLATFORM,
                                     .platform = PLATFORM,
                                     .kept = {{MIC, true}, {CAMERA, true}},
                                     .expected = ALLOW},
                      PermissionCase{.name = "BothRefusedWhenCameraWas",
                                     .kind = BOTH,
                                     .requester = PLATFORM,
                                     .platform = PLATFORM,
                                     .kept = {{CAMERA, false}},
                                     .expected = REFUSE},
                      PermissionCase{.name = "OtherPortIsAnotherOrigin",
                                     .kind = MIC,
                                     .requester = "https://127.0.0.1:9443/",
                                     .platform = PLATFORM,
                                     .expected = REFUSE},
                      PermissionCase{.name = "OtherHostRefusedEvenWhenPlatformAllowed",
                                     .kind = MIC,
                                     .requester = "https://other.example/",
                                     .platform = PLATFORM,
                                     .kept = {{MIC, true}},
                                     .expected = REFUSE},
                      PermissionCase{.name = "PlainHttpOfSameHostRefused",
                                     .kind = MIC,
                                     .requester = "http://127.0.0.1:8443/",
                                     .platform = PLATFORM,
                                     .expected = REFUSE},
                      PermissionCase{.name = "UnreadableRequesterRefused",
                                     .kind = MIC,
                                     .requester = "",
                                     .platform = PLATFORM,
                                     .expected = REFUSE},
                      PermissionCase{.name = "LauncherRefused",
                                     .kind = MIC,
                                     .requester = "orva://app/",
                                     .platform = "",
                                     .expected = REFUSE},
                      PermissionCase{.name = "ScreenCaptureRefused",
                                     .kind = PermissionKind::ScreenCapture,
                                     .requester = PLATFORM,
                                     .platform = PLATFORM,
                                     .expected = REFUSE},
                      PermissionCase{.name = "NotificationsRefused",
                                     .kind = PermissionKind::Notifications,
                                     .requester = PLATFORM,
                                     .platform = PLATFORM,
                                     .expected = REFUSE},
                      PermissionCase{.name = "GeolocationRefused",
                                     .kind = PermissionKind::Geolocation,
                                     .requester = PLATFORM,
                                     .platform = PLATFORM,
                                     .expected = REFUSE},
                      PermissionCase{.name = "OtherKindsRefused",
                                     .kind = PermissionKind::Other,
                                     .requester = PLATFORM,
                                     .platform = PLATFORM,
                                     .expected = REFUSE}),
    [](const auto& row) { return row.param.name; });

struct AnswerCase {
    std::string name;
    PermissionKind kind;
    PermissionAnswer answer;
    bool granted;
    std::optional<bool> microphone_kept;
    std::optional<bool> camera_kept;
};

class RecordAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(RecordAnswerTest, KeepsOnlyTheUsersChoice) {
    const auto& param = GetParam();
    const auto origin = origin_of(PLATFORM);
    PermissionMemory memory;
    // Requester and platform are the same origin here, so each answer can reach the memory.
    const PermissionRequest request{.kind = param.kind, .requester = origin, .platform = origin};
    // The result says whether the page gets the device now, which is separate from what is kept:
    // for Notifications an Allowed answer grants nothing and keeps nothing.
    EXPECT_EQ(record_permission_answer(memory, request, param.answer), param.granted);
    // recall gives nullopt when nothing is kept for that device, otherwise the kept true or false.
    EXPECT_EQ(memory.recall(origin, MIC), param.microphone_kept);
    EXPECT_EQ(memory.recall(origin, CAMERA), param.camera_kept);
    // Nothing is kept for another origin.
    EXPECT_EQ(memory.recall(origin_of("https://127.0.0.1:9443/"), MIC), std::nullopt);
}

// Only Allowed and Refused answers are kept, and a combined answer is kept for both devices.
// Dismissed and PageGone keep nothing, so the next request is asked again.
INSTANTIATE_TEST_SUITE_P(Answers, RecordAnswerTest,
                         ::testing::Values(AnswerCase{.name = "AllowedMicrophone",
                                                      .kind = MIC,
                                                      .answer = PermissionAnswer::Allowed,
                                                      .granted = true,
                                                      .microphone_kept = true,
                                                      .camera_kept = std::nullopt},
                                           AnswerCase{.name = "RefusedCamera",
                                                      .kind = CAMERA,
                                                      .answer = PermissionAnswer::Refused,
                                                      .granted = false,
                                                      .microphone_kept = std::nullopt,
                                                      .camera_kept = false},
                                           AnswerCase{.name = "AllowedBoth",
                                                      .kind = BOTH,
                                                      .answer = PermissionAnswer::Allowed,
                                                      .granted = true,
                                                      .microphone_kept = true,
                                                      .camera_kept = true},
                                           AnswerCase{.name = "DismissedKeepsNothing",
                                                      .kind = MIC,
                                                      .answer = PermissionAnswer::Dismissed,
                                                      .granted = false,
                                                      .microphone_kept = std::nullopt,
                                                      .camera_kept = std::nullopt},
                                           AnswerCase{.name = "PageGoneKeepsNothing",
                                                      .kind = BOTH,
                                                      .answer = PermissionAnswer::PageGone,
                                                      .granted = false,
                                                      .microphone_kept = std::nullopt,
                                                      .camera_kept = std::nullopt},
                                           AnswerCase{.name = "NotificationsNeverGranted",
                                                      .kind = PermissionKind::Notifications,
                                                      .answer = PermissionAnswer::Allowed,
                                                      .granted = false,
                                                      .microphone_kept = std::nullopt,
                                                      .camera_kept = std::nullopt}),
                         [](const auto& row) { return row.param.name; });

TEST(PermissionMemory, AnAnswerCanChangeAndOpaqueOriginsKeepNothing) {
    const auto origin = origin_of(PLATFORM);
    PermissionMemory memory;
    memory.remember(origin, MIC, true);
    // A later answer replaces the earlier one for the same origin and device.
    memory.remember(origin, MIC, false);
    EXPECT_EQ(memory.recall(origin, MIC), false);
    // An opaque origin keeps nothing, so the launcher never gets a remembered answer.
    memory.remember(url::Origin{}, MIC, true);
    EXPECT_EQ(memory.recall(url::Origin{}, MIC), std::nullopt);
}

TEST(PermissionQuestion, NamesHostAndDevices) {
    // The host is inserted as given, IPv6 brackets included; the device words follow the kind, and
    // the combined kind names both devices.
    EXPECT_EQ(permission_question(MIC, "127.0.0.1"), "127.0.0.1 veut utiliser votre micro.");
    EXPECT_EQ(permission_question(CAMERA, "agenda.example.org"),
              "agenda.example.org veut utiliser votre caméra.");
    EXPECT_EQ(permission_question(BOTH, "[::1]"),
              "[::1] veut utiliser votre micro et votre caméra.");
}

}  // namespace
}  // namespace orva::core
