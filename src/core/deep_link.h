// Deep links ("orva-agenda://open?path=…"), platform paths and embedded-content URLs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace orva::core {

inline constexpr std::string_view DEEP_LINK_SCHEME = "orva-agenda";
inline constexpr std::string_view DEEP_LINK_PREFIX = "orva-agenda://";
inline constexpr std::string_view LOCAL_CONTENT_SCHEME = "orva-local";
inline constexpr std::string_view LAUNCHER_URL = "orva-local://launcher/index.html";

// The page path a deep link asks for, or nothing when the text is not an acceptable deep link
// (scheme "orva-agenda", host "open", first `path` pair a platform path without control
// characters, backslash or leading "//", and not the root). The path is tested as written and
// once more with its dot segments resolved as the window will load it, so that neither
// "/agenda/../admin/" nor "/agenda/%2e%2e/__orva_update__/install" passes. The path is returned
// as written.
std::optional<std::string> parse_deep_link(std::string_view text);

// True when `path` is "/" or starts with one of the platform's fifteen path prefixes
// (byte-wise, case-sensitive; `path` is the URL path without query or fragment).
bool is_platform_path(std::string_view path);

// True only for URLs served from inside the application (the "orva-local" scheme).
bool is_local_content_url(const url::Url& url);
bool is_local_content_url(std::string_view url_text);

}  // namespace orva::core
