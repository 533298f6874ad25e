// A fixed number of threads that run the jobs posted to them, oldest first: for work that waits
// (on a database's answer), so that the threads of an event loop never do.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace stats {

class WorkQueue {
public:
    /// Starts `threads` threads (at least one).
    explicit WorkQueue(int threads);
    /// Runs every job posted so far, then ends the threads.
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    /// Runs `job` on one of the threads. Thread-safe.
    void post(std::function<void()> job);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;  // last: they start once everything above exists
};

}  // namespace stats
