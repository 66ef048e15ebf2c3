// Test-side handle of tests/support/https_test_server.py: starts the loopback HTTPS server in a
// child process, reads its port, and terminates it when destroyed. TestPki generates the
// throw-away certificate authorities once per test program (tests/support/make_test_ca.sh).
// Needs the compile definition ORVA_TEST_SUPPORT (the tests/support folder).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "support/temp_dir.h"

namespace orva::test {

// A temporary folder holding the test CAs and certificates, removed at exit.
class TestPki {
    TempDir folder_;  // first: `dir` below refers to it

  public:
    static const TestPki& instance() {
        static const TestPki pki;
        return pki;
    }
    const std::filesystem::path& dir = folder_.path();
    std::string file(const char* name) const { return (dir / name).string(); }
    std::string read(const char* name) const {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

  private:
    TestPki() {
        const std::string command =
            std::string("sh '") + ORVA_TEST_SUPPORT + "/make_test_ca.sh' '" + dir.string() + "'";
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("make_test_ca.sh failed");
        }
    }
};

// Runs `argv` (python3 and a script of this folder) in a child process and returns the port it
// prints on the first line of its standard output, 0 when none comes within 20 seconds.
inline int start_printing_port(std::vector<std::string> argv, pid_t& pid) {
    int out[2];
    if (::pipe(out) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> raw;
        for (auto& a : argv) {
            raw.push_back(a.data());
        }
        raw.push_back(nullptr);
        ::execvp("python3", raw.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    pollfd poller{out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && ::poll(&poller, 1, 20000) == 1) {
        char buffer[64];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        line.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    return std::atoi(line.c_str());
}

// A script of this folder running in a child process that printed its port, for as long as this
// object lives (ended with SIGTERM).
class PortProcess {
  public:
    PortProcess(const PortProcess&) = delete;
    PortProcess& operator=(const PortProcess&) = delete;
    int port() const { return port_; }

  protected:
    // Starts `argv`; throws `failure` when no port comes.
    PortProcess(const std::vector<std::string>& argv, const char* failure) {
        port_ = start_printing_port(argv, pid_);
        if (port_ <= 0) {
            stop();
            throw std::runtime_error(failure);
        }
    }
    ~PortProcess() { stop(); }

  private:
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }
    pid_t pid_ = -1;
    int port_ = 0;
};

class HttpsTestServer : public PortProcess {
  public:
    // `arguments` are passed to https_test_server.py after --cert and --key; `rogue` selects the
    // certificate issued by the CA nobody trusts.
    explicit HttpsTestServer(const std::vector<std::string>& arguments, bool rogue = false)
        : PortProcess(command(arguments, rogue), "the HTTPS test server did not start") {}

    // "https://127.0.0.1:PORT/", the canonical form of the server's address.
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port()) + "/"; }

  private:
    static std::vector<std::string> command(const std::vector<std::string>& arguments, bool rogue) {
        const TestPki& pki = TestPki::instance();
        std::vector<std::string> argv = {
            "python3", std::string(ORVA_TEST_SUPPORT) + "/https_test_server.py",
            "--cert",  pki.file(rogue ? "rogue-server.pem" : "server.pem"),
            "--key",   pki.file(rogue ? "rogue-server.key" : "server.key")};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return argv;
    }
};

// Test-side handle of tests/support/connect_proxy.py, the loopback CONNECT proxy, for as long as
// it lives. agenda.test resolves to 127.0.0.1 through it and nowhere else.
class ConnectTestProxy : public PortProcess {
  public:
    explicit ConnectTestProxy(const std::vector<std::string>& arguments)
        : PortProcess(command(arguments), "the test proxy did not start") {}

    // "127.0.0.1:PORT", as a route shows it.
    std::string shown() const { return "127.0.0.1:" + std::to_string(port()); }

  private:
    static std::vector<std::string> command(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {"python3",
                                         std::string(ORVA_TEST_SUPPORT) + "/connect_proxy.py",
                                         "--host", "agenda.test=127.0.0.1"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return argv;
    }
};

// A loopback port with nothing listening on it (bound, then released).
inline int unused_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

}  // namespace orva::test
