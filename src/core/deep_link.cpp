#include "core/deep_link.h"

#include <array>

#include "base/utf8.h"

namespace orva::core {

namespace {

constexpr std::array<std::string_view, 15> PLATFORM_PATH_PREFIXES{
    "/agenda/",        "/bureau/", "/cloud/",          "/collaboration/cloud/",
    "/partage/cloud/", "/prompt/", "/sceaux/",         "/v/",
    "/login/",         "/logout/", "/session-locked/", "/invitation/accept/",
    "/inscription/",   "/static/", "/media/",
};

constexpr std::string_view DEEP_LINK_HOST = "open";
constexpr std::string_view DEEP_LINK_PATH_KEY = "path";

// Control characters: below U+0020 and U+007F–U+009F. Invalid UTF-8 cannot occur here (form
// decoding replaced it), but is refused as well.
bool has_control_character(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const base::CodePoint cp = base::decode_utf8_at(text, pos);
        if (cp.length == 0 || cp.value < 0x20 || (cp.value >= 0x7F && cp.value <= 0x9F)) {
            return true;
        }
        pos += cp.length;
    }
    return false;
}

// Any server: a path-absolute reference resolves the same way below every https origin.
constexpr std::string_view RESOLUTION_BASE = "https://deep-link.invalid/";

bool is_acceptable_page_path(std::string_view path) {
    if (path.empty() || path.front() != '/' || path.starts_with("//") ||
        path.find('\\') != std::string_view::npos || has_control_character(path)) {
        return false;
    }
    const std::string_view page = path.substr(0, path.find_first_of("?#"));
    if (page == "/" || !is_platform_path(page)) {
        return false;
    }
    // The window loads the path with its dot segments resolved ("/agenda/../admin/" is
    // "/admin/"): that path must pass the same test.
    static const url::Url base = *url::parse_url(RESOLUTION_BASE);
    const auto resolved = url::parse_url(path, &base);
    return resolved && resolved->origin() == base.origin() && resolved->pathname() != "/" &&
           is_platform_path(resolved->pathname());
}

}  // namespace

std::optional<std::string> parse_deep_link(std::string_view text) {
    const auto url = url::parse_url(text);
    if (!url || url->scheme() != DEEP_LINK_SCHEME || !url->has_host() ||
        url->hostname() != DEEP_LINK_HOST) {
        return std::nullopt;
    }
    for (auto& [key, value] : url::parse_urlencoded(url->query().value_or(""))) {
        if (key == DEEP_LINK_PATH_KEY) {
            if (!is_acceptable_page_path(value)) {
                return std::nullopt;
            }
            return std::move(value);
        }
    }
    return std::nullopt;
}

bool is_platform_path(std::string_view path) {
    if (path == "/") {
        return true;
    }
    for (const std::string_view prefix : PLATFORM_PATH_PREFIXES) {
        if (path.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

bool is_local_content_url(const url::Url& url) {
    return url.scheme() == LOCAL_CONTENT_SCHEME;
}

bool is_local_content_url(std::string_view url_text) {
    const auto url = url::parse_url(url_text);
    return url && is_local_content_url(*url);
}

}  // namespace orva::core
