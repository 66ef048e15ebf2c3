// A stand-in for `orva-agenda-cli apply-update` in tests: the same command, but the public key
// comes from the environment variable ORVA_TEST_UPDATE_PUBKEY, so tests can sign with a key made
// at test time, the installed version is fixed at 1.1.0, and the unpacked program is not run (the
// fixtures' bin/orva-agenda are scripts: program_check_test runs real programs). Copied into a
// throw-away bundle's bin/, it finds that bundle from its own path as the real helper does.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "update/apply.h"
#include "update/restart.h"
#include "update/settings.h"

int main(int argc, char** argv) {
    using namespace orva::update;
    std::vector<std::string> args(argv + (argc > 1 ? 2 : argc), argv + argc);
    if (argc < 2 || std::string(argv[1]) != APPLY_UPDATE_COMMAND) {
        std::cerr << "usage: " << argv[0] << " apply-update ...\n";
        return 2;
    }
    auto executable = current_executable();
    auto bundle = executable ? bundle_from_executable(*executable) : executable;
    if (!bundle) {
        std::cerr << bundle.error() << "\n";
        return 1;
    }
    ApplySettings settings;
    settings.bundle = *bundle;
    const char* key = std::getenv("ORVA_TEST_UPDATE_PUBKEY");
    settings.pubkey = key != nullptr ? key : "";
    settings.installed_version = "1.1.0";
    settings.arch = build_identity().arch;
    settings.check_program = [](const std::filesystem::path&, std::string_view) {
        return orva::base::Result<void, std::string>();
    };
    return run_apply_update(args, settings, std::cerr);
}
