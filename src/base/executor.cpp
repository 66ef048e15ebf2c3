#include "base/executor.h"

#include <algorithm>
#include <utility>

namespace orva::base {

Executor::Executor(std::size_t threads) {
    const std::size_t count = std::max<std::size_t>(threads, 1);
    workers_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        workers_.emplace_back([this] { work(); });
    }
}

Executor::~Executor() {
    shutdown();
}

bool Executor::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_.load()) {
            return false;
        }
        ready_.push_back(std::move(task));
    }
    wake_.notify_one();
    return true;
}

bool Executor::post_after(std::chrono::milliseconds delay, Task task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_.load()) {
            return false;
        }
        timers_.push(Timer{Clock::now() + delay, next_sequence_++, std::move(task)});
    }
    // Every idle worker recomputes its deadline: the new timer may be the earliest.
    wake_.notify_all();
    return true;
}

void Executor::release_due_timers(Clock::time_point now) {
    while (!timers_.empty() && timers_.top().due <= now) {
        // priority_queue::top is const; the task is moved out through a copy of the handle.
        Timer timer = timers_.top();
        timers_.pop();
        ready_.push_back(std::move(timer.task));
    }
}

void Executor::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        release_due_timers(Clock::now());
        if (!ready_.empty()) {
            Task task = std::move(ready_.front());
            ready_.pop_front();
            lock.unlock();
            try {
                task();
            } catch (...) {
                // A failing task must not take the pool down with it.
            }
            // Destroy what the task captured before taking the lock again.
            task = nullptr;
            lock.lock();
            continue;
        }
        if (stopping_.load()) {
            return;
        }
        if (timers_.empty()) {
            wake_.wait(lock);
        } else {
            wake_.wait_until(lock, timers_.top().due);
        }
    }
}

void Executor::shutdown() {
    std::lock_guard join_lock(join_mutex_);
    std::priority_queue<Timer, std::vector<Timer>, LaterFirst> dropped;
    {
        std::lock_guard lock(mutex_);
        if (!stopping_.exchange(true)) {
            release_due_timers(Clock::now());
            std::swap(dropped, timers_);
        }
    }
    wake_.notify_all();
    for (auto& worker : workers_) {
        if (worker.joinable()) {
            worker.join();
        }
    }
    // `dropped` is destroyed here, outside the queue lock: a captured object's destructor may
    // post again (and be refused) without deadlocking.
}

}  // namespace orva::base
