// Where the update service is, and what the user is told about checks and installations: the
// banner texts, the banner payload and the script that draws it in a page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orva::core {

// The product name shown in banners.
inline constexpr std::string_view UPDATE_PRODUCT_NAME = "ORVA Agenda";
// The application's slug in the update path.
inline constexpr std::string_view UPDATE_APP_SLUG = "agenda";
// The element id of the banner in the page.
inline constexpr std::string_view UPDATE_BANNER_ID = "orva-update-banner";
// The label of the banner button that installs.
inline constexpr std::string_view UPDATE_ACCEPT_LABEL = "Mettre à jour";

// The endpoint template of the update service for `open_server` (the built-in public server of
// the build) or, only when that is empty after trimming Unicode white space, for the
// active-server setting `active`: "https://HOST[:PORT]/api/v1/apps/updates/agenda/{{target}}/
// {{arch}}/{{current_version}}/" as the URL parser serialises it (the braces percent-encoded).
// The port is kept only when it is not 443; path, query and fragment of the address play no
// part. Nothing when no https service can be derived (no address, a parse or normalisation
// failure, another scheme). Pure.
std::optional<std::string> update_endpoint(std::string_view open_server, std::string_view active);

// How a check ended.
enum class CheckOutcome {
    NoService,     // no update service could be derived from the settings
    NotStarted,    // the update client refused to start (`detail`: its error text)
    ServiceError,  // the service failed (`detail`: the client's error text)
    UpToDate,
    Available,
};

// An update the service offers, as the banner shows it.
struct UpdateOffer {
    std::string version;          // offered, without a leading "v"
    std::string current_version;  // the running version
    std::optional<std::string> notes;
    bool operator==(const UpdateOffer&) const = default;
};

// What a banner shows: heading, body (may hold line feeds) and, when it offers installation,
// the button label.
struct UpdateBanner {
    std::string title;
    std::string text;
    std::optional<std::string> accept;
    bool operator==(const UpdateBanner&) const = default;
};

// The banner of a check's outcome, or nothing when it is not shown: a check that is not
// interactive (the automatic one) shows only an available update. `detail` is the error text of
// NotStarted and ServiceError; `offer` is read for Available only.
std::optional<UpdateBanner> check_banner(CheckOutcome outcome, bool interactive,
                                         std::string_view detail = {},
                                         const UpdateOffer& offer = {});

// The banner of an update offered to an installation that does not install updates itself (a
// package, an administrator's policy): the offer's lines, then "Installez-la avec le gestionnaire
// de logiciels de votre système.", and no install button.
UpdateBanner managed_offer_banner(const UpdateOffer& offer);

// What the menu's check says when an administrator's policy turns updates off.
UpdateBanner updates_off_banner();

// What a navigation to the install route leads to. Only the user's own click on the banner's
// button installs: a page or a server redirect reaching the route by itself could otherwise
// raise an administrator's prompt nobody asked for, as often as it likes.
enum class InstallRequestVerdict {
    Start,
    NotUserStarted,     // no click or key of the user led to it
    Managed,            // this installation is updated by the system or its administrator
    NothingPending,     // no offered update waits (none found yet, or already taken)
    AlreadyInstalling,  // an installation runs: two never run at once
};

// The verdict on an install request: `user_started` as the web engine reports the navigation's
// gesture, `self_update` when this installation installs its own updates, `update_pending` when
// a check's offer waits, `installing` while an installation runs. Checked in that order. Pure.
InstallRequestVerdict decide_install_request(bool user_started, bool self_update,
                                             bool update_pending, bool installing);

// The banner shown while an update downloads and installs (no button).
UpdateBanner installing_banner();

// The banner of a failed installation, with the client's error text (no button).
UpdateBanner install_failed_banner(std::string_view error);

// The banner payload as compact JSON: {"title":...,"text":...,"accept":... or null,
// "route":"/__orva_update__/install"}. Bytes that are not UTF-8 become U+FFFD.
std::string banner_payload(const UpdateBanner& banner);

// The script evaluated in a page to draw `banner`: `function_text` (a function expression of one
// parameter, the banner script asset) called with the payload.
std::string banner_script(std::string_view function_text, const UpdateBanner& banner);

}  // namespace orva::core
