// A pool of database connections shared by the server's threads: a thread takes one for a request
// and gives it back, so the number of connections never exceeds the threads that use them at once.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "stats/storage/sql.h"

namespace stats {

class ConnectionPool {
public:
    using Factory = std::function<std::unique_ptr<SqlConnection>()>;

    /// At most `limit` connections, each made by `factory` (which throws SqlError) when first needed.
    ConnectionPool(Factory factory, int limit) : factory_(std::move(factory)), limit_(limit) {}

    /// A connection lent to one thread; back to the pool when the lease ends, unless `discard` was
    /// called because the connection broke.
    class Lease {
    public:
        Lease(ConnectionPool& pool, std::unique_ptr<SqlConnection> connection)
            : pool_(&pool), connection_(std::move(connection)) {}
        Lease(Lease&& other) noexcept : pool_(std::exchange(other.pool_, nullptr)), connection_(std::move(other.connection_)) {}
        Lease& operator=(Lease&&) = delete;
        ~Lease() {
            if (pool_) pool_->give_back(std::move(connection_));
        }
        SqlConnection& operator*() const { return *connection_; }
        SqlConnection* operator->() const { return connection_.get(); }
        void discard() { connection_.reset(); }

    private:
        ConnectionPool* pool_;
        std::unique_ptr<SqlConnection> connection_;
    };

    /// Waits while every connection is lent and the limit is reached.
    Lease take() {
        std::unique_lock lock(mutex_);
        available_.wait(lock, [&] { return !idle_.empty() || open_ < limit_; });
        if (!idle_.empty()) {
            auto connection = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(connection));
        }
        ++open_;
        lock.unlock();
        try {
            return Lease(*this, factory_());
        } catch (...) {
            lock.lock();
            --open_;
            available_.notify_one();
            throw;
        }
    }

private:
    void give_back(std::unique_ptr<SqlConnection> connection) {
        {
            std::lock_guard lock(mutex_);
            if (connection) idle_.push_back(std::move(connection));
            else --open_;
        }
        available_.notify_one();
    }

    Factory factory_;
    const int limit_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<SqlConnection>> idle_;
    int open_ = 0;  // connections made and not discarded, lent or idle
};

}  // namespace stats
