/*
 * Turns typed or stored server addresses into the canonical https form and tells whether a stored
 * text already is canonical. Both other functions go through normalize_server_address.
 */
#include "core/server_address.h"

#include "base/utf8.h"

namespace orva::core {

base::Result<CanonicalUrl, std::string> normalize_server_address(std::string_view input) {
    const std::string_view trimmed = base::trim_unicode_white_space(input);
    if (trimmed.empty()) {
        return base::unexpected(std::string(MSG_ADDRESS_EMPTY));
    }
    std::string text(trimmed);
    if (text.find("://") == std::string::npos) {
        text.insert(0, "https://");
    }
    auto parsed = url::parse_url(text);
    if (!parsed) {
        return base::unexpected(std::string(MSG_ADDRESS_INVALID));
    }
    const url::Url& url = *parsed;
    if (url.scheme() != "https" || !url.has_host() || url.hostname().empty() ||
        !url.username().empty() || !url.password().empty() || url.query().has_value() ||
        url.fragment().has_value()) {
        return base::unexpected(std::string(MSG_ADDRESS_NOT_HTTPS));
    }
    // The canonical form keeps scheme, host and port only: re-parse it from its parts so that
    // the path (whatever was typed) becomes "/".
    std::string canonical = "https://" + url.host() + "/";
    // The rebuilt text must serialise to itself; a host that the parser writes differently is
    // refused as invalid.
    auto reparsed = url::parse_url(canonical);
    if (!reparsed || reparsed->href() != canonical) {
        return base::unexpected(std::string(MSG_ADDRESS_INVALID));
    }
    return CanonicalUrl{std::move(*reparsed), std::move(canonical)};
}

base::Result<CanonicalUrl, std::string> active_server_url(std::string_view active) {
    if (active.empty()) {
        return base::unexpected(std::string(MSG_NO_SERVER));
    }
    return normalize_server_address(active);
}

bool is_canonical_address(std::string_view text) {
    const auto normalized = normalize_server_address(text);
    // The comparison is byte for byte, so a stored address with surrounding spaces or a path fails
    // even though it normalises.
    return normalized && normalized->text == text;
}

}  // namespace orva::core
