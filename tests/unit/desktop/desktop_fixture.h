// A desktop on the in-memory shell: a settings directory of its own, fixed clocks and a probe
// that answers at once with a chosen diagnostic.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/app_state.h"
#include "core/deep_link.h"
#include "core/settings.h"
#include "desktop/desktop.h"
#include "desktop/desktop_events.h"
#include "desktop/lifecycle.h"
#include "support/memory_shell.h"

namespace orva::test {

// Fixed wall-clock seconds returned by the desktop's now callback until a test moves now_ forward.
inline constexpr int64_t TEST_NOW = 1'700'000'000;

// All three checks pass, and the message embeds the latency. With the default of 84 the message
// ends in "84 ms."
inline core::Diagnostic healthy_diagnostic(uint64_t latency_ms = 84) {
    core::Diagnostic diagnostic;
    diagnostic.address_ok = diagnostic.web_ok = diagnostic.backend_ok = true;
    diagnostic.latency_ms = latency_ms;
    diagnostic.message = "Connexion vérifiée en " + std::to_string(latency_ms) + " ms.";
    return diagnostic;
}

// The process id plus an atomic counter keep the path distinct across parallel test processes and
// across fixtures within one process. remove_all clears leftovers from an earlier run that had the
// same pid. The directory itself is not created here.
inline std::filesystem::path fresh_directory() {
    static std::atomic<int> counter{0};
    auto dir = std::filesystem::temp_directory_path() /
               ("orva-shell-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
    std::filesystem::remove_all(dir);
    return dir;
}

// One recorded probe, holding the server text and the time limit it was given. The defaulted ==
// lets a test compare the whole probes_ vector.
struct ProbeCall {
    std::string url;
    std::chrono::seconds limit;
    bool operator==(const ProbeCall&) const = default;
};

class DesktopFixture : public ::testing::Test {
  protected:
    // Members are built in declaration order, so dir_ exists before state_, and shell_ and state_
    // exist before desktop_ binds to them. events_ is built last, from desktop_. The lambdas
    // capture this and read now_, ticks_ and probe_answer_ only when they are called.
    DesktopFixture()
        : dir_(fresh_directory()),
          state_(dir_, core::Settings{}),
          desktop_{
              .shell = shell_,
              .state = state_,
              .now = [this] { return now_; },
              .probe =
                  [this](const core::CanonicalUrl& server, std::chrono::seconds limit,
                         std::function<void(core::Diagnostic)> done) {
                      // Every probe is logged before it is answered or held, so probes_ also
                      // counts probes that have not ended yet.
                      probes_.push_back({server.text, limit});
                      // The answer is copied when the probe is called, and its url is always
                      // replaced by the probed server. A later change to probe_answer_ does not
                      // reach a probe that is already held.
                      core::Diagnostic answer = probe_answer_;
                      answer.url = server.text;
                      if (hold_probes_) {
                          held_.emplace_back([done = std::move(done), answer] { done(answer); });
                          return;
                      }
                      // Without holding, the callback runs synchronously, before the probe call
                      // returns.
                      done(answer);
                  },
              .toolbar_script = "/* toolbar */",
              .open_server = "",
              .hooks = {},
              .monotonic = [this] { return ticks_; },
              .load_failure_page = ""},
          events_(desktop_) {}
    // Removes the settings directory together with everything the tests saved in it.
    ~DesktopFixture() override { std::filesystem::remove_all(dir_); }

    // Opens the local window as start-up does.
    void start(const std::vector<std::string>& arguments = {"orva-agenda"}) {
        // An ASSERT inside a void helper ends only the helper, so the calling test keeps running
        // after a failed start.
        ASSERT_TRUE(desktop::start_desktop(desktop_, arguments));
    }

    // Puts these servers (canonical URLs, in order) in the settings, the first one active.
    void set_servers(std::initializer_list<std::string> urls) {
        // Each server gets its default label and zero for the three numeric fields. The active
        // server is the first URL, or empty when the list is empty.
        ASSERT_TRUE(state_.update_settings([&](core::Settings& settings) {
            settings.servers.clear();
            for (const auto& url : urls) {
                settings.servers.push_back({url, core::default_label(url), 0, 0, 0});
            }
            settings.active = settings.servers.empty() ? "" : settings.servers.front().url;
            return base::Result<void, std::string>{};
        }));
    }

    // Reads the in-memory state, whereas saved() reads what reached the disk.
    core::Settings settings() const { return core::settings_snapshot(state_); }

    // The settings file as saved, or nothing when there is none.
    std::optional<core::Settings> saved() const {
        // Returns nothing when the settings file cannot be opened, for example before anything has
        // been saved.
        std::ifstream file(dir_ / core::SETTINGS_FILE);
        if (!file) {
            return std::nullopt;
        }
        std::stringstream text;
        text << file.rdbuf();
        return core::parse_settings(text.str());
    }

    // Calls a command as the script bridge does and waits for its single reply.
    shell::CommandResult call(const std::string& name, const std::string& args = "{}",
                              const std::string& label = "settings",
                              std::optional<std::string> url = std::string(core::LAUNCHER_URL)) {
        // Replies may be posted rather than given at once. run_posted drains the shell's posted
        // work so they arrive before they are counted. With no reply, a "no reply" error is
        // returned on top of the failed expectation. With several replies, the first one is
        // returned.
        std::vector<shell::CommandResult> replies;
        events_.on_command({label, std::move(url), name, args},
                           [&](shell::CommandResult result) { replies.push_back(result); });
        shell_.run_posted();
        EXPECT_EQ(replies.size(), 1u) << name;
        return replies.empty() ? shell::CommandResult(base::unexpected(std::string("no reply")))
                               : replies.front();
    }

    std::filesystem::path dir_;
    MemoryShell shell_;
    core::AppState state_;
    int64_t now_ = TEST_NOW;
    // The monotonic clock starts one hour in and moves only when a test changes it.
    core::MonotonicTime ticks_{std::chrono::hours(1)};
    core::Diagnostic probe_answer_ = healthy_diagnostic();
    std::vector<ProbeCall> probes_;
    // When set, probes end only when release_probes is called (a server that takes its time).
    bool hold_probes_ = false;
    // Completions of held probes, run in arrival order by release_probes.
    std::vector<std::function<void()>> held_;
    void release_probes() {
        // std::exchange empties held_ before running the callbacks. A callback that starts another
        // held probe therefore queues it for the next release rather than changing the vector
        // being iterated.
        for (auto& end : std::exchange(held_, {}))
            end();
    }
    desktop::Desktop desktop_;
    desktop::DesktopEvents events_;
};

// Wrap a JSON text as a success and a message as an error, for comparison with what call()
// returns.
inline shell::CommandResult ok(std::string json) {
    return json;
}

inline shell::CommandResult error(std::string_view message) {
    return base::unexpected(std::string(message));
}

}  // namespace orva::test
