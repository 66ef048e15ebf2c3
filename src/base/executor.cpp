#include "base/executor.h"

#include <algorithm>
#include <utility>

namespace orva::base {

Executor::Executor(std::size_t threads, std::size_t max_threads,
                   std::chrono::milliseconds idle_limit)
    : base_threads_(std::max<std::size_t>(threads, 1)),
      max_threads_(std::max(max_threads, base_threads_)),
      idle_limit_(idle_limit) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < base_threads_; ++i) {
        ++idle_;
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
        grow();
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
        grow();
    }
    // Every idle worker recomputes its deadline: the new timer may be the earliest.
    wake_.notify_all();
    return true;
}

std::size_t Executor::thread_count() {
    std::lock_guard lock(mutex_);
    return workers_.size();
}

void Executor::release_due_timers(Clock::time_point now) {
    while (!timers_.empty() && timers_.top().due <= now) {
        // priority_queue::top is const; the task is moved out through a copy of the handle.
        Timer timer = timers_.top();
        timers_.pop();
        ready_.push_back(std::move(timer.task));
    }
}

void Executor::grow() {
    if (stopping_.load()) {
        return;
    }
    // Retired workers have already let go of the lock: joining them here is short.
    for (auto& thread : retired_) {
        thread.join();
    }
    retired_.clear();
    const std::size_t wanted = ready_.size() + (timers_.empty() ? 0 : 1);
    while (idle_ < wanted && workers_.size() < max_threads_) {
        ++idle_;
        workers_.emplace_back([this] { work(); });
    }
}

void Executor::retire() {
    const auto self = std::this_thread::get_id();
    const auto found = std::find_if(workers_.begin(), workers_.end(),
                                    [&](const std::thread& t) { return t.get_id() == self; });
    if (found != workers_.end()) {
        retired_.push_back(std::move(*found));
        workers_.erase(found);
    }
    --idle_;
}

void Executor::work() {
    std::unique_lock lock(mutex_);
    auto idle_since = Clock::now();
    for (;;) {
        const auto now = Clock::now();
        release_due_timers(now);
        if (!ready_.empty()) {
            Task task = std::move(ready_.front());
            ready_.pop_front();
            --idle_;
            // The rest of the queue and the timers may now lack a free worker.
            grow();
            lock.unlock();
            try {
                task();
            } catch (...) {
                // A failing task must not take the pool down with it.
            }
            // Destroy what the task captured before taking the lock again.
            task = nullptr;
            lock.lock();
            ++idle_;
            idle_since = Clock::now();
            continue;
        }
        if (stopping_.load()) {
            return;
        }
        const bool extra = workers_.size() > base_threads_;
        if (extra && now - idle_since >= idle_limit_ && (timers_.empty() || idle_ > 1)) {
            retire();
            return;
        }
        auto deadline = Clock::time_point::max();
        if (extra) {
            deadline = idle_since + idle_limit_;
        }
        if (!timers_.empty()) {
            deadline = std::min(deadline, timers_.top().due);
        }
        if (deadline == Clock::time_point::max()) {
            wake_.wait(lock);
        } else {
            wake_.wait_until(lock, deadline);
        }
    }
}

void Executor::shutdown() {
    std::lock_guard join_lock(join_mutex_);
    std::priority_queue<Timer, std::vector<Timer>, LaterFirst> dropped;
    std::list<std::thread> workers;
    std::vector<std::thread> retired;
    {
        std::lock_guard lock(mutex_);
        if (!stopping_.exchange(true)) {
            release_due_timers(Clock::now());
            std::swap(dropped, timers_);
        }
        // No worker starts or leaves once stopping: these are all of them.
        workers.swap(workers_);
        retired.swap(retired_);
    }
    wake_.notify_all();
    for (auto& worker : workers) {
        if (worker.joinable()) {
            worker.join();
        }
    }
    for (auto& worker : retired) {
        worker.join();
    }
    // `dropped` is destroyed here, outside the queue lock: a captured object's destructor may
    // post again (and be refused) without deadlocking.
}

}  // namespace orva::base
