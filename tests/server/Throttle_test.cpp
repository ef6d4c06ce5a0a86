#include "server/Throttle.h"

#include <gtest/gtest.h>

TEST(Throttle, BurstThenRateAndEachSourceOnItsOwn) {
    server::Throttle throttle(10, 5, 100);
    int admitted = 0;
    for (int i = 0; i < 20; ++i) admitted += throttle.admit(1, 1000) ? 1 : 0;
    EXPECT_EQ(admitted, 5) << "the burst";
    EXPECT_TRUE(throttle.admit(2, 1000)) << "another source has its own bucket";
    EXPECT_FALSE(throttle.admit(1, 1050));
    EXPECT_TRUE(throttle.admit(1, 1100)) << "ten a second: one more after 100 ms";
    EXPECT_EQ(throttle.refused(), 16u);
}

TEST(Throttle, AFullTableWaitsForIdleSourcesToBeSwept) {
    server::Throttle throttle(10, 5, 2);
    EXPECT_TRUE(throttle.admit(1, 0));
    EXPECT_TRUE(throttle.admit(2, 0));
    EXPECT_FALSE(throttle.admit(3, 0)) << "no room for a third source";
    EXPECT_TRUE(throttle.admit(1, 0)) << "the sources already known go on";
    throttle.sweep(server::Throttle::IDLE_MS + 1);
    EXPECT_EQ(throttle.trackedSources(), 0u);
    EXPECT_TRUE(throttle.admit(3, server::Throttle::IDLE_MS + 2));
}
