#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace engine {

// Work handed to the main thread by workers (HTTP completions). Workers post; the director
// drains the queue once per frame, so game code only ever runs on the main thread.
class MainThreadQueue {
public:
    static MainThreadQueue& shared();

    void post(std::function<void()> work);
    // Runs everything posted so far, in posting order. Work posted while draining runs on the
    // next drain. Returns how many items ran.
    size_t drain();
    size_t pending() const;

private:
    mutable std::mutex _mutex;
    std::vector<std::function<void()>> _items;
};

} // namespace engine
