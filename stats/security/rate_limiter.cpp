/*
 * Keeps one token bucket per key, spread by hash over shards that each have their own lock. take
 * refills a bucket from the time passed, then spends a token or answers a wait; prune runs inside
 * take, under the shard's lock.
 */
#include "stats/security/rate_limiter.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace stats {

int64_t RateLimiter::take(std::string_view key, int64_t now_ms) {
    if (!enabled()) return 0;
    Shard& shard = shards_[std::hash<std::string_view>{}(key) % shard_count];
    std::lock_guard lock(shard.mutex);
    if (shard.buckets.size() >= shard.prune_at) prune(shard, now_ms);
    auto it = shard.buckets.find(std::string(key));
    if (it == shard.buckets.end()) it = shard.buckets.emplace(std::string(key), Bucket{limit_.burst, now_ms}).first;
    Bucket& bucket = it->second;
    // A clock that steps back gives nothing back and takes nothing away.
    const double elapsed = static_cast<double>(std::max<int64_t>(0, now_ms - bucket.updated_ms)) / 1000.0;
    bucket.tokens = std::min(limit_.burst, bucket.tokens + elapsed * limit_.rate);
    // Keeping the later time stops an interval from being credited twice after the clock steps
    // back.
    bucket.updated_ms = std::max(bucket.updated_ms, now_ms);
    if (bucket.tokens >= 1) {
        bucket.tokens -= 1;
        return 0;
    }
    // Rounded up so the wait is long enough: 0.25 tokens at rate 0.5 need 1.5 seconds, answered as
    // 2.
    return std::max<int64_t>(1, static_cast<int64_t>(std::ceil((1 - bucket.tokens) / limit_.rate)));
}

void RateLimiter::prune(Shard& shard, int64_t now_ms) {
    std::erase_if(shard.buckets, [&](const auto& item) {
        const Bucket& bucket = item.second;
        const double elapsed = static_cast<double>(std::max<int64_t>(0, now_ms - bucket.updated_ms)) / 1000.0;
        return bucket.tokens + elapsed * limit_.rate >= limit_.burst;
    });
    shard.prune_at = std::max(prune_size, 2 * shard.buckets.size());
}

}  // namespace stats
