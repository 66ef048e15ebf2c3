// The asynchronous run time: a small fixed pool of worker threads running posted tasks and timers.
// Probes, the asynchronous commands and the update client run their blocking work here; the
// user-interface thread never waits on the network.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace orva::base {

class Executor {
  public:
    using Task = std::function<void()>;
    using Clock = std::chrono::steady_clock;

    // Starts `threads` worker threads (at least one). No other thread is ever started.
    explicit Executor(std::size_t threads = 2);
    // Same as shutdown().
    ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    // Queues `task` to run as soon as a worker is free; tasks start in the order they were
    // posted. Tasks and every callback they invoke run on a worker thread, never on the caller's:
    // a user-interface layer marshals results to its own thread itself. A task that throws is
    // abandoned and the exception dropped; the pool keeps running. Returns false (and drops the
    // task) once shutdown has begun.
    bool post(Task task);

    // Queues `task` to run once `delay` has passed. Timers due at the same instant run in the
    // order they were posted. Returns false (and drops the task) once shutdown has begun.
    bool post_after(std::chrono::milliseconds delay, Task task);

    // True once shutdown has begun: long tasks may poll it to give up early.
    bool stopping() const { return stopping_.load(); }

    // Orderly stop: refuses new work from now on (posts made by running tasks included), lets
    // the workers finish every task already queued, drops the timers that are not yet due (they
    // are destroyed without running) and joins the workers. Idempotent. Must not be called from
    // a task of this executor.
    void shutdown();

  private:
    struct Timer {
        Clock::time_point due;
        std::uint64_t sequence = 0;
        Task task;
    };
    struct LaterFirst {
        bool operator()(const Timer& a, const Timer& b) const {
            return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
        }
    };

    void work();
    // Moves every due timer to the ready queue; the caller holds mutex_.
    void release_due_timers(Clock::time_point now);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> ready_;
    std::priority_queue<Timer, std::vector<Timer>, LaterFirst> timers_;
    std::uint64_t next_sequence_ = 0;
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> workers_;
    std::mutex join_mutex_;
};

}  // namespace orva::base
