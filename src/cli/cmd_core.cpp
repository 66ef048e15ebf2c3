// Subcommands over the core: address normalisation, deep links and the settings record.
#include <iostream>

#include "cli/commands.h"
#include "core/deep_link.h"
#include "core/server_address.h"
#include "core/settings.h"

namespace orva::cli {

namespace {

// Exit status 2 marks a wrong command line, apart from 1, which the commands return when the
// operation itself fails.
int usage_error(std::string_view usage) {
    std::cerr << "Usage: orva-agenda-cli " << usage << "\n";
    return 2;
}

}  // namespace

int cmd_normalize(const Args& args) {
    if (args.size() != 1) {
        return usage_error("normalize ADDRESS");
    }
    const auto canonical = core::normalize_server_address(args[0]);
    if (!canonical) {
        std::cerr << canonical.error() << "\n";
        return 1;
    }
    std::cout << canonical->text << "\n";
    return 0;
}

int cmd_deeplink(const Args& args) {
    if (args.size() != 1) {
        return usage_error("deeplink URL");
    }
    const auto path = core::parse_deep_link(args[0]);
    // A refused link is reported only through exit status 1; nothing is printed.
    if (!path) {
        return 1;
    }
    std::cout << *path << "\n";
    return 0;
}

int cmd_settings(const Args& args) {
    std::optional<std::filesystem::path> dir;
    // Accepts either no arguments or exactly --config-dir DIR; any other shape, including
    // --config-dir without a value, is a usage error.
    if (args.size() == 2 && args[0] == "--config-dir") {
        dir = args[1];
    } else if (args.empty()) {
        // Without an override, the directory comes from resolve_config_dir; when that yields
        // nothing, the command stops before loading any settings.
        dir = core::resolve_config_dir();
        if (!dir) {
            std::cerr << core::MSG_CONFIG_DIR << "\n";
            return 1;
        }
    } else {
        return usage_error("settings [--config-dir DIR]");
    }
    std::cout << core::serialize_settings(core::load_settings(*dir)) << "\n";
    return 0;
}

}  // namespace orva::cli
