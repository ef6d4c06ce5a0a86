#include "game/simulation/Random.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using iocore::RandomStream;

// A room's own generator must draw what the C library's would from the same seed, so that a
// seeded server plays the rules exactly as they were tuned, only without sharing the stream.
TEST(RandomStreamTest, DrawsWhatTheCLibraryDrawsFromTheSameSeed) {
    for (unsigned seed : {0u, 1u, 7u, 4242u, 0x7FFFFFFFu, 0x80000001u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        std::srand(seed);
        std::vector<int> expected;
        for (int i = 0; i < 1000; ++i) expected.push_back(std::rand());
        RandomStream stream(seed);
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(stream.next(), expected[static_cast<size_t>(i)]);
    }
}

TEST(RandomStreamTest, StreamsDoNotDisturbEachOtherNorTheCLibrary) {
    std::srand(5);
    const int first = std::rand();
    std::srand(5);
    RandomStream a(5), b(5);
    std::vector<int> fromA;
    for (int i = 0; i < 50; ++i) {
        fromA.push_back(a.next());
        b.next();
        b.next(); // b runs twice as fast
    }
    RandomStream fresh(5);
    for (int drawn : fromA) EXPECT_EQ(fresh.next(), drawn);
    EXPECT_EQ(std::rand(), first) << "the C library's stream is untouched";
}
