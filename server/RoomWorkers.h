#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace server {

// The threads the rooms run on. The loop hands them one round of work at a time: run() calls
// the job once for every worker (the calling thread is worker 0) and returns when all of them
// are done, so that between two rounds the caller alone touches the rooms. A round costs one
// wake-up per worker, not a lock per datagram.
class RoomWorkers {
public:
    // At least one worker; `count` - 1 threads are started.
    explicit RoomWorkers(int count);
    ~RoomWorkers();
    RoomWorkers(const RoomWorkers&) = delete;
    RoomWorkers& operator=(const RoomWorkers&) = delete;

    int count() const { return _count; }
    // Which worker a room is on.
    int workerOf(int room) const { return room % _count; }
    // job(worker) for every worker at once; returns when every call has returned.
    void run(const std::function<void(int worker)>& job);

    // The machine's cores, as the default worker count.
    static int machineCores();

private:
    void serve(int worker);

    int _count;
    std::vector<std::thread> _threads;
    const std::function<void(int)>* _job = nullptr;
    std::atomic<uint64_t> _round{0};
    std::atomic<int> _busy{0};
    std::atomic<bool> _stop{false};
};

} // namespace server
