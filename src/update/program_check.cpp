/*
 * Decides whether a staged bundle's program can replace the running one. It first compares the ELF
 * class, byte order and machine read from the header of /proc/self/exe with those of the staged
 * bin/orva-agenda, then spawns the staged program with VERSION_ARGUMENT and compares its one-line
 * output with the offered version. run_version owns the child: read_output drains its pipe and
 * wait_for_exit reaps or kills it, both against one deadline taken before the spawn, so the
 * timeout bounds reading and waiting together. VersionRun carries the outcome to
 * check_staged_program, which turns it into a message.
 */
#include "update/program_check.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <cerrno>
#include <thread>
#include <vector>

#include "update/files.h"
#include "update/messages.h"
#include "update/restart.h"
#include "update/semver.h"

extern char** environ;

namespace orva::update {
namespace {

namespace fs = std::filesystem;
using base::unexpected;
using Clock = std::chrono::steady_clock;

constexpr std::string_view ELF_MAGIC =
    "\x7f"
    "ELF";
// Offsets in the ELF identification and header: the class byte, the data (byte order) byte, and
// the two-byte e_machine field. Reading 20 bytes covers the last of these.
constexpr std::size_t ELF_CLASS_OFFSET = 4;
constexpr std::size_t ELF_DATA_OFFSET = 5;
constexpr std::size_t ELF_MACHINE_OFFSET = 18;
constexpr std::size_t ELF_HEADER_READ = 20;
constexpr uint8_t ELF_CLASS_32 = 1;
constexpr uint8_t ELF_CLASS_64 = 2;
constexpr uint8_t ELF_LITTLE_ENDIAN = 1;
constexpr uint8_t ELF_BIG_ENDIAN = 2;
// A version line is short; anything longer is not one.
constexpr std::size_t MAX_VERSION_OUTPUT = 256;
constexpr std::chrono::milliseconds EXIT_POLL{10};

struct KnownMachine {
    uint16_t machine;
    std::string_view name;
};
constexpr KnownMachine KNOWN_MACHINES[] = {
    {3, "i386"}, {8, "mips"},    {20, "ppc"},      {21, "ppc64"},    {22, "s390x"},
    {40, "arm"}, {62, "x86_64"}, {183, "aarch64"}, {243, "riscv64"}, {258, "loongarch64"},
};

// The first bytes of `path`, following a link in its last component only when `follow` is set;
// empty when it cannot be read.
std::string read_header(const fs::path& path, bool follow) {
    // O_NONBLOCK keeps the open from waiting when the path is a FIFO. Without `follow`, O_NOFOLLOW
    // makes a link in the last component fail to open, so the caller gets an empty header.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        return {};
    }
    std::string header(ELF_HEADER_READ, '\0');
    ssize_t got = ::pread(fd, header.data(), header.size(), 0);
    ::close(fd);
    // A failed or short read leaves fewer than ELF_HEADER_READ bytes, which parse_elf_identity
    // rejects.
    header.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return header;
}

// Drops any mix of trailing "\n" and "\r", so "1.2.3\r\n" becomes "1.2.3". Line ends inside the
// text stay.
std::string without_line_end(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

struct VersionRun {
    int spawn_error = 0;     // the errno value of a program that could not start
    bool timed_out = false;  // killed after the timeout
    int status = 0;          // waitpid's status otherwise
    std::string output;
};

// Reads the program's standard output until it closes or the deadline passes.
void read_output(int fd, Clock::time_point deadline, VersionRun& run) {
    char buffer[256];
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            run.timed_out = true;
            return;
        }
        pollfd watched{fd, POLLIN, 0};
        // The wait is the time left until the shared deadline, so repeated wake-ups never extend
        // the total beyond `timeout`.
        int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // A poll error other than EINTR ends the reading without marking a timeout. wait_for_exit
        // then decides the outcome.
        if (ready <= 0) {
            run.timed_out = ready == 0;
            return;
        }
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // End of file: every copy of the write end is closed, which needs the parent's copy closed
        // in run_version.
        if (got <= 0) {
            return;
        }
        // Reading continues past the cap and only the first 256 bytes are kept, so a talkative
        // program does not block on a full pipe. For example, 300 bytes yield 256 kept.
        std::size_t room = MAX_VERSION_OUTPUT - std::min(MAX_VERSION_OUTPUT, run.output.size());
        run.output.append(buffer, std::min(room, static_cast<std::size_t>(got)));
    }
}

// Waits for the program until the deadline; kills its process group after that.
void wait_for_exit(pid_t pid, Clock::time_point deadline, VersionRun& run) {
    // When read_output already timed out, this loop is skipped and the group is killed at once.
    while (!run.timed_out) {
        pid_t done = ::waitpid(pid, &run.status, WNOHANG);
        if (done == pid) {
            return;
        }
        if (done < 0 && errno != EINTR) {
            run.timed_out = true;  // nothing to wait for: treated as no answer
            return;
        }
        if (Clock::now() >= deadline) {
            run.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(EXIT_POLL);
    }
    ::kill(-pid, SIGKILL);
    // The blocking wait reaps the killed child and fills `status`. It retries only when
    // interrupted.
    while (::waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
    }
}

// Runs `program VERSION_ARGUMENT` in a process group of its own, without a shell.
VersionRun run_version(const fs::path& program, std::chrono::milliseconds timeout) {
    VersionRun run;
    int pipe_fds[2];
    // Both descriptors are close-on-exec. The dup2 action gives the child a stdout without that
    // flag, so only the write end the child uses survives its exec.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        run.spawn_error = errno;
        return run;
    }
    std::string path = program.string();
    std::vector<char*> argv{path.data(), const_cast<char*>(VERSION_ARGUMENT), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    // One deadline, taken before the spawn, bounds both the reading and the waiting.
    const auto deadline = Clock::now() + timeout;
    // posix_spawn returns an error number rather than setting errno.
    run.spawn_error =
        ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (run.spawn_error == 0) {
        read_output(pipe_fds[0], deadline, run);
        wait_for_exit(pid, deadline, run);
    }
    ::close(pipe_fds[0]);
    return run;
}

}  // namespace

