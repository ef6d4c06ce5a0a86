#include "server/PelletIndex.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>

using server::PelletIndex;

// A crowded cell (more pellets than it holds in place) and its neighbours, with pellets coming,
// going and being placed again on their spots, against a plain map of what should be filed.
TEST(PelletIndex, FilesWhatCameAndForgetsWhatWentHoweverCrowdedACell) {
    PelletIndex index(1000);
    std::map<std::pair<int16_t, int16_t>, uint8_t> filed;
    std::mt19937 random(3);
    for (int i = 0; i < 3000; ++i) {
        // Spots over four cells, most of them in one.
        const bool crowded = random() % 4 != 0;
        const auto x = static_cast<int16_t>(crowded ? random() % 40 : random() % 500);
        const auto y = static_cast<int16_t>(crowded ? random() % 40 : random() % 500);
        if (random() % 3 == 0) {
            index.remove(x, y);
            filed.erase({x, y});
        } else {
            const auto value = static_cast<uint8_t>(random() % 5);
            index.add(x, y, value);
            filed[{x, y}] = value;
        }
        ASSERT_EQ(index.size(), filed.size()) << "after step " << i;
    }
    std::map<std::pair<int16_t, int16_t>, uint8_t> found;
    const PelletIndex::Cells cells = index.cover(250.0f, 250.0f, 250.0f, 250.0f);
    for (int32_t r = cells.r0; r <= cells.r1; ++r)
        for (int32_t c = cells.c0; c <= cells.c1; ++c)
            index.forEachIn(c, r, [&](const PelletIndex::Pellet& p) {
                EXPECT_TRUE(found.emplace(std::make_pair(p.x, p.y), p.value).second);
                EXPECT_EQ(p.id(), protocol::foodId(p.x, p.y));
            });
    EXPECT_EQ(found, filed);
    EXPECT_GT(filed.size(), 100u) << "the crowded cell held far more than it keeps in place";
}
