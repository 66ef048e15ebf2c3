// A stand-in for a bundle's bin/orva-agenda in the tests of the check run before a swap. Given
// --version, it prints ORVA_TEST_FAKE_VERSION; with ORVA_TEST_FAKE_HANG set it never answers,
// with ORVA_TEST_FAKE_STATUS set it ends with that status after printing.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "--version") != 0) {
        return 2;
    }
    if (std::getenv("ORVA_TEST_FAKE_HANG") != nullptr) {
        while (true) {
            ::pause();
        }
    }
    const char* version = std::getenv("ORVA_TEST_FAKE_VERSION");
    std::printf("%s\n", version != nullptr ? version : "");
    const char* status = std::getenv("ORVA_TEST_FAKE_STATUS");
    return status != nullptr ? std::atoi(status) : 0;
}
