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

// A full table makes room for a newcomer by forgetting the oldest source that has no proven
// session; kept sources are never pushed out nor swept while kept.
TEST(Throttle, AFullTablePushesOutItsOldestUnkeptSource) {
    server::Throttle throttle(10, 5, 3);
    EXPECT_TRUE(throttle.admit(1, 0));
    throttle.keep(1, 0);
    EXPECT_TRUE(throttle.admit(2, 0));
    EXPECT_TRUE(throttle.admit(3, 0));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(throttle.admit(1, 0)) << "the kept source's burst";
    EXPECT_FALSE(throttle.admit(1, 0)) << "its bucket is still the one it had";

    EXPECT_TRUE(throttle.admit(4, 0)) << "a newcomer is let in";
    EXPECT_EQ(throttle.trackedSources(), 3u);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(throttle.admit(3, 0)) << "3 is still tracked";
    EXPECT_FALSE(throttle.admit(3, 0));
    EXPECT_TRUE(throttle.admit(2, 0)) << "2 was pushed out: a fresh bucket";

    // Only kept sources: a newcomer waits.
    server::Throttle full(10, 5, 1);
    full.keep(7, 0);
    EXPECT_FALSE(full.admit(8, 0));
    full.letGo(7);
    EXPECT_TRUE(full.admit(8, 0));

    throttle.sweep(server::Throttle::IDLE_MS + 1);
    EXPECT_EQ(throttle.trackedSources(), 1u) << "the kept source stays";
}

TEST(Throttle, NoticesAreDueOncePerPeriodAndSource) {
    server::Throttle throttle(10, 5, 10);
    EXPECT_TRUE(throttle.noticeDue(1, 0, 1000));
    EXPECT_FALSE(throttle.noticeDue(1, 999, 1000));
    EXPECT_TRUE(throttle.noticeDue(2, 999, 1000)) << "each source on its own";
    EXPECT_TRUE(throttle.noticeDue(1, 1000, 1000));
}

// A session admits its datagrams through the bucket keep() gave: it is the source's own (one
// burst for both ways in), and it stays put while a crowd of newcomers churns the table.
TEST(Throttle, AKeptSourcesBucketIsItsOwnAndStaysPut) {
    server::Throttle throttle(10, 5, 4);
    EXPECT_TRUE(throttle.admit(1, 0));
    server::TokenBucket* kept = throttle.keep(1, 0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(throttle.keep(1, 0), kept) << "keeping again gives the same bucket";
    for (uint64_t source = 2; source < 2000; ++source) throttle.admit(source, 0);
    throttle.sweep(server::Throttle::IDLE_MS * 2);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(throttle.admit(*kept, 0));
    EXPECT_TRUE(throttle.admit(1, 0)) << "by key: the same bucket, its last token";
    EXPECT_FALSE(throttle.admit(*kept, 0));
    EXPECT_FALSE(throttle.admit(1, 0));
    EXPECT_TRUE(throttle.admit(*kept, 100)) << "ten a second";
}