std::optional<ElfIdentity> parse_elf_identity(std::string_view header) {
    if (header.size() < ELF_HEADER_READ || !header.starts_with(ELF_MAGIC)) {
        return std::nullopt;
    }
    ElfIdentity identity;
    identity.word_class = static_cast<uint8_t>(header[ELF_CLASS_OFFSET]);
    identity.byte_order = static_cast<uint8_t>(header[ELF_DATA_OFFSET]);
    if ((identity.word_class != ELF_CLASS_32 && identity.word_class != ELF_CLASS_64) ||
        (identity.byte_order != ELF_LITTLE_ENDIAN && identity.byte_order != ELF_BIG_ENDIAN)) {
        return std::nullopt;
    }
    // e_machine is two bytes in the file's own byte order. For a big-endian header with bytes 0x00
    // 0x3e, the swap gives low 0x3e and high 0x00, so machine 62.
    auto low = static_cast<uint8_t>(header[ELF_MACHINE_OFFSET]);
    auto high = static_cast<uint8_t>(header[ELF_MACHINE_OFFSET + 1]);
    if (identity.byte_order == ELF_BIG_ENDIAN) {
        std::swap(low, high);
    }
    identity.machine = static_cast<uint16_t>(low | (high << 8));
    return identity;
}

std::string machine_name(const ElfIdentity& identity) {
    for (const KnownMachine& known : KNOWN_MACHINES) {
        if (known.machine == identity.machine) {
            return std::string(known.name);
        }
    }
    return "machine " + std::to_string(identity.machine);
}

base::Result<void, std::string> check_machine(const std::optional<ElfIdentity>& program,
                                              const ElfIdentity& running) {
    if (!program) {
        return unexpected(std::string(MSG_PROGRAM_NOT_ELF));
    }
    if (*program == running) {
        return {};
    }
    std::string program_name = machine_name(*program);
    std::string running_name = machine_name(running);
    // Equal names with unequal identities differ only in class or byte order. For example, a
    // 32-bit program with machine 62 on a 64-bit one reads "x86_64 32 bits" against "x86_64 64
    // bits".
    if (program_name == running_name) {
        // Same processor family, another word size or byte order.
        program_name += program->word_class == ELF_CLASS_64 ? " 64 bits" : " 32 bits";
        running_name += running.word_class == ELF_CLASS_64 ? " 64 bits" : " 32 bits";
    }
    return unexpected(program_for_other_machine(program_name, running_name));
}

base::Result<void, std::string> check_program_version(std::string_view said,
                                                      std::string_view offered) {
    auto said_semver = parse_semver(said);
    auto offered_semver = parse_semver(offered);
    // Only when both texts parse are they compared as versions. Otherwise the raw texts must
    // match, so "orva 1.2.3" differs from "1.2.3".
    bool same = said_semver && offered_semver ? *said_semver == *offered_semver : said == offered;
    if (!same) {
        return unexpected(program_other_version(said, offered));
    }
    return {};
}

base::Result<void, std::string> check_staged_program(const fs::path& bundle,
                                                     std::string_view offered,
                                                     std::chrono::milliseconds timeout) {
    const fs::path program = bundle / BUNDLE_EXECUTABLE;
    // The running program's header is read through the link, since /proc/self/exe is one. The
    // staged program is read without following its last component.
    auto running = parse_elf_identity(read_header("/proc/self/exe", true));
    if (!running) {
        return unexpected(program_does_not_run(system_text(ENOEXEC)));
    }
    if (auto machine = check_machine(parse_elf_identity(read_header(program, false)), *running);
        !machine) {
        return unexpected(machine.error());
    }
    VersionRun run = run_version(program, timeout);
    if (run.spawn_error != 0) {
        return unexpected(program_does_not_run(system_text(run.spawn_error)));
    }
    if (run.timed_out) {
        // The timeout is rounded up to whole seconds for the message, so 1500 ms is reported as 2.
        return unexpected(program_no_answer(
            static_cast<long>(std::chrono::ceil<std::chrono::seconds>(timeout).count())));
    }
    // Death by a signal is checked before the exit status, because WEXITSTATUS means nothing then.
    if (WIFSIGNALED(run.status)) {
        return unexpected(program_does_not_run(ended_by_signal(WTERMSIG(run.status))));
    }
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
        return unexpected(program_does_not_run(exit_status(WEXITSTATUS(run.status))));
    }
    return check_program_version(without_line_end(std::move(run.output)), offered);
}

}  // namespace orva::update
