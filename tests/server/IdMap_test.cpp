#include "server/IdMap.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using server::IdMap;

namespace {

// Every entry of the table, as a sorted map, checked against what each id finds.
std::map<uint32_t, int> contents(IdMap<int>& table) {
    std::map<uint32_t, int> out;
    table.forEach([&](uint32_t id, int value) {
        EXPECT_TRUE(out.emplace(id, value).second) << "id " << id << " listed twice";
        EXPECT_EQ(*table.find(id), value);
    });
    EXPECT_EQ(out.size(), table.size());
    return out;
}

} // namespace

// Many ids coming and going in a table that grows through several sizes, with long probe runs
// (ids of neighbouring spots, as the pellets around a client are), against a plain map.
TEST(IdMap, KeepsWhatAMapKeepsThroughInsertsAndErasures) {
    std::mt19937 random(11);
    IdMap<int> table;
    std::map<uint32_t, int> reference;
    const uint32_t spots[] = {0u, 0xFFFFFFFFu, 0x00010001u};
    for (uint32_t id : spots) table[id] = static_cast<int>(id & 7);
    for (uint32_t id : spots) reference[id] = static_cast<int>(id & 7);
    for (int i = 0; i < 40000; ++i) {
        // Spots on a small patch of the arena: x and y packed as pellet ids are.
        const uint32_t x = random() % 40, y = random() % 40;
        const uint32_t id = ((x * 20) << 16) | (y * 20);
        switch (random() % 3) {
        case 0:
        case 1:
            table[id] = i;
            reference[id] = i;
            break;
        default:
            EXPECT_EQ(table.erase(id), reference.erase(id) == 1);
        }
        ASSERT_EQ(table.count(id), reference.count(id)) << "after step " << i;
        if (i % 5000 == 0) {
            ASSERT_EQ(contents(table), reference);
        }
    }
    EXPECT_EQ(contents(table), reference);

    table.clear();
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.find(0u), nullptr);
}
