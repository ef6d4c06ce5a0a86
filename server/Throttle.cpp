/*
 * Limits datagrams per source with token buckets that are refilled from the caller's clock on use,
 * without a timer. A source sits in _age exactly while it is not kept: entry() and letGo() append
 * it, while keep(), sweep() and the push-out in entry() take it out.
 */
#include "server/Throttle.h"

#include <algorithm>

namespace server {

void TokenBucket::refill(int64_t nowMs) {
    if (nowMs <= _lastMs) return;
    // At rate 50, 20 ms add one token. Fractions are saved up too, so frequent calls lose nothing
    // to rounding.
    _tokens = std::min(_burst, _tokens + static_cast<double>(nowMs - _lastMs) * _rate / 1000.0);
    _lastMs = nowMs;
}

bool TokenBucket::take(int64_t nowMs) {
    refill(nowMs);
    if (_tokens < 1.0) return false;
    _tokens -= 1.0;
    return true;
}

bool TokenBucket::ready(int64_t nowMs) {
    refill(nowMs);
    return _tokens >= 1.0;
}

Throttle::Throttle(int rate, int burst, size_t maxSources)
    : _rate(rate), _burst(std::max(burst, 1)), _maxSources(std::max<size_t>(maxSources, 1)) {}

Throttle::Source* Throttle::entry(uint64_t source, int64_t nowMs) {
    auto it = _sources.find(source);
    if (it != _sources.end()) return &it->second;
    if (_sources.size() >= _maxSources) {
        if (_age.empty()) return nullptr;
        // The front key must be read before it is popped. Places in _age follow insertion, not
        // use, so a busy source can be pushed out too.
        _sources.erase(_age.front());
        _age.pop_front();
    }
    Source& made = _sources[source];
    made.bucket = TokenBucket(_rate, _burst, nowMs);
    made.age = _age.insert(_age.end(), source);
    return &made;
}

bool Throttle::admit(uint64_t source, int64_t nowMs) {
    Source* s = entry(source, nowMs);
    if (s && s->bucket.take(nowMs)) return true;
    ++_refused;
    return false;
}

bool Throttle::admit(TokenBucket& kept, int64_t nowMs) {
    if (kept.take(nowMs)) return true;
    ++_refused;
    return false;
}

TokenBucket* Throttle::keep(uint64_t source, int64_t nowMs) {
    Source* s = entry(source, nowMs);
    if (!s) return nullptr;
    if (!s->kept) {
        // This leaves s->age invalid, so a repeated keep() must skip the erase; letGo() sets it
        // anew.
        _age.erase(s->age);
        s->kept = true;
    }
    return &s->bucket;
}

void Throttle::letGo(uint64_t source) {
    auto it = _sources.find(source);
    if (it == _sources.end() || !it->second.kept) return;
    it->second.kept = false;
    it->second.age = _age.insert(_age.end(), source);
}

bool Throttle::noticeDue(uint64_t source, int64_t nowMs, int64_t periodMs) {
    Source* s = entry(source, nowMs);
    // noticeMs starts far in the past, so a first notice is due at once; the halved minimum keeps
    // this subtraction from overflowing.
    if (!s || nowMs - s->noticeMs < periodMs) return false;
    s->noticeMs = nowMs;
    return true;
}

void Throttle::sweep(int64_t nowMs) {
    for (auto it = _sources.begin(); it != _sources.end();) {
        Source& s = it->second;
        if (!s.kept && nowMs - s.bucket.lastMs() > IDLE_MS) {
            _age.erase(s.age);
            it = _sources.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace server
