/*
 * Worker threads sleep on one condition variable and take jobs from a shared deque, whose every
 * access is under the mutex. Stopping only sets a flag: the workers leave once the deque is empty.
 */
#include "stats/base/work_queue.h"

#include <algorithm>

namespace stats {

WorkQueue::WorkQueue(int threads) {
    for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { run(); });
}

WorkQueue::~WorkQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void WorkQueue::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    queued_.notify_one();
}

void WorkQueue::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping, and nothing left to run
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs without the lock, so jobs overlap and may post others. An exception leaving a job
        // would end the process.
        job();
    }
}

}  // namespace stats
