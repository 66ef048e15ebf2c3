// The files of the launcher page compiled into the program, and which of them a request on the
// private "orva-local" scheme receives. No toolkit header: this part is tested on its own.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace orva::gtk {

// The content security policy sent with every embedded page and asset.
inline constexpr std::string_view LOCAL_CONTENT_SECURITY_POLICY =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
    "script-src 'self' 'unsafe-inline'";
// The only host of the local scheme.
inline constexpr std::string_view LOCAL_CONTENT_HOST = "launcher";
// Scripts injected into pages: compiled in, never served. The connection-link script of platform
// pages, the launcher page's bridge, the frame facts the shell reads in platform pages, and the
// update banner (a function expression of the banner payload).
inline constexpr std::string_view TOOLBAR_SCRIPT_PATH = "/platform-toolbar.js";
inline constexpr std::string_view BRIDGE_SCRIPT_PATH = "/orva-bridge.js";
inline constexpr std::string_view FRAME_FACTS_SCRIPT_PATH = "/frame-facts.js";
inline constexpr std::string_view UPDATE_BANNER_SCRIPT_PATH = "/update-banner.js";
// The page shown in place of a platform page that could not load.
inline constexpr std::string_view LOAD_FAILURE_PAGE_PATH = "/load-failure.html";

struct EmbeddedAsset {
    std::string_view path;  // "/index.html", "/assets/app-icon.png"
    std::string_view mime;  // without parameters, e.g. "text/html"
    std::string_view data;
    bool served = true;  // false for scripts injected into platform pages
};

// Every embedded file (generated at build time).
std::span<const EmbeddedAsset> embedded_assets();

// The embedded file at exactly `path`, served or not; nullptr when there is none.
const EmbeddedAsset* find_embedded_asset(std::string_view path);

// The text of the embedded script at `path`; empty when there is none.
std::string injected_script(std::string_view path);

// The asset a request for `url_text` on the local scheme receives, or nullptr for a 404. Only
// orva-local://launcher/<path of a served asset> qualifies, with an optional query or fragment;
// the path must be written exactly as the asset's path: no dot segment, no percent-encoded byte
// (an encoded dot or NUL included), no user, password or port.
const EmbeddedAsset* resolve_local_request(std::string_view url_text);

// The Content-Type header value of an asset: text types carry "; charset=utf-8".
std::string content_type(const EmbeddedAsset& asset);

}  // namespace orva::gtk
