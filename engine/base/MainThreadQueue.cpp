/*
 * Collects callables under a mutex and runs them in batches on whichever thread calls drain.
 */
#include "engine/base/MainThreadQueue.h"

namespace engine {

MainThreadQueue& MainThreadQueue::shared() {
    static MainThreadQueue queue;
    return queue;
}

void MainThreadQueue::post(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(_mutex);
    _items.push_back(std::move(work));
}

size_t MainThreadQueue::drain() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        batch.swap(_items);
    }
    // The lock is released by now, so work can call post without deadlocking.
    for (auto& work : batch) work();
    return batch.size();
}

size_t MainThreadQueue::pending() const {
    std::lock_guard<std::mutex> lock(_mutex);
    // Leaves out a batch that drain has already taken.
    return _items.size();
}

} // namespace engine
