// orva-agenda: the desktop shell of the ORVA Agenda platform.
#include <cstdio>
#include <cstring>
#include <exception>

#include "core/version.h"
#include "desktop/lifecycle.h"
#include "gtk/application.h"
#include "update/program_check.h"

int main(int argc, char** argv) {
    // Answered before the toolkit starts, without a display: the update client runs a new
    // bundle's program this way to prove that it starts here before it replaces this one.
    if (argc == 2 && std::strcmp(argv[1], orva::update::VERSION_ARGUMENT) == 0) {
        std::printf("%s\n", orva::core::APP_VERSION.data());
        return 0;
    }
    try {
        orva::gtk::Application application;
        return application.run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", orva::desktop::MSG_START_FAILED.data(), error.what());
        return 1;
    }
}
