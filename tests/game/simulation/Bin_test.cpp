/*
 * Checks the id-keyed registry `bin` through the references it holds, its bulk action stop and its
 * circle overlap scan, plus the basic state of a new Entity. The fixture keeps its own reference
 * on each entity it makes, so a test can still read an entity's count after a registry has let go
 * of it. Registries are locals and are destroyed before TearDown gives those references back.
 */
#include "game/simulation/Bin.h"

#include "engine/actions/ActionComposite.h"
#include "engine/base/Ref.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Entities made for one test and dropped with it.
class BinTest : public ::testing::Test {
protected:
    Entity* make(int id, engine::Vec2 position, uint16_t radius) {
        Entity* e = Entity::create(id);
        e->setPosition(position);
        e->setRadius(radius);
        e->retain();
        _made.push_back(e);
        return e;
    }
    void TearDown() override {
        for (Entity* e : _made) e->release();
        engine::AutoreleasePool::shared().drain();
    }

    std::vector<Entity*> _made;
};

} // namespace

TEST_F(BinTest, HoldsOneReferenceOnEachEntry) {
    Entity* a = make(1, {}, 1);
    Entity* b = make(1, {}, 1);
    // Both entities are made the same way, so this one count is the baseline for `b` as well.
    const uint32_t base = a->getReferenceCount();
    {
        // The inner scope ends the registry's life before the final counts are read.
        bin<Entity> registry;
        registry.insert(1, a);
        EXPECT_EQ(a->getReferenceCount(), base + 1);
        registry.insert(1, a);
        EXPECT_EQ(a->getReferenceCount(), base + 1) << "re-inserting the same entity";
        registry.insert(1, b);
        EXPECT_EQ(a->getReferenceCount(), base) << "a replaced entry is released";
        EXPECT_EQ(registry.get(1), b);
        EXPECT_EQ(registry.size(), 1u);
        EXPECT_EQ(registry.erase(1), 1u);
        EXPECT_EQ(registry.erase(1), 0u);
        EXPECT_EQ(b->getReferenceCount(), base);
        EXPECT_EQ(registry.get(1), nullptr);
        EXPECT_FALSE(registry.contains(1));

        // Two entries stay in at the closing brace, so only the destructor can bring their counts
        // back to base.
        registry.insert(2, a);
        registry.insert(3, b);
    }
    EXPECT_EQ(a->getReferenceCount(), base) << "destroying the registry releases its entries";
    EXPECT_EQ(b->getReferenceCount(), base);
}

TEST_F(BinTest, StopAllActionsReachesEveryEntry) {
    bin<Entity> registry;
    for (int id : {1, 2}) {
        Entity* e = make(id, {}, 1);
        // No time passes in this test, so the delay can't finish by itself and hide a missed stop.
        e->runAction(engine::DelayTime::create(10.0f));
        registry.insert(id, e);
    }
    registry.stopAllActions();
    for (const auto& [id, e] : registry) EXPECT_EQ(e->getNumberOfRunningActions(), 0u) << id;
}

TEST_F(BinTest, ColAllCallsBackOnOverlapIncludingTouch) {
    Entity* bomb = make(100, {0, 0}, 5);
    bin<Entity> registry;
    registry.insert(1, make(1, {10, 0}, 5));    // touching exactly
    registry.insert(2, make(2, {10.5f, 0}, 5)); // just apart
    registry.insert(3, make(3, {0, 3}, 1));     // inside
    // The distance is sqrt(36 + 64) = 10, equal to the radii 5 + 5.
    registry.insert(4, make(4, {-6, -8}, 5));   // touching diagonally

    std::vector<std::pair<int, int>> calls;
    EXPECT_TRUE(registry.colAll(bomb, [&](Entity* other, Entity* entry) {
        calls.emplace_back(other->getId(), entry->getId());
        return false; // the callback's answer does not matter
    }));
    // Sorting keeps the check independent of the registry's iteration order.
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{100, 1}, {100, 3}, {100, 4}}));

    Entity* far = make(200, {1000, 1000}, 5);
    // The callback would return true, but with no overlap the result is still false.
    EXPECT_FALSE(registry.colAll(far, [](Entity*, Entity*) { return true; }));
}

TEST(Entity, FactoryStoresTheId) {
    Entity* e = Entity::create(42);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getId(), 42);
    EXPECT_EQ(e->getRadius(), 0);
    // The largest 16-bit unsigned value; a signed 16-bit field would read back -1.
    e->setRadius(65535);
    EXPECT_EQ(e->getRadius(), 65535);
    engine::AutoreleasePool::shared().drain();
}
