// The release-manifest subcommand: the update manifest of this build's own release, for the
// release tool (packaging/make-release).
#include <ctime>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/inputs.h"
#include "update/manifest.h"
#include "update/messages.h"
#include "update/minisign.h"
#include "update/rfc3339.h"
#include "update/settings.h"
#include "url/url.h"

namespace orva::cli {

namespace {

constexpr std::string_view MANIFEST_USAGE =
    "release-manifest --archive FILE --signature SIG --url URL [--notes TEXT] [--pub-date DATE]";

std::string utc_now_rfc3339() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Reads "--name value" pairs into the named slots; false for anything else or a repeated name.
bool read_options(
    const Args& args,
    std::initializer_list<std::pair<std::string_view, std::optional<std::string>*>> slots) {
    for (std::size_t i = 0; i < args.size(); i += 2) {
        std::optional<std::string>* slot = nullptr;
        for (const auto& [name, target] : slots) {
            if (args[i] == name) {
                slot = target;
            }
        }
        if (slot == nullptr || slot->has_value() || i + 1 >= args.size()) {
            return false;
        }
        *slot = args[i + 1];
    }
    return true;
}

}  // namespace

// The manifest of this very build's release, for the update service. Run by the release tool
// with the bundle's own program, so the version and the public key are those compiled in: the
// archive must verify with that key and be signed for that version. The manifest is read back
// as the update client reads it before it is printed.
int cmd_release_manifest(const Args& args) {
    std::optional<std::string> archive, signature, url, notes, pub_date;
    if (!read_options(args, {{"--archive", &archive},
                             {"--signature", &signature},
                             {"--url", &url},
                             {"--notes", &notes},
                             {"--pub-date", &pub_date}}) ||
        !archive || !signature || !url) {
        std::cerr << "Usage: orva-agenda-cli " << MANIFEST_USAGE << "\n";
        return 2;
    }
    const update::BuildIdentity identity = update::build_identity();
    const update::UpdaterSettings settings = update::built_in_updater_settings();
    if (settings.pubkey.empty()) {
        std::cerr << update::MSG_NO_PUBLIC_KEY << "\n";
        return 1;
    }
    auto data = read_whole_file(*archive);
    if (!data) {
        std::cerr << "cannot read `" << *archive << "`\n";
        return 1;
    }
    const std::string signature_text = minisign_argument(*signature);
    if (auto verified = update::verify_update_signature(*data, signature_text, settings.pubkey,
                                                        identity.current_version, true);
        !verified) {
        std::cerr << verified.error() << "\n";
        return 1;
    } else if (auto platform =
                   update::check_signed_platform(*verified, identity.os, identity.arch, true);
               !platform) {
        std::cerr << platform.error() << "\n";
        return 1;
    }
    auto parsed_url = url::parse_url(*url);
    if (!parsed_url || parsed_url->scheme() != "https") {
        std::cerr << "the archive URL must be an absolute https URL: " << *url << "\n";
        return 1;
    }
    const std::string date = pub_date.value_or(utc_now_rfc3339());
    if (auto parsed_date = update::parse_rfc3339(date); !parsed_date) {
        std::cerr << update::invalid_pub_date(parsed_date.error()) << "\n";
        return 1;
    }
    const std::vector<std::string> keys = update::platform_keys(identity);
    nlohmann::ordered_json manifest;
    manifest["version"] = identity.current_version;
    if (notes) {
        manifest["notes"] = *notes;
    }
    manifest["pub_date"] = date;
    manifest["platforms"][keys.back()] = {{"url", parsed_url->href()},
                                          {"signature", signature_text}};
    std::string text;
    try {
        text = manifest.dump(2);
    } catch (const nlohmann::json::exception&) {
        std::cerr << "the release notes are not UTF-8 text\n";
        return 1;
    }
    auto read_back = update::parse_manifest(text);
    auto entry =
        read_back
            ? update::select_platform(*read_back, keys)
            : base::Result<update::PlatformEntry, std::string>(base::unexpected(read_back.error()));
    if (!entry) {
        std::cerr << entry.error() << "\n";
        return 1;
    }
    std::cout << text << "\n";
    return 0;
}

}  // namespace orva::cli
