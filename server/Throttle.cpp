#include "server/Throttle.h"

#include <algorithm>

namespace server {

bool TokenBucket::take(int64_t nowMs) {
    if (nowMs > _lastMs) {
        _tokens = std::min(_burst, _tokens + static_cast<double>(nowMs - _lastMs) * _rate / 1000.0);
        _lastMs = nowMs;
    }
    if (_tokens < 1.0) return false;
    _tokens -= 1.0;
    return true;
}

Throttle::Throttle(int rate, int burst, size_t maxSources)
    : _rate(rate), _burst(std::max(burst, 1)), _maxSources(maxSources) {}

bool Throttle::admit(uint64_t source, int64_t nowMs) {
    auto it = _buckets.find(source);
    if (it == _buckets.end()) {
        if (_buckets.size() >= _maxSources) {
            ++_refused;
            return false;
        }
        it = _buckets.emplace(source, TokenBucket(_rate, _burst, nowMs)).first;
    }
    if (it->second.take(nowMs)) return true;
    ++_refused;
    return false;
}

void Throttle::sweep(int64_t nowMs) {
    for (auto it = _buckets.begin(); it != _buckets.end();) {
        if (nowMs - it->second.lastMs() > IDLE_MS)
            it = _buckets.erase(it);
        else
            ++it;
    }
}

} // namespace server
