// Driver of bench/probe/run.py: probes one address through run_probe each time a line arrives on
// standard input and prints the wall time from the call to the callback, in microseconds.
// Usage: bench_probe ADDRESS CA.pem   (the CA file is the only trust anchor)
#include <chrono>
#include <fstream>
#include <future>
#include <iostream>
#include <sstream>
#include <string>

#include "base/executor.h"
#include "core/server_address.h"
#include "probe/probe.h"

int main(int argc, char** argv) {
    using namespace orva;
    if (argc != 3) {
        std::cerr << "Usage: bench_probe ADDRESS CA.pem\n";
        return 2;
    }
    auto server = core::normalize_server_address(argv[1]);
    if (!server) {
        std::cerr << server.error() << "\n";
        return 2;
    }
    std::ifstream ca_file(argv[2], std::ios::binary);
    std::stringstream ca;
    ca << ca_file.rdbuf();
    const probe::ProbeOptions options{net::TrustAnchors::from_pem(ca.str()), std::nullopt};

    base::Executor executor(2);
    for (std::string line; std::getline(std::cin, line);) {
        std::promise<core::Diagnostic> result;
        const auto started = std::chrono::steady_clock::now();
        std::chrono::steady_clock::time_point finished;
        probe::run_probe(
            *server, std::chrono::seconds(10), executor,
            [&](core::Diagnostic d) {
                finished = std::chrono::steady_clock::now();
                result.set_value(std::move(d));
            },
            options);
        const core::Diagnostic diagnostic = result.get_future().get();
        if (!diagnostic.backend_ok) {
            std::cerr << "probe failed: " << diagnostic.message << "\n";
            return 1;
        }
        std::cout
            << std::chrono::duration_cast<std::chrono::microseconds>(finished - started).count()
            << std::endl;
    }
    return 0;
}
