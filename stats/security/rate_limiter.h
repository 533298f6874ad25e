// Token buckets by key (a client address, a session ticket): each key may make `rate` requests a
// second on average and `burst` at once. In memory: with several server processes each keeps its
// own buckets, so a client behind the load balancer may reach up to one limit per process.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace stats {

struct RateLimit {
    double rate = 0;   // requests a second; 0 turns the limit off
    double burst = 0;  // requests at once after a quiet time; at least 1
};

class RateLimiter {
public:
    explicit RateLimiter(RateLimit limit) : limit_(limit) {}

    /// Takes one request from the bucket of `key` at `now_ms`. Answers 0 when it may go on, else
    /// the whole seconds to wait before the next one would be let through (at least 1).
    int64_t take(std::string_view key, int64_t now_ms);

    bool enabled() const { return limit_.rate > 0; }

private:
    struct Bucket {
        double tokens = 0;
        int64_t updated_ms = 0;
    };
    // Sharded so the server's threads rarely wait on one another.
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, Bucket> buckets;
        size_t prune_at = prune_size;  // twice what a prune left, so pruning stays rare
    };
    static constexpr size_t shard_count = 16;
    // A shard this large drops the buckets that have filled up again: they are as good as new.
    static constexpr size_t prune_size = 50'000;

    void prune(Shard& shard, int64_t now_ms);

    RateLimit limit_;
    std::array<Shard, shard_count> shards_;
};

}  // namespace stats
