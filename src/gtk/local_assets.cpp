#include "gtk/local_assets.h"

#include "core/deep_link.h"
#include "url/url.h"

namespace orva::gtk {

const EmbeddedAsset* find_embedded_asset(std::string_view path) {
    for (const EmbeddedAsset& asset : embedded_assets()) {
        if (asset.path == path)
            return &asset;
    }
    return nullptr;
}

std::string injected_script(std::string_view path) {
    const EmbeddedAsset* asset = find_embedded_asset(path);
    return asset != nullptr ? std::string(asset->data) : std::string();
}

const EmbeddedAsset* resolve_local_request(std::string_view url_text) {
    auto url = url::parse_url(url_text);
    if (!url || url->scheme() != core::LOCAL_CONTENT_SCHEME ||
        url->hostname() != LOCAL_CONTENT_HOST || url->port() || !url->username().empty() ||
        url->has_password() || url->has_opaque_path()) {
        return nullptr;
    }
    // The parser resolves dot segments, encoded ones included; a request is served only when its
    // path needed no such resolution, so the text before any query or fragment must already be
    // the serialised form.
    const std::string pathname = url->pathname();
    const std::string expected = std::string(core::LOCAL_CONTENT_SCHEME) + "://" +
                                 std::string(LOCAL_CONTENT_HOST) + pathname;
    const std::string_view written = url_text.substr(0, url_text.find_first_of("?#"));
    if (written != expected || pathname.find('%') != std::string::npos)
        return nullptr;
    const EmbeddedAsset* asset = find_embedded_asset(pathname);
    return asset != nullptr && asset->served ? asset : nullptr;
}

std::string content_type(const EmbeddedAsset& asset) {
    std::string type(asset.mime);
    if (type.starts_with("text/") || type == "application/json")
        type += "; charset=utf-8";
    return type;
}

}  // namespace orva::gtk
