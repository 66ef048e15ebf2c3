// The update subcommands: verify a signed archive as the updater would, ask an update service
// what it offers, and the privileged helper that installs an update in a bundle the user may
// not change.
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "base/terminal_text.h"
#include "cli/commands.h"
#include "cli/inputs.h"
#include "update/apply.h"
#include "update/client.h"
#include "update/management.h"
#include "update/messages.h"
#include "update/minisign.h"
#include "update/restart.h"
#include "update/semver.h"
#include "update/settings.h"
#include "url/url.h"

namespace orva::cli {

namespace {

constexpr std::string_view VERIFY_USAGE =
    "verify-update --pubkey KEY --signature SIG [--version V] FILE";
constexpr std::string_view CHECK_USAGE =
    "check-update ENDPOINT [--current-version V] [--policy FILE]";

// What the update service offers. Its texts are shown with their control characters escaped,
// and the URL in its serialised form, so that the service cannot drive the terminal.
void print_offer(const update::AvailableUpdate& offer) {
    // When the offered URL parses, its serialised href is shown. Otherwise the raw string is
    // shown, escaped like the other texts.
    const auto url = url::parse_url(offer.download_url);
    std::cout << "version: " << base::escape_for_terminal(offer.version)
              << "\nurl: " << base::escape_for_terminal(url ? url->href() : offer.download_url)
              << "\n";
    if (offer.notes) {
        std::cout << "notes: " << base::escape_for_terminal(*offer.notes) << "\n";
    }
}

}  // namespace

// Options may come in any order. A repeated option keeps its last value. An unknown option, an
// option without a value, or a second file clears the file and stops, which leads to the usage
// line and exit 2.
int cmd_verify_update(const Args& args) {
    std::optional<std::string> key, signature, version, file;
    for (std::size_t i = 0; i < args.size(); ++i) {
        bool has_value = i + 1 < args.size();
        if (args[i] == "--pubkey" && has_value) {
            // Key and signature pass through minisign_argument, so each may be the text itself or
            // a path to a file holding it.
            key = minisign_argument(args[++i]);
        } else if (args[i] == "--signature" && has_value) {
            signature = minisign_argument(args[++i]);
        } else if (args[i] == "--version" && has_value) {
            version = args[++i];
        } else if (!file && !args[i].starts_with("--")) {
            file = args[i];
        } else {
            file.reset();
            break;
        }
    }
    if (!key || !signature || !file) {
        std::cerr << "Usage: orva-agenda-cli " << VERIFY_USAGE << "\n";
        return 2;
    }
    auto data = read_whole_file(*file);
    if (!data) {
        std::cerr << "cannot read `" << *file << "`\n";
        return 1;
    }
    // Without --version only the signature counts; with it, the signed version must match.
    base::Result<std::string, std::string> verified = std::string();
    if (version) {
        verified = update::verify_update_signature(*data, *signature, *key, *version, true);
    } else {
        // A key that fails to parse carries its error into the parsed signature result, so a
        // single check below reports whichever parse failed first.
        auto public_key = update::parse_public_key(*key);
        auto parsed = public_key ? update::parse_signature(*signature)
                                 : base::Result<update::MinisignSignature, std::string>(
                                       base::unexpected(public_key.error()));
        if (!parsed) {
            verified = base::unexpected(parsed.error());
        } else if (auto checked = update::verify_signature(*data, *parsed, *public_key); !checked) {
            verified = base::unexpected(checked.error());
        } else {
            // Without a version check, the trusted comment of the parsed signature is the result.
            verified = parsed->trusted_comment;
        }
    }
    if (!verified) {
        // The error may carry text taken from the signature or key, so it is escaped before it
        // reaches the terminal.
        std::cerr << base::escape_for_terminal(verified.error()) << "\n";
        return 1;
    }
    std::cout << base::escape_for_terminal(*verified) << "\n";
    return 0;
}

int cmd_check_update(const Args& args) {
    std::optional<std::string> endpoint;
    std::string policy_file(core::UPDATE_POLICY_FILE);
    update::BuildIdentity identity = update::build_identity();
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--current-version" && i + 1 < args.size()) {
            // The value passes through update::strip_leading_v before it replaces the build's own
            // version. The parse_semver check below then rejects a malformed version before any
            // request is made.
            identity.current_version = std::string(update::strip_leading_v(args[++i]));
        } else if (args[i] == "--policy" && i + 1 < args.size()) {
            policy_file = args[++i];
        } else if (!endpoint && !args[i].starts_with("--")) {
            endpoint = args[i];
        } else {
            endpoint.reset();
            break;
        }
    }
    if (!endpoint) {
        std::cerr << "Usage: orva-agenda-cli " << CHECK_USAGE << "\n";
        return 2;
    }
    if (auto current = update::parse_semver(identity.current_version); !current) {
        std::cerr << current.error() << "\n";
        return 1;
    }
    const auto executable = update::current_executable();
    // If the running executable cannot be found, an empty path is passed, and the policy file
    // still counts.
    const core::UpdateManagement management = update::installed_update_management(
        executable ? *executable : std::filesystem::path(), policy_file);
    std::cout << base::escape_for_terminal(
                     update::describe_update_management(management, policy_file))
              << "\n";
    // With updates off, only the management description is printed, exit 0, and the service is
    // never asked.
    if (management.mode == core::UpdateMode::Off) {
        return 0;
    }
    update::UpdaterSettings settings = update::built_in_updater_settings();
    auto endpoints = update::parse_endpoints({*endpoint}, settings);
    if (!endpoints) {
        std::cerr << endpoints.error() << "\n";
        return 1;
    }
    update::ClientOptions options;
    // Three outcomes: an error gives exit 1, an empty result prints "up to date", and otherwise
    // the offer is printed. Both of the last two exit 0.
    auto result = update::check_endpoints(*endpoints, settings, identity, options, {});
    if (!result) {
        std::cerr << base::escape_for_terminal(result.error()) << "\n";
        return 1;
    }
    if (!*result) {
        std::cout << "up to date\n";
        return 0;
    }
    print_offer(**result);
    return 0;
}

// Run as root through pkexec by the application's own update client. It replaces only the
// bundle it belongs to, and only with an archive signed with the key compiled into it.
int cmd_apply_update(const Args& args) {
    auto executable = update::current_executable();
    // If the executable lookup failed, its error is copied into bundle. So when bundle holds a
    // value, the executable does too, and the dereference at the management check is valid.
    auto bundle = executable ? update::bundle_from_executable(*executable) : executable;
    if (!bundle) {
        std::cerr << bundle.error() << "\n";
        return 1;
    }
    // Only a bundle whose management mode is SelfUpdate may be replaced here. Package-managed or
    // policy-managed installs are refused.
    if (update::installed_update_management(*executable).mode != core::UpdateMode::SelfUpdate) {
        std::cerr << update::MSG_MANAGED_INSTALLATION << "\n";
        return 1;
    }
    // The bundle, key, version and platform come from this program itself, never from the
    // arguments. Only the archive options in args reach run_apply_update.
    update::ApplySettings settings;
    settings.bundle = *bundle;
    settings.pubkey = update::built_in_updater_settings().pubkey;
    settings.installed_version = update::build_identity().current_version;
    settings.os = update::build_identity().os;
    settings.arch = update::build_identity().arch;
    return update::run_apply_update(args, settings, std::cerr);
}

}  // namespace orva::cli
