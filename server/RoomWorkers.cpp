#include "server/RoomWorkers.h"

#include <algorithm>

namespace server {

RoomWorkers::RoomWorkers(int count) : _count(std::max(count, 1)) {
    for (int w = 1; w < _count; ++w) _threads.emplace_back([this, w] { serve(w); });
}

RoomWorkers::~RoomWorkers() {
    _stop.store(true);
    _round.fetch_add(1);
    _round.notify_all();
    for (std::thread& t : _threads) t.join();
}

int RoomWorkers::machineCores() {
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void RoomWorkers::run(const std::function<void(int)>& job) {
    if (_count == 1) {
        job(0);
        return;
    }
    _job = &job;
    _busy.store(_count - 1);
    // The job pointer is published by the round's release.
    _round.fetch_add(1, std::memory_order_release);
    _round.notify_all();
    job(0);
    for (int busy = _busy.load(std::memory_order_acquire); busy != 0;
         busy = _busy.load(std::memory_order_acquire))
        _busy.wait(busy, std::memory_order_acquire);
    _job = nullptr;
}

void RoomWorkers::serve(int worker) {
    uint64_t seen = 0;
    for (;;) {
        uint64_t round = _round.load(std::memory_order_acquire);
        while (round == seen) {
            _round.wait(seen, std::memory_order_acquire);
            round = _round.load(std::memory_order_acquire);
        }
        seen = round;
        if (_stop.load()) return;
        (*_job)(worker);
        if (_busy.fetch_sub(1, std::memory_order_acq_rel) == 1) _busy.notify_one();
    }
}

} // namespace server
