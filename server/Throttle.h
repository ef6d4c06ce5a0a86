#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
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
    // Whether a token is there to take, without taking it.
    bool ready(int64_t nowMs);
    int64_t lastMs() const { return _lastMs; }

private:
    void refill(int64_t nowMs);

    double _tokens = 0.0;
    int64_t _lastMs = 0;
    double _rate = 0.0;
    double _burst = 0.0;
};

// Per-source datagram rate limit. Each source (address and port) has a bucket; datagrams past
// its rate are refused, before any decoding.
//
// The table is bounded. When it is full, a new source pushes out the oldest source that is not
// kept (kept: a source with a session that proved its address), so a flood of forged sources
// costs a bounded amount of memory, never shuts out a newcomer, and never touches the sources
// of the players. Pushing a source out only forgets its bucket: it starts afresh with its next
// datagram.
class Throttle {
public:
    // Sources silent this long are forgotten by sweep(), unless kept.
    static constexpr int64_t IDLE_MS = 10000;

    Throttle(int rate, int burst, size_t maxSources);

    bool admit(uint64_t source, int64_t nowMs);
    // The same for a kept source, by the bucket keep() gave (no look-up).
    bool admit(TokenBucket& kept, int64_t nowMs);
    void sweep(int64_t nowMs);
    // A kept source is neither pushed out nor swept until it is let go; its bucket stays where
    // it is until then (null: the table is full of kept sources, and the source is not kept).
    TokenBucket* keep(uint64_t source, int64_t nowMs);
    void letGo(uint64_t source);
    // For answers a source gets at most once a period (a notice to a stranger): true, and the
    // time noted, when the source's last one is at least `periodMs` old.
    bool noticeDue(uint64_t source, int64_t nowMs, int64_t periodMs);

    size_t trackedSources() const { return _sources.size(); }
    uint64_t refused() const { return _refused; }

private:
    struct Source {
        TokenBucket bucket;
        bool kept = false;
        int64_t noticeMs = INT64_MIN / 2;
        std::list<uint64_t>::iterator age; // its place in _age while not kept
    };

    // The source's entry, made (pushing out the oldest unkept one when full); null when the
    // table is full of kept sources.
    Source* entry(uint64_t source, int64_t nowMs);

    std::unordered_map<uint64_t, Source> _sources;
    std::list<uint64_t> _age; // sources not kept, oldest first
    double _rate;
    double _burst;
    size_t _maxSources;
    uint64_t _refused = 0;
};

} // namespace server
