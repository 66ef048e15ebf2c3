/*
 * Turns an update manifest body into a Manifest and picks the download entry for this build.
 * parse_manifest checks the size, parses with the strict JSON reader, then reads the version,
 * notes, pub_date and either a platforms map or the top-level url and signature, stopping at the
 * first error. select_platform and should_offer then work on that result. Every error is a
 * sentence built from update/messages.h.
 */
#include "update/manifest.h"

#include <compare>
#include <utility>

#include "base/json_strict.h"
#include "update/messages.h"

namespace orva::update {
namespace {

using base::unexpected;
using nlohmann::json;

// An optional string member: absent or null gives nothing, a non-string is an error.
base::Result<std::optional<std::string>, std::string> optional_string(const json& object,
                                                                      const char* field) {
    auto it = object.find(field);
    // A missing member and an explicit null give the same empty optional, so callers cannot tell
    // them apart.
    if (it == object.end() || it->is_null()) {
        return std::optional<std::string>();
    }
    if (!it->is_string()) {
        return unexpected(invalid_type(field, EXPECTED_STRING));
    }
    return std::optional<std::string>(it->get<std::string>());
}

// Each platform value must be an object with string url and signature members. The first bad entry
// ends the whole parse. A non-object entry is reported under its platform key, not under
// "platforms".
base::Result<std::map<std::string, PlatformEntry>, std::string> parse_platforms(
    const json& platforms) {
    if (!platforms.is_object()) {
        return unexpected(invalid_type("platforms", EXPECTED_OBJECT));
    }
    std::map<std::string, PlatformEntry> entries;
    for (const auto& [key, value] : platforms.items()) {
        if (!value.is_object()) {
            return unexpected(invalid_type(key, EXPECTED_OBJECT));
        }
        PlatformEntry entry;
        // Pairs each field name with a pointer into `entry`, so that url and signature go through
        // the same missing and type checks.
        for (auto [field, target] :
             {std::pair{"url", &entry.url}, std::pair{"signature", &entry.signature}}) {
            auto it = value.find(field);
            if (it == value.end()) {
                return unexpected(missing_field(field));
            }
            if (!it->is_string()) {
                return unexpected(invalid_type(field, EXPECTED_STRING));
            }
            *target = it->get<std::string>();
        }
        entries.emplace(key, std::move(entry));
    }
    return entries;
}

// Either "version" or "name" may carry the version, but not both. "name" is read only when
// "version" is absent, and a missing member is reported as `version` either way. For example,
// {"name":"v1.2.0"} reaches parse_semver as "1.2.0".
base::Result<SemVer, std::string> parse_version_member(const json& object) {
    auto version = object.find("version");
    auto name = object.find("name");
    if (version != object.end() && name != object.end()) {
        return unexpected(std::string(MSG_DUPLICATE_VERSION));
    }
    if (version == object.end()) {
        version = name;
    }
    if (version == object.end()) {
        return unexpected(missing_field("version"));
    }
    if (!version->is_string()) {
        return unexpected(invalid_type("version", EXPECTED_STRING));
    }
    const auto& text = version->get_ref<const std::string&>();
    return parse_semver(strip_leading_v(text));
}

}  // namespace

base::Result<Manifest, std::string> parse_manifest(std::string_view body) {
    // The size is checked before any parsing, so a body over 1048576 bytes never reaches the JSON
    // reader.
    if (body.size() > MAX_MANIFEST_BYTES) {
        return unexpected(larger_than(SUBJECT_MANIFEST, MAX_MANIFEST_BYTES));
    }
    // One document only: a raw NUL, a byte-order mark or a repeated key (which would leave the
    // reader to pick one of two versions or URLs) makes the manifest invalid.
    auto document = base::read_json_strict(body);
    if (!document) {
        return unexpected(document.error());
    }
    json raw = std::move(*document);
    if (!raw.is_object()) {
        return unexpected(std::string(MSG_MANIFEST_NOT_OBJECT));
    }
    Manifest manifest;
    auto version = parse_version_member(raw);
    if (!version) {
        return unexpected(version.error());
    }
    manifest.version = std::move(*version);

    auto notes = optional_string(raw, "notes");
    if (!notes) {
        return unexpected(notes.error());
    }
    manifest.notes = std::move(*notes);

    auto pub_date = optional_string(raw, "pub_date");
    if (!pub_date) {
        return unexpected(pub_date.error());
    }
    // pub_date is parsed only when it is present as a string. The date parser's own error is kept
    // after the `pub_date` lead-in.
    if (*pub_date) {
        auto parsed = parse_rfc3339(**pub_date);
        if (!parsed) {
            return unexpected(invalid_pub_date(parsed.error()));
        }
        manifest.pub_date = *parsed;
    }

    // A non-null platforms member takes precedence. In that case the top-level url and signature
    // are neither read nor type-checked, and manifest.url and manifest.signature stay empty.
    if (auto platforms = raw.find("platforms"); platforms != raw.end() && !platforms->is_null()) {
        auto entries = parse_platforms(*platforms);
        if (!entries) {
            return unexpected(entries.error());
        }
        manifest.platforms = std::move(*entries);
    } else {
        // Without platforms, both top-level members are required, and url is checked first. A
        // manifest lacking both therefore reports only the url sentence.
        auto url = optional_string(raw, "url");
        if (!url) {
            return unexpected(url.error());
        }
        if (!*url) {
            return unexpected(std::string(MSG_URL_NOT_SET));
        }
        auto signature = optional_string(raw, "signature");
        if (!signature) {
            return unexpected(signature.error());
        }
        if (!*signature) {
            return unexpected(std::string(MSG_SIGNATURE_NOT_SET));
        }
        manifest.url = std::move(*url);
        manifest.signature = std::move(*signature);
    }
    // The whole document is kept, so members this parser ignores stay available through `raw`.
    manifest.raw = std::move(raw);
    return manifest;
}

base::Result<PlatformEntry, std::string> select_platform(
    const Manifest& manifest, const std::vector<std::string>& keys,
    const std::optional<std::string>& target_override) {
    // parse_manifest always sets url and signature when platforms is absent. The empty-string
    // fallbacks therefore only matter for a Manifest built some other way.
    if (!manifest.platforms) {
        return PlatformEntry{manifest.url.value_or(""), manifest.signature.value_or("")};
    }
    // An override is looked up alone: `keys` are not consulted, even when the override is missing
    // from the map.
    if (target_override) {
        auto it = manifest.platforms->find(*target_override);
        if (it == manifest.platforms->end()) {
            return unexpected(platform_missing(*target_override));
        }
        return it->second;
    }
    // `keys` is in order of preference, and the first match wins. With keys {"linux-x86_64-app",
    // "linux-x86_64"} and a map holding both, the "-app" entry is returned.
    for (const std::string& key : keys) {
        if (auto it = manifest.platforms->find(key); it != manifest.platforms->end()) {
            return it->second;
        }
    }
    return unexpected(fallback_platforms_missing(keys));
}

bool should_offer(const SemVer& offered, const SemVer& current, bool allow_downgrades) {
    // With downgrades allowed, any version that compares unequal is offered, including an older
    // one.
    if (allow_downgrades) {
        return offered != current;
    }
    return std::is_gt(compare_with_build(offered, current));
}

}  // namespace orva::update
