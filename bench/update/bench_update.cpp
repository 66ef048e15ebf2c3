// Verifies an archive's minisign signature and unpacks it into a fresh directory, the two steps
// of an installation that depend on the archive's size, and prints the median wall time.
//   bench_update PUBKEY_FILE SIGNATURE_FILE ARCHIVE WORK_DIR RUNS
// The key and signature files are the minisign files; the archive is read once, as the updater
// holds the downloaded archive in memory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "update/base64.h"
#include "update/minisign.h"
#include "update/unpack.h"

namespace {

std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: bench_update PUBKEY_FILE SIGNATURE_FILE ARCHIVE WORK_DIR RUNS\n";
        return 2;
    }
    const std::string key = orva::update::base64_encode(read_file(argv[1]));
    const std::string signature = orva::update::base64_encode(read_file(argv[2]));
    const std::string archive = read_file(argv[3]);
    const std::filesystem::path work = argv[4];
    const int runs = std::max(1, std::atoi(argv[5]));
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        std::filesystem::path destination = work / ("run-" + std::to_string(i));
        std::filesystem::create_directories(destination);
        auto start = std::chrono::steady_clock::now();
        auto verified =
            orva::update::verify_update_signature(archive, signature, key, "1.2.0", true);
        if (!verified) {
            std::cerr << verified.error() << "\n";
            return 1;
        }
        auto unpacked = orva::update::unpack_archive(archive, destination);
        if (!unpacked) {
            std::cerr << unpacked.error() << "\n";
            return 1;
        }
        auto stop = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
        std::filesystem::remove_all(destination);
    }
    std::sort(times.begin(), times.end());
    std::printf("%.1f\n", times[times.size() / 2]);
    return 0;
}
