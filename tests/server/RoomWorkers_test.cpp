#include "server/RoomWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Waits (bounded) until the condition holds.
template <class F> bool waitFor(F condition) {
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

} // namespace

// A pause asked of one worker parks that worker alone: the other goes on with its turns, and
// what is filled for the parked one is held back until it resumes, then handed over.
TEST(RoomWorkers, OneWorkerParksWhileTheOtherRunsOn) {
    server::RoomWorkers workers(2);
    std::atomic<int> turns[2] = {0, 0};
    std::atomic<int> taken[2] = {0, 0};
    workers.start([&](int w) {
        while (!workers.stopping()) {
            if (workers.pauseAsked(w)) {
                workers.park(w);
                continue;
            }
            server::RoomWorkers::Batch* batches = workers.take(w);
            for (auto* b = batches; b; b = b->next)
                taken[w] += static_cast<int>(b->datagrams.size());
            workers.giveBack(w, batches);
            ++turns[w];
            workers.sleepUntil(w, Clock::now() + std::chrono::milliseconds(1));
        }
    });

    workers.askPause(0);
    ASSERT_TRUE(waitFor([&] { return workers.parked(0); }));
    EXPECT_FALSE(workers.parked(1));
    const int parkedTurns = turns[0];
    const int otherTurns = turns[1];
    workers.filling(0).datagrams.push_back({nullptr, 0, 0, 0});
    workers.filling(1).datagrams.push_back({nullptr, 0, 0, 0});
    workers.publish();
    EXPECT_TRUE(waitFor([&] { return taken[1] == 1 && turns[1] > otherTurns + 5; }))
        << "the other worker runs on and takes what it was handed";
    EXPECT_EQ(turns[0], parkedTurns) << "the parked worker takes no turn";
    EXPECT_FALSE(workers.handed(0)) << "what was filled for it is held back";
    EXPECT_EQ(taken[0], 0);

    workers.resume(0);
    EXPECT_TRUE(waitFor([&] { return taken[0] == 1 && turns[0] > parkedTurns; }))
        << "once resumed it takes what was held back";

    // All at once (the start of a drain): every worker parks, and every one goes on after.
    workers.askPause();
    ASSERT_TRUE(waitFor([&] { return workers.allParked(); }));
    workers.resume();
    const int before = turns[0] + turns[1];
    EXPECT_TRUE(waitFor([&] { return turns[0] + turns[1] > before + 4; }));
    workers.stop();
}
