// Canonical server addresses: `https://` host [`:` port] `/`, the only form in which server
// addresses are stored, compared, probed and opened.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "url/url.h"

namespace orva::core {

inline constexpr std::string_view MSG_ADDRESS_EMPTY =
    "Indiquez l’adresse Web de votre institution.";
inline constexpr std::string_view MSG_ADDRESS_INVALID = "Adresse de serveur invalide.";
inline constexpr std::string_view MSG_ADDRESS_NOT_HTTPS =
    "Utilisez une adresse HTTPS sans identifiant, paramètre ni fragment.";
inline constexpr std::string_view MSG_NO_SERVER = "Aucun serveur n’est encore configuré.";

// A server address in canonical form: the parsed URL and its serialisation (`text`).
struct CanonicalUrl {
    url::Url url;
    std::string text;
    bool operator==(const CanonicalUrl&) const = default;
};

// Normalises an address as typed or stored: trims Unicode white space, adds "https://" when the
// text holds no "://", parses it, refuses anything but a plain HTTPS URL with a host, and drops
// the path. Fails with one of the three French sentences above. Pure.
[[nodiscard]] base::Result<CanonicalUrl, std::string> normalize_server_address(
    std::string_view input);

// The canonical URL of the active-server setting; an empty setting fails with MSG_NO_SERVER
// without parsing, anything else is normalize_server_address's answer.
[[nodiscard]] base::Result<CanonicalUrl, std::string> active_server_url(std::string_view active);

// True exactly when `text` normalises and its canonical text equals `text` byte for byte.
bool is_canonical_address(std::string_view text);

}  // namespace orva::core
