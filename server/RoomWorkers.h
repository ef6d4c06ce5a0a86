#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace server {

struct Session;

// The threads the rooms run on, each on a loop of its own: it steps its rooms on its own clock,
// handles the traffic handed to it and sends its answers, without waiting for the others. The
// network thread hands each worker its rooms' datagrams in batches through a lock-free list
// (one atomic exchange a batch, not a lock a datagram), and wakes it only when it sleeps.
//
// What touches a room from outside (joins, leaves, the ends the sweep found) happens while that
// room's worker is parked: askPause(worker) asks it to stop between two rooms, it hands what it
// was given to its rooms first, and resume(worker) lets it go on. The other workers run on
// meanwhile; only the start of a drain parks them all. So a room is only ever touched by its
// worker, or by the network thread while its worker is parked.
//
// With one worker no thread is started: the network thread is the worker, calling its turn
// itself, and the hand-off and the pause cost nothing.
class RoomWorkers {
public:
    // A datagram for a room, its bytes copied into the batch's store.
    struct Datagram {
        Session* session;
        uint32_t offset, length;
        int64_t now;
    };
    struct Batch {
        std::vector<Datagram> datagrams;
        std::vector<uint8_t> bytes;
        Batch* next = nullptr;
        bool empty() const { return datagrams.empty(); }
        const uint8_t* data(const Datagram& d) const { return bytes.data() + d.offset; }
    };

    // At least one worker.
    explicit RoomWorkers(int count);
    ~RoomWorkers();
    RoomWorkers(const RoomWorkers&) = delete;
    RoomWorkers& operator=(const RoomWorkers&) = delete;

    int count() const { return _count; }
    // Whether the workers run on threads of their own (more than one worker).
    bool threaded() const { return _count > 1; }
    // Which worker a room is on.
    int workerOf(int room) const { return room % _count; }

    // Starts a thread per worker running loop(worker) (nothing with one worker); stop() ends
    // them, once their loops see stopping().
    void start(std::function<void(int worker)> loop);
    void stop();
    bool stopping() const { return _stop.load(std::memory_order_acquire); }

    // ---- the network thread ----
    // The batch being filled for the worker; handed over by publish().
    Batch& filling(int worker);
    // Hands every batch filled so far to its worker, waking the worker if it sleeps; what is
    // filled for a worker asked to park waits until it resumes.
    void publish();
    // Publishes to the worker, then asks it to park (it handles what it had been handed first);
    // parked() tells when it has. Until resume(worker), what is filled for it is held back.
    void askPause(int worker);
    bool parked(int worker) const;
    void resume(int worker);
    // The same for every worker at once.
    void askPause();
    bool allParked() const;
    void resume();
    // The session ends (while the workers are parked): what was filled for it and not yet
    // handed over is dropped.
    void forget(const Session* session);

    // ---- a worker ----
    // Every batch handed to the worker since its last take, oldest first; each goes back
    // through giveBack() once handled.
    Batch* take(int worker);
    void giveBack(int worker, Batch* batches);
    // Whether batches were handed to the worker since its last take.
    bool handed(int worker) const {
        return _lanes[static_cast<size_t>(worker)]->handed.load(std::memory_order_relaxed) !=
               nullptr;
    }
    // Whether askPause() waits for this worker; then it hands out what it holds and calls park().
    bool pauseAsked(int worker) const;
    // Counts the worker parked and returns when the network thread resumes.
    void park(int worker);
    // Sleeps until the deadline, or until a batch is handed over, a pause is asked or the
    // workers stop.
    void sleepUntil(int worker, std::chrono::steady_clock::time_point deadline);

    // The machine's cores, as the default worker count.
    static int machineCores();

private:
    struct Lane {
        std::atomic<Batch*> handed{nullptr}; // newest first
        std::atomic<Batch*> spare{nullptr};  // given back, for the network thread to reuse
        std::atomic<bool> asleep{false};
        std::atomic<uint64_t> asked{0};   // pauses asked of this worker
        std::atomic<uint64_t> resumed{0}; // pauses over
        std::atomic<bool> isParked{false};
        Batch* filling = nullptr;
        Batch* free = nullptr; // the network thread's own spares
        std::vector<std::unique_ptr<Batch>> owned;
        bool holding = false;   // the network thread's: a pause was asked, not yet over
        uint64_t parkedFor = 0; // the worker's: the last pause it parked for
        int wakeFd = -1;
    };
    static void push(std::atomic<Batch*>& list, Batch* batches);
    void wake(Lane& lane, bool always);
    void publish(Lane& lane);

    int _count;
    std::vector<std::unique_ptr<Lane>> _lanes;
    std::vector<std::thread> _threads;
    std::atomic<bool> _stop{false};
};

} // namespace server
