// orva-agenda: the desktop shell of the ORVA Agenda platform.
#include <cstdio>
#include <exception>

#include "desktop/lifecycle.h"
#include "gtk/application.h"

int main(int argc, char** argv) {
    try {
        orva::gtk::Application application;
        return application.run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", orva::desktop::MSG_START_FAILED.data(), error.what());
        return 1;
    }
}
