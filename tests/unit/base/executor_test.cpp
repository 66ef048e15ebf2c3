/*
 * Checks a thread-pool executor through its public calls: post for immediate tasks, post_after for
 * timers, shutdown, and thread_count. Fixed pools are built from one count, and growing pools from
 * a start count, a cap and an idle limit. The tests park workers on a shared future or on the Gate
 * class, so that the queue and the pool size can be observed at a known moment, and then release
 * them. Log and Gate are the state that tasks share with the test thread, and each guards its
 * fields with a mutex because workers write them from other threads.
 */
#include "base/executor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orva::base {
namespace {

using namespace std::chrono_literals;

// Collects strings from any thread.
class Log {
  public:
    // Takes the entry by value and moves it into the vector; the lock keeps push_back calls from
    // concurrent workers apart.
    void add(std::string entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    // Returns a copy made under the lock, so the caller can compare it without holding the mutex.
    std::vector<std::string> entries() {
        std::lock_guard lock(mutex_);
        return entries_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> entries_;
};

// With one worker and the first task parked on the gate future, all five logging tasks sit in the
// queue together, so the expected 0 to 4 sequence shows the queue drains first in, first out.
TEST(Executor, SingleWorkerRunsTasksInPostingOrder) {
    Log log;
    {
        base::Executor executor(1);
        std::promise<void> gate;
        auto opened = gate.get_future().share();
        // Hold the worker so that every later task is queued before any runs.
        ASSERT_TRUE(executor.post([opened] { opened.wait(); }));
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(executor.post([&log, i] { log.add(std::to_string(i)); }));
        }
        // The gate opens before shutdown so the parked task can return; shutdown then still runs
        // the five queued tasks, and leaving the scope destroys the executor before the log is
        // read.
        gate.set_value();
        executor.shutdown();
    }
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
}

// Two 20ms timers, one 60ms timer and an immediate post must come out as now, early-a, early-b,
// late: the earlier deadline first, and equal deadlines in posting order. The late timer records
// its elapsed time, so firing before 60ms fails the last check.
TEST(Executor, TimersRunByDeadlineThenPostingOrderAndNotEarly) {
    Log log;
    base::Executor executor(1);
    std::promise<void> finished;
    const auto start = base::Executor::Clock::now();
    std::atomic<long long> last_elapsed_ms{0};
    ASSERT_TRUE(executor.post_after(60ms, [&] {
        last_elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                              base::Executor::Clock::now() - start)
                              .count();
        log.add("late");
        finished.set_value();
    }));
    ASSERT_TRUE(executor.post_after(20ms, [&] { log.add("early-a"); }));
    ASSERT_TRUE(executor.post_after(20ms, [&] { log.add("early-b"); }));
    ASSERT_TRUE(executor.post([&] { log.add("now"); }));
    // The 5s limit bounds a hang; the late timer is expected to run last, so once it signals, all
    // four entries should be in the log.
    ASSERT_EQ(finished.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"now", "early-a", "early-b", "late"}));
    EXPECT_GE(last_elapsed_ms.load(), 60);
}

// Each task signals its own promise and then waits for the other's, so both can only finish if two
// workers run them at the same time; a serial pool would leave the first task blocked and the 5s
// wait would fail.
TEST(Executor, WorkersRunTasksConcurrentlyOffTheCallersThread) {
    base::Executor executor(2);
    std::promise<void> first_started;
    std::promise<void> second_started;
    std::mutex ids_mutex;
    std::set<std::thread::id> ids;
    auto note = [&] {
        std::lock_guard lock(ids_mutex);
        ids.insert(std::this_thread::get_id());
    };
    auto second = second_started.get_future().share();
    // Each task waits for the other: they complete only if both run at the same time.
    ASSERT_TRUE(executor.post([&, second] {
        note();
        first_started.set_value();
        second.wait();
    }));
    auto first = first_started.get_future().share();
    ASSERT_TRUE(executor.post([&, first] {
        note();
        second_started.set_value();
        first.wait();
    }));
    ASSERT_EQ(second.wait_for(5s), std::future_status::ready);
    // Reading ids without the lock relies on shutdown having waited for both tasks. Two distinct
    // ids, neither of them the test thread's, show that the tasks ran on separate workers off the
    // caller.
    executor.shutdown();
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids.count(std::this_thread::get_id()), 0u);
}

// The single worker is parked while a second task and a one-hour timer are queued. shutdown is
// called with the gate still shut, so the releaser thread must open it after 20ms. The queued task
// still runs and sees its own post refused, the timer never runs, and its closure is destroyed.
TEST(Executor, ShutdownRunsQueuedTasksDropsFutureTimersAndRefusesNewWork) {
    Log log;
    // The flag is shared so that it outlives the guard and the closure, letting the test see
    // afterwards whether the dropped timer's captured state was destroyed.
    auto destroyed = std::make_shared<std::atomic<bool>>(false);
    struct NoteDestruction {
        std::shared_ptr<std::atomic<bool>> flag;
        ~NoteDestruction() {
            if (flag) {
                *flag = true;
            }
        }
    };
    base::Executor executor(1);
    std::promise<void> gate;
    auto opened = gate.get_future().share();
    ASSERT_TRUE(executor.post([opened] { opened.wait(); }));
    ASSERT_TRUE(executor.post([&] {
        log.add("queued");
        // Posting from a task while the executor stops is refused, not deadlocked.
        log.add(executor.post([] {}) ? "accepted" : "refused");
    }));
    // After guard.reset() only the timer's closure holds the guard, so the flag turns true only
    // when the executor destroys that closure.
    auto guard = std::make_shared<NoteDestruction>(NoteDestruction{destroyed});
    ASSERT_TRUE(executor.post_after(1h, [&log, guard] { log.add("timer"); }));
    guard.reset();
    std::thread releaser([&] {
        std::this_thread::sleep_for(20ms);
        gate.set_value();
    });
    executor.shutdown();
    releaser.join();
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"queued", "refused"}));
    EXPECT_TRUE(destroyed->load()) << "the dropped timer's task was not destroyed";
    // Once shut down, both kinds of post return false rather than queueing.
    EXPECT_FALSE(executor.post([] {}));
    EXPECT_FALSE(executor.post_after(1ms, [] {}));
    executor.shutdown();  // idempotent
}

