/*
 * Builds the update-service endpoint from a server address, and assembles the French banners and
 * the script that draws them. update_endpoint takes the built-in server or the active setting and
 * requires https. It then appends the fixed API path, slug and placeholders to the origin and
 * reparses the result. The banner builders share product() and plain() for titles and
 * offer_lines() for the version text. check_banner picks a banner by outcome; banner_payload turns
 * any banner into the JSON that banner_script appends as a call to the asset's function.
 * decide_install_request is an ordered chain of independent checks.
 */
#include "core/update_offer.h"

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "core/navigation.h"
#include "core/server_address.h"
#include "url/url.h"

namespace orva::core {
namespace {

constexpr std::string_view HTTPS = "https";
constexpr std::string_view API_PATH = "/api/v1/apps/updates/";
// Appended as written; the reparse at the end percent-encodes the braces in the returned href.
constexpr std::string_view PLACEHOLDERS = "/{{target}}/{{arch}}/{{current_version}}/";

// Wraps the product name between the two pieces: product("Mise à jour de ") gives "Mise à jour de
// ORVA Agenda", since `after` defaults to empty.
std::string product(std::string_view before, std::string_view after = {}) {
    std::string text(before);
    text += UPDATE_PRODUCT_NAME;
    text += after;
    return text;
}

// A banner titled with the bare product name and with no install button; every informational and
// error banner is built this way.
UpdateBanner plain(std::string text) {
    return {std::string(UPDATE_PRODUCT_NAME), std::move(text), std::nullopt};
}

// The offer's version line and its notes, each followed by a line feed.
std::string offer_lines(const UpdateOffer& offer) {
    // Notes are trimmed of Unicode white space, so absent or blank notes add nothing. Example:
    // version "2.1", current "2.0", notes " Corrections\n" give "Version 2.1 disponible (vous
    // utilisez la 2.0).\nCorrections\n".
    const std::string_view notes =
        offer.notes ? base::trim_unicode_white_space(*offer.notes) : std::string_view();
    std::string text = "Version " + offer.version + " disponible (vous utilisez la " +
                       offer.current_version + ").\n";
    text += notes;
    if (!notes.empty()) {
        text += '\n';
    }
    return text;
}

// The only banner with an accept label, so it is the only one whose button leads to the install
// route.
UpdateBanner available_banner(const UpdateOffer& offer) {
    return {product("Mise à jour de "),
            offer_lines(offer) + "Vos documents et vos réglages sont conservés.",
            std::string(UPDATE_ACCEPT_LABEL)};
}

}  // namespace

std::optional<std::string> update_endpoint(std::string_view open_server, std::string_view active) {
    std::optional<url::Url> server;
    // A non-empty built-in address wins even when `active` is set; if it fails to parse, the
    // result is nothing and `active` is not tried.
    const std::string_view built_in = base::trim_unicode_white_space(open_server);
    if (!built_in.empty()) {
        auto parsed = url::parse_url(built_in);
        if (!parsed) {
            return std::nullopt;
        }
        server = std::move(*parsed);
    } else {
        // The active setting is used only through its canonical form; nothing when it is empty or
        // cannot be canonicalised.
        auto canonical = active_server_url(active);
        if (!canonical) {
            return std::nullopt;
        }
        server = std::move(canonical->url);
    }
    // A plain comparison is enough because the parser stores the scheme in lower case.
    if (server->scheme() != HTTPS) {
        return std::nullopt;
    }
    std::string text = server->origin().serialize();
    text += API_PATH;
    text += UPDATE_APP_SLUG;
    text += PLACEHOLDERS;
    // Reparsing normalises the appended text; a failure gives nothing rather than an unnormalised
    // string.
    auto endpoint = url::parse_url(text);
    if (!endpoint) {
        return std::nullopt;
    }
    return endpoint->href();
}

std::optional<UpdateBanner> check_banner(CheckOutcome outcome, bool interactive,
                                         std::string_view detail, const UpdateOffer& offer) {
    // An available update is shown whether or not the check was interactive; every other outcome
    // needs an interactive check.
    if (outcome == CheckOutcome::Available) {
        return available_banner(offer);
    }
    if (!interactive) {
        return std::nullopt;
    }
    switch (outcome) {
        case CheckOutcome::NoService:
            return plain(
                "Aucun serveur de mises à jour n'est connu de cette application. Connectez-vous "
                "à un serveur ORVA en https (menu de l'application), puis recommencez.");
        case CheckOutcome::NotStarted:
            return plain("La recherche de mise à jour n'a pas pu démarrer : " +
                         std::string(detail));
        case CheckOutcome::ServiceError:
            return plain("Le serveur des mises à jour ne répond pas : " + std::string(detail));
        case CheckOutcome::UpToDate:
            return plain(product("", " est à jour."));
        // Listed so that the switch names every enumerator; Available has already returned above.
        case CheckOutcome::Available:
            break;
    }
    // Reached only for a value outside the listed enumerators.
    return std::nullopt;
}

UpdateBanner managed_offer_banner(const UpdateOffer& offer) {
    return {product("Mise à jour de "),
            offer_lines(offer) + "Installez-la avec le gestionnaire de logiciels de votre système.",
            std::nullopt};
}

UpdateBanner updates_off_banner() {
    return plain(product("Les mises à jour de ", " sont gérées par votre organisation."));
}

// The order matters: a navigation without a user gesture gets NotUserStarted even when nothing is
// pending or an install is running.
InstallRequestVerdict decide_install_request(bool user_started, bool self_update,
                                             bool update_pending, bool installing) {
    if (!user_started) {
        return InstallRequestVerdict::NotUserStarted;
    }
    if (!self_update) {
        return InstallRequestVerdict::Managed;
    }
    if (!update_pending) {
        return InstallRequestVerdict::NothingPending;
    }
    if (installing) {
        return InstallRequestVerdict::AlreadyInstalling;
    }
    return InstallRequestVerdict::Start;
}

UpdateBanner installing_banner() {
    return {product("Mise à jour de "),
            "Téléchargement et vérification en cours… L'application redémarrera toute seule.",
            std::nullopt};
}

UpdateBanner install_failed_banner(std::string_view error) {
    return plain("La mise à jour n'a pas pu être installée : " + std::string(error) +
                 "\nL'application actuelle reste en place.");
}

std::string banner_payload(const UpdateBanner& banner) {
    nlohmann::ordered_json payload;
    payload["title"] = banner.title;
    payload["text"] = banner.text;
    // A JSON null rather than a missing key, so the payload always holds the same four members.
    payload["accept"] = banner.accept ? nlohmann::ordered_json(*banner.accept) : nullptr;
    payload["route"] = std::string(UPDATE_INSTALL_ROUTE);
    // Compact output (indent -1) with non-ASCII kept as UTF-8; the replace handler substitutes
    // U+FFFD for invalid UTF-8 instead of letting dump throw.
    return payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string banner_script(std::string_view function_text, const UpdateBanner& banner) {
    std::string script(function_text);
    // On a line of its own, so that a comment closing the asset cannot swallow the call.
    script += "\n(";
    script += banner_payload(banner);
    script += ");";
    return script;
}

}  // namespace orva::core
