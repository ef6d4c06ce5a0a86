#include "engine/base/Ref.h"

#include <algorithm>
#include <cassert>

namespace engine {

Ref::~Ref() = default;

void Ref::retain() {
    _referenceCount.fetch_add(1, std::memory_order_relaxed);
}

void Ref::release() {
    const uint32_t before = _referenceCount.fetch_sub(1, std::memory_order_acq_rel);
    assert(before > 0);
    if (before == 1) delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::shared().add(this);
    return this;
}

AutoreleasePool& AutoreleasePool::shared() {
    // One pool per thread: a thread that steps a world of its own (a game server's room
    // worker) drains what it made without touching the screen thread's objects.
    thread_local AutoreleasePool pool;
    return pool;
}

void AutoreleasePool::add(Ref* object) {
    _objects.push_back(object);
}

void AutoreleasePool::drain() {
    // Releasing can autorelease more objects (a destructor building a replacement), so
    // swap first and drain until the pool stays empty.
    while (!_objects.empty()) {
        std::vector<Ref*> batch;
        batch.swap(_objects);
        for (Ref* r : batch) r->release();
    }
}

bool AutoreleasePool::contains(const Ref* object) const {
    return std::find(_objects.begin(), _objects.end(), object) != _objects.end();
}

} // namespace engine