// The throwing task is first on the only worker, so the second task can run only if the exception
// is contained and the worker keeps taking tasks.
TEST(Executor, ThrowingTaskDoesNotStopThePool) {
    base::Executor executor(1);
    std::promise<void> ran;
    ASSERT_TRUE(executor.post([] { throw std::runtime_error("boom"); }));
    ASSERT_TRUE(executor.post([&] { ran.set_value(); }));
    EXPECT_EQ(ran.get_future().wait_for(5s), std::future_status::ready);
}

// Holds every task that waits on it until opened; counts how many wait at once.
class Gate {
  public:
    // Counts the caller as waiting and updates the peak before blocking; notify_all wakes any
    // reached() caller that shares the condition variable. open_ is never cleared, so once opened
    // every current and later waiter passes straight through.
    void wait() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        peak_ = std::max(peak_, waiting_);
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        --waiting_;
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Waits until `count` tasks wait at once; false after `limit`.
    bool reached(int count, std::chrono::milliseconds limit) {
        // The predicate is rechecked on each notify from wait(); waiters leave once the gate
        // opens, so after open() this can time out.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return waiting_ >= count; });
    }
    // Read after shutdown, this gives the most tasks that were ever blocked at once.
    int peak() {
        std::lock_guard lock(mutex_);
        return peak_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int waiting_ = 0;
    // Highest value waiting_ has reached; it is never lowered.
    int peak_ = 0;
};

// With three tasks parked on the gate, a new task must still run within a second and a 20ms timer
// within two, so the pool is expected to start another worker rather than queue them behind the
// parked ones.
TEST(Executor, GrowingPoolRunsANewTaskAtOnceWhileEveryWorkerIsBlocked) {
    base::Executor executor(base::RUN_TIME_THREADS, base::RUN_TIME_MAX_THREADS);
    Gate gate;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(executor.post([&gate] { gate.wait(); }));
    }
    ASSERT_TRUE(gate.reached(3, 5s));
    std::promise<void> quick;
    const auto posted = base::Executor::Clock::now();
    ASSERT_TRUE(executor.post([&quick] { quick.set_value(); }));
    ASSERT_EQ(quick.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_LT(base::Executor::Clock::now() - posted, 1s);
    // A timer is not held back either.
    std::promise<void> timer;
    ASSERT_TRUE(executor.post_after(20ms, [&timer] { timer.set_value(); }));
    EXPECT_EQ(timer.get_future().wait_for(2s), std::future_status::ready);
    gate.open();
    executor.shutdown();
}

// Six blocking tasks on a pool that starts with 1 and is capped at 3: three run at once, 100ms
// shows no fourth worker appears, and after the gate opens the remaining three run on those same
// workers. A peak of 3 and done of 6 confirm both halves.
TEST(Executor, GrowingPoolStopsAtItsCapAndQueuesTheRest) {
    Gate gate;
    std::atomic<int> done{0};
    {
        base::Executor executor(1, 3);
        for (int i = 0; i < 6; ++i) {
            ASSERT_TRUE(executor.post([&] {
                gate.wait();
                ++done;
            }));
        }
        ASSERT_TRUE(gate.reached(3, 5s));
        std::this_thread::sleep_for(100ms);  // room for a fourth worker that must not come
        EXPECT_EQ(executor.thread_count(), 3u);
        gate.open();
        executor.shutdown();
    }
    EXPECT_EQ(gate.peak(), 3);
    EXPECT_EQ(done.load(), 6);
}

// Four parked tasks grow the pool to its cap of 4. After they return, the three extra workers
// should exit once idle past 50ms, polled every 10ms for up to 5s, leaving the one the pool
// started with.
TEST(Executor, ExtraWorkersLeaveAfterTheirIdleLimit) {
    base::Executor executor(1, 4, 50ms);
    Gate gate;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(executor.post([&gate] { gate.wait(); }));
    }
    ASSERT_TRUE(gate.reached(4, 5s));
    EXPECT_EQ(executor.thread_count(), 4u);
    gate.open();
    const auto deadline = base::Executor::Clock::now() + 5s;
    while (executor.thread_count() > 1 && base::Executor::Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(executor.thread_count(), 1u);
    // The pool grows again afterwards, and still runs timers.
    std::promise<void> ran;
    ASSERT_TRUE(executor.post_after(10ms, [&ran] { ran.set_value(); }));
    EXPECT_EQ(ran.get_future().wait_for(2s), std::future_status::ready);
}

// A pool built from one count, with its worker parked, must leave the second task queued instead
// of starting a helper; ran flips only after the gate opens and shutdown has run the queued task.
TEST(Executor, FixedPoolNeverGrows) {
    base::Executor executor(1);
    Gate gate;
    ASSERT_TRUE(executor.post([&gate] { gate.wait(); }));
    std::atomic<bool> ran{false};
    ASSERT_TRUE(executor.post([&ran] { ran = true; }));
    ASSERT_TRUE(gate.reached(1, 5s));
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(executor.thread_count(), 1u);
    gate.open();
    executor.shutdown();
    EXPECT_TRUE(ran.load());
}

}  // namespace
}  // namespace orva::base
