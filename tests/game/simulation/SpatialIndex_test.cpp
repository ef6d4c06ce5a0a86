#include "game/simulation/SpatialIndex.h"

#include "engine/base/Ref.h"
#include "game/simulation/Entity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

using engine::Vec2;
using iocore::SpatialIndex;

namespace {

class SpatialIndexTest : public ::testing::Test {
protected:
    void TearDown() override { engine::AutoreleasePool::shared().drain(); }

    Entity* at(Vec2 p) {
        Entity* e = Entity::create(static_cast<int32_t>(_made.size()));
        e->setPosition(p);
        _made.push_back(e);
        return e;
    }
    static std::set<uint32_t> near(const SpatialIndex& index, Vec2 centre, float reach) {
        std::set<uint32_t> found;
        index.forEachNear(centre, reach,
                          [&](const SpatialIndex::Item& item) { found.insert(item.order); });
        return found;
    }

    std::vector<Entity*> _made;
};

} // namespace

// A query finds whatever stands within its reach, wherever: inside the square, beyond its
// edges, at a non-number position, and an entity listed over its radius from any cell the
// radius reaches.
TEST_F(SpatialIndexTest, NothingWithinReachIsMissedWhereverItStands) {
    SpatialIndex index;
    index.reset(1000.0f, 100.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vec2 spots[] = {{0, 0}, {99.5f, 100.5f}, {-1000, -1000}, {5000, -40}, {-7000, 9000}};
    for (uint32_t i = 0; i < std::size(spots); ++i) index.add(at(spots[i]), i);
    index.add(at({nan, 3}), 5);
    index.add(at({400, 400}), 6, 350.0f); // reaches the cells around (100, 100)

    struct Case {
        Vec2 centre;
        float reach;
        std::set<uint32_t> mustFind;
    };
    const Case cases[] = {
        {{0, 0}, 1.0f, {0}},
        {{100, 100}, 1.0f, {1, 6}},
        {{-990, -990}, 20.0f, {2}},
        {{1200, -40}, 300.0f, {3}}, // beyond the edge, found in the border cells
        {{-6000, 8000}, 2000.0f, {4}},
        {{-999, 0}, 5.0f, {5}}, // NaN sits with the lowest
                                // coordinates
        {{760, 760}, 20.0f, {6}},
    };
    for (const Case& c : cases) {
        const std::set<uint32_t> found = near(index, c.centre, c.reach);
        for (uint32_t order : c.mustFind)
            EXPECT_EQ(found.count(order), 1u) << c.centre.x << "," << c.centre.y << ": " << order;
    }
    EXPECT_EQ(index.size(), 7u);
    EXPECT_TRUE(near(index, {-500, 500}, 10.0f).empty()) << "a far query visits only its cells";
}

// An entity listed by its centre follows its moves; a reset empties the index.
TEST_F(SpatialIndexTest, MovedEntitiesAreFoundWhereTheyAreNow) {
    SpatialIndex index;
    index.reset(1000.0f, 100.0f);
    Entity* walker = at({-800, -800});
    index.add(walker, 0);
    index.add(at({-800, -800}), 1);
    walker->setPosition({750, 650});
    index.moved(walker, 0);
    EXPECT_EQ(near(index, {750, 650}, 1.0f), (std::set<uint32_t>{0}));
    EXPECT_EQ(near(index, {-800, -800}, 1.0f), (std::set<uint32_t>{1}));
    walker->setPosition({755, 652}); // the same cell
    index.moved(walker, 0);
    EXPECT_EQ(near(index, {750, 650}, 1.0f), (std::set<uint32_t>{0}));

    index.reset(1000.0f, 100.0f);
    EXPECT_EQ(index.size(), 0u);
    EXPECT_TRUE(near(index, {750, 650}, 2000.0f).empty());
}

// A move takes one entity out of a cell that holds others, whichever place it had in the cell;
// an order left over from an earlier build, or one whose entity is listed over several cells,
// moves nothing.
TEST_F(SpatialIndexTest, MovesLeaveTheRestOfTheirCellsListed) {
    SpatialIndex index;
    index.reset(1000.0f, 100.0f);
    for (uint32_t i = 0; i < 4; ++i) index.add(at({-850.0f + static_cast<float>(i), -850}), i);
    for (uint32_t moving : {1u, 3u, 0u}) {
        _made[moving]->setPosition({850, 850});
        index.moved(_made[moving], moving);
    }
    EXPECT_EQ(near(index, {-850, -850}, 5.0f), (std::set<uint32_t>{2}));
    EXPECT_EQ(near(index, {850, 850}, 5.0f), (std::set<uint32_t>{0, 1, 3}));

    index.reset(1000.0f, 100.0f);
    Entity* wide = at({0, 0});
    index.add(wide, 1, 150.0f); // the slot and order the walker had before the reset
    index.add(at({-850, -850}), 0);
    wide->setPosition({850, 850});
    index.moved(wide, 1);
    index.moved(_made[3], 3);
    EXPECT_EQ(near(index, {0, 0}, 5.0f), (std::set<uint32_t>{1}));
    EXPECT_EQ(near(index, {-850, -850}, 5.0f), (std::set<uint32_t>{0}));
    EXPECT_TRUE(near(index, {850, 850}, 5.0f).empty());
}
