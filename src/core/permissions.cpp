/*
 * Decides microphone and camera requests from the request's two origins and the answers kept in
 * PermissionMemory, and records the user's answers there. devices_of splits a kind into at most
 * two devices, and the other functions work on each device of that list, so a combined request is
 * decided and stored as a microphone answer plus a camera answer.
 */
#include "core/permissions.h"

#include <array>

namespace orva::core {

namespace {

// The devices a capture request names; empty for every other kind.
std::array<std::optional<PermissionKind>, 2> devices_of(PermissionKind kind) {
    // A kind with no device leaves the first slot empty, which the callers read as never
    // grantable.
    switch (kind) {
        case PermissionKind::Microphone:
            return {PermissionKind::Microphone, std::nullopt};
        case PermissionKind::Camera:
            return {PermissionKind::Camera, std::nullopt};
        case PermissionKind::MicrophoneAndCamera:
            return {PermissionKind::Microphone, PermissionKind::Camera};
        default:
            return {std::nullopt, std::nullopt};
    }
}

}  // namespace

std::optional<bool> PermissionMemory::recall(const url::Origin& origin,
                                             PermissionKind device) const {
    // Opaque origins are skipped here and in remember, so nothing is recalled or kept for them.
    if (origin.opaque)
        return std::nullopt;
    const auto found = answers_.find({origin.serialize(), device});
    if (found == answers_.end())
        return std::nullopt;
    return found->second;
}

void PermissionMemory::remember(const url::Origin& origin, PermissionKind device, bool allowed) {
    if (!origin.opaque)
        answers_[{origin.serialize(), device}] = allowed;
}

PermissionDecision decide_permission(const PermissionRequest& request,
                                     const PermissionMemory& memory) {
    const auto devices = devices_of(request.kind);
    // Both origins must be tuple origins and equal, so a window with an opaque platform origin
    // refuses every request.
    if (!devices[0] || request.platform.opaque || request.requester.opaque ||
        !(request.requester == request.platform)) {
        return PermissionDecision::Refuse;
    }
    bool all_allowed = true;
    for (const auto& device : devices) {
        if (!device)
            continue;
        const auto kept = memory.recall(request.requester, *device);
        // One refused device refuses the whole request, even when the other one was allowed.
        if (kept && !*kept)
            return PermissionDecision::Refuse;
        all_allowed = all_allowed && kept.has_value();
    }
    // For a combined request with only the microphone allowed, the camera has no answer yet, so
    // the result is Ask.
    return all_allowed ? PermissionDecision::Allow : PermissionDecision::Ask;
}

bool record_permission_answer(PermissionMemory& memory, const PermissionRequest& request,
                              PermissionAnswer answer) {
    if ((answer != PermissionAnswer::Allowed && answer != PermissionAnswer::Refused) ||
        !devices_of(request.kind)[0]) {
        return false;
    }
    const bool allowed = answer == PermissionAnswer::Allowed;
    // Dismissed and PageGone returned false above, so only a real answer is written, and it is
    // written for each device.
    for (const auto& device : devices_of(request.kind)) {
        if (device)
            memory.remember(request.requester, *device, allowed);
    }
    return allowed;
}

std::string permission_question(PermissionKind kind, std::string_view host) {
    std::string_view what = "votre micro";
    if (kind == PermissionKind::Camera) {
        what = "votre caméra";
    } else if (kind == PermissionKind::MicrophoneAndCamera) {
        what = "votre micro et votre caméra";
    }
    return std::string(host) + " veut utiliser " + std::string(what) + ".";
}

}  // namespace orva::core
