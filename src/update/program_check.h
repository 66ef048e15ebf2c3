// The last check before a swap: the staged bundle's program must be able to run on this machine
// and be the version offered. A correctly signed archive made for another processor would
// otherwise replace a working installation with one that cannot start.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orva::update {

// The argument that makes bin/orva-agenda print its version on one line and end.
inline constexpr const char* VERSION_ARGUMENT = "--version";
// How long the staged program has to answer VERSION_ARGUMENT.
inline constexpr std::chrono::milliseconds PROGRAM_CHECK_TIMEOUT{10000};

// What an ELF header says about the machine its program runs on.
struct ElfIdentity {
    uint8_t word_class = 0;  // 1: 32-bit, 2: 64-bit
    uint8_t byte_order = 0;  // 1: little-endian, 2: big-endian
    uint16_t machine = 0;    // e_machine, read in the header's byte order
    bool operator==(const ElfIdentity&) const = default;
};

// The identity in the first bytes of an ELF file; nothing when `header` is not one (too short,
// another magic number, an unknown class or byte order).
std::optional<ElfIdentity> parse_elf_identity(std::string_view header);

// A processor's usual name ("x86_64", "aarch64", ...), "machine N" for others.
std::string machine_name(const ElfIdentity& identity);

// Whether a program of `program` may run where `running` runs. Errors: the not-ELF sentence
// when `program` is nothing, program_for_other_machine otherwise.
[[nodiscard]] base::Result<void, std::string> check_machine(
    const std::optional<ElfIdentity>& program, const ElfIdentity& running);

// Whether `said` (the program's output, line end dropped) names `offered`: equal as semantic
// versions, build metadata included, or identical texts. Error: program_other_version.
[[nodiscard]] base::Result<void, std::string> check_program_version(std::string_view said,
                                                                    std::string_view offered);

// The whole check of the unpacked bundle `bundle`: its bin/orva-agenda has the ELF identity of
// the running program, then, run without a shell with VERSION_ARGUMENT (standard input and error
// on /dev/null, killed after `timeout`), ends with status 0 and prints `offered`. Errors: the
// sentences above, program_does_not_run, program_no_answer.
[[nodiscard]] base::Result<void, std::string> check_staged_program(
    const std::filesystem::path& bundle, std::string_view offered,
    std::chrono::milliseconds timeout = PROGRAM_CHECK_TIMEOUT);

}  // namespace orva::update
