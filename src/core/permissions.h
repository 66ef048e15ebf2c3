// What the shell does with a web page's permission requests: ask the user, answer from what the
// user already said during this run, or refuse without asking.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "url/url.h"

namespace orva::core {

// What a page asks for. Capture requests name the devices; everything else the engine can ask
// (notifications, geolocation, pointer lock, clipboard, website data, media keys, device labels,
// ...) is `Other` or one of the named kinds, and is never granted.
enum class PermissionKind {
    Microphone,
    Camera,
    MicrophoneAndCamera,
    ScreenCapture,
    Notifications,
    Geolocation,
    Other,
};

enum class PermissionDecision {
    Ask,     // show the question to the user
    Allow,   // the user already allowed it during this run
    Refuse,  // refused without asking
};

// The user's answers of this run, per origin and device (microphone, camera); never written.
class PermissionMemory {
  public:
    // The answer kept for one device: the microphone or the camera.
    std::optional<bool> recall(const url::Origin& origin, PermissionKind device) const;
    void remember(const url::Origin& origin, PermissionKind device, bool allowed);

  private:
    std::map<std::pair<std::string, PermissionKind>, bool> answers_;
};

struct PermissionRequest {
    PermissionKind kind = PermissionKind::Other;
    // The origin of the document that asks; opaque when it cannot be read.
    url::Origin requester;
    // The platform origin of the window (the launcher's windows have an opaque one).
    url::Origin platform;
};

// Only the microphone and the camera can be granted, only to a document of the platform origin
// (a tuple origin), and only by the user: asked once per origin and device, then answered from
// `memory`. A combined request is allowed when both devices were, refused when either was.
PermissionDecision decide_permission(const PermissionRequest& request,
                                     const PermissionMemory& memory);

// How the question ended.
enum class PermissionAnswer {
    Allowed,    // "Autoriser"
    Refused,    // "Refuser"
    Dismissed,  // Escape or the dialog closed: refused this time, asked again next time
    PageGone,   // the page went away while the question was open: refused, nothing kept
};

// Keeps the user's answer (Allowed or Refused) for each device of the request; the other
// answers keep nothing. Returns whether the request is granted.
bool record_permission_answer(PermissionMemory& memory, const PermissionRequest& request,
                              PermissionAnswer answer);

// The question shown to the user, e.g. "127.0.0.1 veut utiliser votre micro.".
std::string permission_question(PermissionKind kind, std::string_view host);

inline constexpr std::string_view PERMISSION_DIALOG_TITLE = "Autorisation demandée";
inline constexpr std::string_view PERMISSION_REFUSE = "Refuser";
inline constexpr std::string_view PERMISSION_ALLOW = "Autoriser";

}  // namespace orva::core
