// The probe subcommand: the connection diagnostic of one server address, as JSON.
#include <charconv>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "core/diagnostic.h"
#include "core/server_address.h"
#include "probe/probe.h"

namespace orva::cli {

namespace {

// Shown after "Usage: orva-agenda-cli " whenever the arguments cannot be read.
constexpr std::string_view PROBE_USAGE = "probe ADDRESS [--timeout SECONDS]";
constexpr long long DEFAULT_LIMIT_SECONDS = 10;
constexpr long long MAX_LIMIT_SECONDS = 3600;

// Accepts only text that from_chars consumes entirely as a whole number from 1 to
// MAX_LIMIT_SECONDS. For example, "30" gives 30, "30s" fails because the end stops before "s", "0"
// and "-5" fail the range check, and a value too large for long long fails with an error code.
std::optional<long long> parse_seconds(std::string_view text) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 ||
        value > MAX_LIMIT_SECONDS) {
        return std::nullopt;
    }
    return value;
}

void print(const core::Diagnostic& diagnostic) {
    // The refused address is echoed as received: replace bytes that are not UTF-8 rather than
    // fail on them.
    std::cout
        << core::to_json(diagnostic).dump(2, ' ', false, nlohmann::json::error_handler_t::replace)
        << "\n";
}

}  // namespace

int cmd_probe(const Args& args) {
    std::optional<std::string> address;
    long long limit = DEFAULT_LIMIT_SECONDS;
    // A "--timeout" followed by a value consumes that value. The first other argument becomes the
    // address. A second address, or a "--timeout" with nothing after it, ends with the usage line
    // and exit 2.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--timeout" && i + 1 < args.size()) {
            const auto seconds = parse_seconds(args[++i]);
            if (!seconds) {
                std::cerr << "orva-agenda-cli probe: --timeout takes whole seconds from 1 to "
                          << MAX_LIMIT_SECONDS << "\n";
                return 2;
            }
            limit = *seconds;
        } else if (!address && args[i] != "--timeout") {
            address = args[i];
        } else {
            std::cerr << "Usage: orva-agenda-cli " << PROBE_USAGE << "\n";
            return 2;
        }
    }
    if (!address) {
        std::cerr << "Usage: orva-agenda-cli " << PROBE_USAGE << "\n";
        return 2;
    }

    // An address that cannot be normalized still yields a JSON diagnostic for the raw text, with
    // exit 1, so standard output has the same shape either way.
    const auto server = core::normalize_server_address(*address);
    if (!server) {
        print(core::failure_diagnostic(*address, server.error()));
        return 1;
    }
    const probe::ProbeOutcome outcome =
        probe::probe_with_route(*server, std::chrono::seconds(limit));
    // The way out goes to the error stream: the standard output stays one JSON document.
    std::cerr << "proxy: "
              << (outcome.proxy.direct() ? std::string("none (direct connection)")
                                         : outcome.proxy.shown)
              << "\n";
    const core::Diagnostic& diagnostic = outcome.diagnostic;
    print(diagnostic);
    // Exit 0 only when is_healthy accepts the diagnostic.
    return core::is_healthy(diagnostic) ? 0 : 1;
}

}  // namespace orva::cli
