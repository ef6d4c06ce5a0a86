#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace server {

// A token bucket: `rate` tokens a second, at most `burst` saved up. Times are milliseconds of a
// monotonic clock.
class TokenBucket {
public:
    TokenBucket() = default;
    TokenBucket(double rate, double burst, int64_t nowMs)
        : _tokens(burst), _lastMs(nowMs), _rate(rate), _burst(burst) {}

    // Takes one token; false when none is left (the caller drops what it was for).
    bool take(int64_t nowMs);
    int64_t lastMs() const { return _lastMs; }

private:
    double _tokens = 0.0;
    int64_t _lastMs = 0;
    double _rate = 0.0;
    double _burst = 0.0;
};

// Per-source datagram rate limit. Each source (address and port) has a bucket; datagrams past
// its rate are refused, before any decoding. The table is bounded: when it is full, a source
// not yet in it is refused until idle sources have been swept out, so a flood of forged source
// addresses costs a bounded amount of memory and cannot push out the sources already playing.
class Throttle {
public:
    // Sources silent this long are forgotten by sweep().
    static constexpr int64_t IDLE_MS = 10000;

    Throttle(int rate, int burst, size_t maxSources);

    bool admit(uint64_t source, int64_t nowMs);
    void sweep(int64_t nowMs);

    size_t trackedSources() const { return _buckets.size(); }
    uint64_t refused() const { return _refused; }

private:
    std::unordered_map<uint64_t, TokenBucket> _buckets;
    double _rate;
    double _burst;
    size_t _maxSources;
    uint64_t _refused = 0;
};

} // namespace server
