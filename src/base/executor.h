// The asynchronous run time: a pool of worker threads running posted tasks and timers. Probes,
// the asynchronous commands and the update client run their blocking work here; the
// user-interface thread never waits on the network.
//
// A pool may grow with its work: when a task is ready and every worker is busy, another worker
// starts (up to a cap), so that a task blocked on a silent server never holds back the next one;
// workers above the base count leave again after a while without work.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace orva::base {

// The application's run time: two workers, growing to at most sixteen while network tasks wait
// on their servers (each bounded by its own time limit).
inline constexpr std::size_t RUN_TIME_THREADS = 2;
inline constexpr std::size_t RUN_TIME_MAX_THREADS = 16;

class Executor {
  public:
    using Task = std::function<void()>;
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds DEFAULT_IDLE_LIMIT{30000};

    // Starts `threads` worker threads (at least one). With `max_threads` above `threads`, the
    // pool grows up to `max_threads` workers while every worker is busy and tasks or timers
    // wait; a worker above `threads` leaves after `idle_limit` without work. Otherwise (the
    // default) the pool keeps exactly `threads` workers.
    explicit Executor(std::size_t threads = 2, std::size_t max_threads = 0,
                      std::chrono::milliseconds idle_limit = DEFAULT_IDLE_LIMIT);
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

    // The workers alive now.
    std::size_t thread_count();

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
    // Starts workers until every ready task, and the timers, have a free worker waiting for
    // them (within the cap); the caller holds mutex_.
    void grow();
    // Leaves the pool: the calling worker hands its thread object over to be joined later; the
    // caller holds mutex_ and returns from work() right after.
    void retire();

    const std::size_t base_threads_;
    const std::size_t max_threads_;
    const std::chrono::milliseconds idle_limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> ready_;
    std::priority_queue<Timer, std::vector<Timer>, LaterFirst> timers_;
    std::uint64_t next_sequence_ = 0;
    std::atomic<bool> stopping_{false};
    std::size_t idle_ = 0;  // workers not running a task
    std::list<std::thread> workers_;
    std::vector<std::thread> retired_;  // workers that left, not yet joined
    std::mutex join_mutex_;
};

}  // namespace orva::base
