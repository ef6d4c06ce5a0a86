/*
 * Carries batches of datagrams from the network thread to the room workers, and halts a worker
 * while its rooms are touched from outside. A batch goes round: filled, pushed on the lane's
 * handed list, taken and put in order by the worker, then given back as a spare. Pauses are
 * counted, so a parked worker waits until the count of finished pauses reaches the one it parked
 * for.
 */
#include "server/RoomWorkers.h"

#include <algorithm>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>

namespace server {

RoomWorkers::RoomWorkers(int count) : _count(std::max(count, 1)) {
    for (int w = 0; w < _count; ++w) {
        _lanes.push_back(std::make_unique<Lane>());
        if (threaded()) _lanes.back()->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
}

RoomWorkers::~RoomWorkers() {
    // Joined before the descriptors close, since running workers poll them.
    stop();
    for (auto& lane : _lanes)
        if (lane->wakeFd >= 0) ::close(lane->wakeFd);
}

int RoomWorkers::machineCores() {
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// Each thread gets its own copy of the loop. Linux takes thread names of at most 15 characters:
// the prefix uses 11, which leaves four digits for the number.
void RoomWorkers::start(std::function<void(int)> loop) {
    if (!threaded() || !_threads.empty()) return;
    for (int w = 0; w < _count; ++w)
        _threads.emplace_back([loop, w] {
            // Named, so that a profile or top -H tells the workers from the other threads.
            pthread_setname_np(pthread_self(), ("zorvo-room-" + std::to_string(w)).c_str());
            loop(w);
        });
}

void RoomWorkers::stop() {
    _stop.store(true, std::memory_order_release);
    for (auto& lane : _lanes) {
        // The wait in park() returns only on a changed value, so the count moves before the
        // notify; a notify alone would leave the worker waiting.
        lane->resumed.fetch_add(1);
        lane->resumed.notify_all();
        wake(*lane, true);
    }
    // Blocks until each loop returns. The list is then cleared, so a second stop(), such as the
    // destructor's, has nothing to join.
    for (std::thread& t : _threads) t.join();
    _threads.clear();
}

// Puts a whole chain, which must not be null, in front of the list. A failed exchange reloads
// head, so the link is set again on each try.
void RoomWorkers::push(std::atomic<Batch*>& list, Batch* batches) {
    Batch* last = batches;
    while (last->next) last = last->next;
    Batch* head = list.load(std::memory_order_relaxed);
    do {
        last->next = head;
    } while (!list.compare_exchange_weak(head, batches, std::memory_order_seq_cst,
                                         std::memory_order_relaxed));
}

void RoomWorkers::wake(Lane& lane, bool always) {
    if (lane.wakeFd < 0) return;
    // A worker about to sleep says so before it looks for work one last time; whoever hands
    // it work afterwards sees that and wakes it.
    if (!lane.asleep.exchange(false, std::memory_order_seq_cst) && !always) return;
    const uint64_t one = 1;
    (void)!::write(lane.wakeFd, &one, sizeof one);
}

RoomWorkers::Batch& RoomWorkers::filling(int worker) {
    Lane& lane = *_lanes[static_cast<size_t>(worker)];
    if (!lane.filling) {
        // The worker's returned batches are fetched, all in one exchange, only when the thread's
        // own spares have run out.
        if (!lane.free) lane.free = lane.spare.exchange(nullptr, std::memory_order_acquire);
        if (lane.free) {
            lane.filling = lane.free;
            // Must come before next is cleared below, or the rest of the spares would be lost.
            lane.free = lane.free->next;
        } else {
            lane.owned.push_back(std::make_unique<Batch>());
            lane.filling = lane.owned.back().get();
        }
        lane.filling->next = nullptr;
        lane.filling->datagrams.clear();
        lane.filling->bytes.clear();
    }
    return *lane.filling;
}

void RoomWorkers::publish(Lane& lane) {
    if (!lane.filling || lane.filling->empty()) return;
    push(lane.handed, lane.filling);
    lane.filling = nullptr;
    wake(lane, false);
}

void RoomWorkers::publish() {
    for (auto& lane : _lanes)
        if (!lane->holding) publish(*lane);
}

void RoomWorkers::askPause(int worker) {
    Lane& lane = *_lanes[static_cast<size_t>(worker)];
    publish(lane);
    if (!threaded() || lane.holding) return;
    lane.holding = true;
    lane.asked.fetch_add(1, std::memory_order_seq_cst);
    wake(lane, false);
}

bool RoomWorkers::parked(int worker) const {
    return !threaded() ||
           _lanes[static_cast<size_t>(worker)]->isParked.load(std::memory_order_acquire);
}

void RoomWorkers::resume(int worker) {
    Lane& lane = *_lanes[static_cast<size_t>(worker)];
    if (!threaded() || !lane.holding) return;
    lane.holding = false;
    lane.isParked.store(false, std::memory_order_relaxed);
    // Catches up with asked: pause 3 ends by storing 3. The release lets the worker see what was
    // changed in its rooms meanwhile.
    lane.resumed.store(lane.asked.load(std::memory_order_relaxed), std::memory_order_release);
    lane.resumed.notify_all();
    publish(lane);
}

void RoomWorkers::askPause() {
    for (int w = 0; w < _count; ++w) askPause(w);
}

bool RoomWorkers::allParked() const {
    for (int w = 0; w < _count; ++w)
        if (!parked(w)) return false;
    return true;
}

void RoomWorkers::resume() {
    for (int w = 0; w < _count; ++w) resume(w);
}

void RoomWorkers::forget(const Session* session) {
    for (auto& lane : _lanes) {
        if (!lane->filling) continue;
        // Only the session is blanked; the entry and its bytes stay, and the handler skips a null
        // session.
        for (Datagram& d : lane->filling->datagrams)
            if (d.session == session) d.session = nullptr;
    }
}

RoomWorkers::Batch* RoomWorkers::take(int worker) {
    Batch* newestFirst =
        _lanes[static_cast<size_t>(worker)]->handed.exchange(nullptr, std::memory_order_acquire);
    // Pushing puts the newest in front: C, B, A is turned into A, B, C, so batches are handled in
    // the order they were handed over.
    Batch* oldestFirst = nullptr;
    while (newestFirst) {
        Batch* next = newestFirst->next;
        newestFirst->next = oldestFirst;
        oldestFirst = newestFirst;
        newestFirst = next;
    }
    return oldestFirst;
}

void RoomWorkers::giveBack(int worker, Batch* batches) {
    if (!batches) return;
    Lane& lane = *_lanes[static_cast<size_t>(worker)];
    if (!threaded()) {
        // The network thread is the worker: its spares are its own.
        Batch* last = batches;
        while (last->next) last = last->next;
        last->next = lane.free;
        lane.free = batches;
        return;
    }
    push(lane.spare, batches);
}

bool RoomWorkers::pauseAsked(int worker) const {
    const Lane& lane = *_lanes[static_cast<size_t>(worker)];
    // With asked at 3 and parkedFor at 2 a pause is still to be taken; park() makes them equal.
    return lane.asked.load(std::memory_order_acquire) != lane.parkedFor;
}

void RoomWorkers::park(int worker) {
    Lane& lane = *_lanes[static_cast<size_t>(worker)];
    const uint64_t pause = lane.asked.load(std::memory_order_acquire);
    lane.parkedFor = pause;
    // The release pairs with the acquire in parked(), so the network thread sees what this worker
    // did to its rooms.
    lane.isParked.store(true, std::memory_order_release);
    for (uint64_t resumed = lane.resumed.load(std::memory_order_acquire);
         resumed < pause && !stopping(); resumed = lane.resumed.load(std::memory_order_acquire))
        lane.resumed.wait(resumed, std::memory_order_acquire);
}

void RoomWorkers::sleepUntil(int worker, std::chrono::steady_clock::time_point deadline) {
    Lane& lane = *_lanes[static_cast<size_t>(worker)];
    if (lane.wakeFd < 0) return;
    // Raised before the last look for work, while a hand-over pushes first and reads the flag
    // second: at least one side sees the other, so no batch is slept through.
    lane.asleep.store(true, std::memory_order_seq_cst);
    if (lane.handed.load(std::memory_order_seq_cst) || pauseAsked(worker) || stopping()) {
        lane.asleep.store(false, std::memory_order_relaxed);
        return;
    }
    const auto left = deadline - std::chrono::steady_clock::now();
    // A deadline already past gives 0, and ppoll then returns at once.
    const int64_t ns =
        std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
    const timespec timeout{static_cast<time_t>(ns / 1000000000),
                           static_cast<long>(ns % 1000000000)};
    pollfd p{lane.wakeFd, POLLIN, 0};
    if (::ppoll(&p, 1, &timeout, nullptr) > 0) {
        // Reading sets the descriptor's count back to 0; left standing, it would end the next
        // sleep at once.
        uint64_t count = 0;
        (void)!::read(lane.wakeFd, &count, sizeof count);
    }
    lane.asleep.store(false, std::memory_order_relaxed);
}

} // namespace server
