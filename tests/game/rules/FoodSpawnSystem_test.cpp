/*
 * Pushes food requests onto the engine's queues, runs the spawn system and examines the pellets
 * and ids that come out. The fixture puts a food field and a spawn system on the engine. The field
 * holds the pellets and the system holds the id counter, so pellets read in id order come back in
 * the order they were placed. Most tests read the counter before a request and compare it
 * afterwards to find out which pellets that request made. The random generator is seeded, so
 * placements repeat between runs.
 */
#include "game/rules/FoodSpawnSystem.h"

#include "engine/base/Ref.h"
#include "engine/scene/Node.h"
#include "game/config/Config.h"
#include "game/simulation/Commands.h"
#include "game/simulation/Geometry.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/NewFood.h"
#include "tests/game/rules/RulesFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using engine::Vec2;
using iocore::IOEngine;

namespace {

float lengthOf(short2 p) {
    return std::sqrt(float(p.x) * float(p.x) + float(p.y) * float(p.y));
}

// The values of the placed pellets, in id order.
std::vector<int32_t> valuesOf(const NewFood& food) {
    std::vector<int32_t> values;
    for (const auto& [id, pellet] : food.getPellets()) {
        // Mass is the unit value times the base mass, so a pellet of value 0 has mass 0. The
        // integer division would hide a remainder, which is why the rectangle test checks the
        // modulus separately.
        values.push_back(pellet.mass / static_cast<int32_t>(Config::FOOD_BASE_MASS));
    }
    return values;
}

int32_t sum(const std::vector<int32_t>& values) {
    int32_t total = 0;
    for (int32_t v : values) total += v;
    return total;
}

class FoodSpawnSystemTest : public rulestest::RulesFixture {
protected:
    void SetUp() override {
        // The base fixture goes first because the lines below use its engine.
        RulesFixture::SetUp();
        food = NewFood::install(*engine);
        system = new FoodSpawnSystem(engine.get());
        // The engine takes ownership here, so no test deletes the system. Being registered also
        // lets engine->update() run it in the queue order test.
        engine->addSystem(system);
        std::srand(77);
    }

    NewFood* food = nullptr;
    FoodSpawnSystem* system = nullptr; // owned by the engine
};

} // namespace

TEST_F(FoodSpawnSystemTest, ARectangleOutsideTheArenaEndsAfterOneAttemptPerUnit) {
    // Two draws per attempt (x, then y); no value is drawn for a point that is not placed.
    std::srand(5);
    // Reseeding with 5 replays the same sequence. A request of 5 units makes five failed attempts
    // that use draws 0 to 9, so the next number out of rand() must be draws[10]. One attempt or
    // one draw more or less would shift it.
    std::vector<int> draws;
    for (int i = 0; i < 11; ++i) draws.push_back(std::rand());
    std::srand(5);

    // The rectangle spans x 20000 to 21333 and y 18667 to 20000, wholly beyond the arena radius of
    // 10000, so no drawn point can be placed.
    engine->pushCommand(FoodSpawnRect(5, engine::Rect(20000, 20000, 1333, -1333)));
    system->execute();
    EXPECT_TRUE(food->getPellets().empty());
    // A failed attempt must not use up an id.
    EXPECT_EQ(system->getNextFoodId(), 0);
    EXPECT_EQ(std::rand(), draws[10]) << "five attempts, ten draws";
}

TEST_F(FoodSpawnSystemTest, ARectangleIsFilledUntilItsValuesReachTheRequest) {
    struct Case {
        int32_t count;
        engine::Rect rect;
    };
    const Case cases[] = {
        {15, engine::Rect(-669, 664, 1333, -1333)}, // a chunk, extending down from its top
        {1, engine::Rect(100, 100, 50, 50)},
        {40, engine::Rect(-5000, -5000, 2000, 3000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count);
        food = NewFood::install(*engine); // a fresh field for each case
        // The field is new for each case but the system's counter runs on, so the first id has to
        // be read and cannot be assumed to be 0.
        int32_t firstId = system->getNextFoodId();
        engine->pushCommand(FoodSpawnRect(c.count, c.rect));
        system->execute();

        std::vector<int32_t> values = valuesOf(*food);
        ASSERT_FALSE(values.empty());
        EXPECT_GE(sum(values), c.count);
        // values.back() is the last pellet placed. With a count of 15, values adding up to 13
        // followed by a 4 give 17, and 17 - 4 = 13 is still below 15. A loop that ran one pellet
        // too far would fail here.
        EXPECT_LT(sum(values) - values.back(), c.count) << "the last pellet tipped it over";
        for (int32_t v : values) {
            EXPECT_GE(v, 0);
            EXPECT_LT(v, static_cast<int32_t>(Config::FOOD_MAP_MAX_VALUE));
        }
        EXPECT_EQ(food->getPellets().begin()->first, firstId);
        EXPECT_EQ(system->getNextFoodId(), firstId + static_cast<int32_t>(values.size()));
        for (const auto& [id, pellet] : food->getPellets()) {
            EXPECT_EQ(pellet.mass % static_cast<int32_t>(Config::FOOD_BASE_MASS), 0);
            EXPECT_GE(pellet.position.x, c.rect.getMinX() - 1);
            EXPECT_LE(pellet.position.x, c.rect.getMaxX());
            // In the first case the height is -1333, so getMinY has to be the lower edge, 664 -
            // 1333 = -669, and getMaxY the top, 664.
            EXPECT_GE(pellet.position.y, c.rect.getMinY() - 1);
            EXPECT_LE(pellet.position.y, c.rect.getMaxY());
        }
    }
}

TEST_F(FoodSpawnSystemTest, RequestsOfNothingPlaceNothing) {
    engine->pushCommand(FoodSpawnGroup(0, {0, 0}, 100, 0.0f));
    engine->pushCommand(FoodSpawnGroup(-3, {0, 0}, 100, 0.0f));
    engine->pushCommand(FoodSpawnRect(0, engine::Rect(0, 0, 100, 100)));
    system->execute();
    EXPECT_TRUE(food->getPellets().empty());
    EXPECT_EQ(system->getNextFoodId(), 0);
}

TEST_F(FoodSpawnSystemTest, ALargestValueOfOneStillEndsEveryLoop) {
    // Every value is then 0: without a bound the loops would never reach their totals.
    Config::FOOD_MAP_MAX_VALUE = 1;
    Config::FOOD_KILL_MAX_VALUE = 1;
    engine->pushCommand(FoodSpawnRect(3, engine::Rect(-500, -500, 1000, 1000)));
    engine->pushCommand(FoodSpawnGroup(2, {0, 0}, 100, 1.0f));
    system->execute();

    // The bound scales with the units requested. Each attempt lands inside the arena and places a
    // pellet of value 0, so ids, pellets and attempts all come to the same number.
    const int64_t expected = (3 + 2) * FoodSpawnSystem::MAX_ATTEMPTS_PER_UNIT;
    EXPECT_EQ(system->getNextFoodId(), expected);
    EXPECT_EQ(static_cast<int64_t>(food->getPellets().size()), expected);
    EXPECT_EQ(sum(valuesOf(*food)), 0);
}

TEST_F(FoodSpawnSystemTest, KillFoodScattersInABandAwayFromTheBlast) {
    // Half a radius out, up to FOOD_SPREAD_DISTANCE radii further, within half the angle
    // range either side of the direction.
    struct Case {
        Vec2 center;
        uint16_t radius;
        float angle;
        int32_t count;
    };
    const Case cases[] = {
        {{0, 0}, 100, 0.0f, 200},
        {{-2000, 3000}, 60, 2.5f, 120},
        {{500, 500}, 200, -1.2f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle);
        int32_t firstId = system->getNextFoodId();
        engine->pushCommand(FoodSpawnGroup(c.count, c.center, c.radius, c.angle));
        system->execute();

        const float minDistance = c.radius * 0.5f;
        const float maxDistance = minDistance + Config::FOOD_SPREAD_DISTANCE * c.radius;
        const float halfWidth = deg_to_rad(Config::FOOD_ANGLE_RANGE) * 0.5f;
        int32_t total = 0;
        int32_t placed = 0;
        // Pellets of earlier cases stay in the field, so the walk starts at the first id this
        // request could have used.
        for (auto it = food->getPellets().lower_bound(firstId); it != food->getPellets().end();
             ++it) {
            const UneatenFood& pellet = it->second;
            Vec2 offset = Vec2(pellet.position.x, pellet.position.y) - c.center;
            float distance = offset.length();
            // Storing a position in whole units shifts it by less than one unit per axis, at most
            // about 1.42 in all, hence the slack of 1.5.
            EXPECT_GE(distance, minDistance - 1.5f);
            EXPECT_LE(distance, maxDistance + 1.5f);
            float off = std::abs(wrap_angle(std::atan2(offset.y, offset.x) - c.angle));
            // The same 1.5 units seen as an angle, which is 0.03 rad at distance 50. wrap_angle
            // keeps bearings on either side of the jump at pi from looking a full turn apart.
            EXPECT_LE(off, halfWidth + 1.5f / distance + 1e-3f);
            int32_t value = pellet.mass / static_cast<int32_t>(Config::FOOD_BASE_MASS);
            EXPECT_LT(value, static_cast<int32_t>(Config::FOOD_KILL_MAX_VALUE));
            total += value;
            ++placed;
        }
        EXPECT_GT(placed, 0);
        EXPECT_GE(total, c.count);
    }
}

TEST_F(FoodSpawnSystemTest, FoodOutsideTheRimIsDroppedOrPulledBackAlongItsRay) {
    const float R = static_cast<float>(Config::MAP_RADIUS);
    struct Case {
        Vec2 p;
        bool killFood;
        bool placed;
    };
    // The edge lies at R - 1, not at R: (-9999.5, 0) is inside the circle but already counts as
    // outside, while 9998 does not. Outside points are kept as kill food and dropped otherwise.
    const Case cases[] = {
        {{20000, 0}, true, true},  {{15000, 15000}, true, true}, {{-9999.5f, 0}, true, true},
        {{0, -12000}, true, true}, {{20000, 0}, false, false},   {{15000, 15000}, false, false},
        {{9998, 0}, false, true},  {{9998, 0}, true, true},      {{0, 0}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y << " kill " << c.killFood);
        int32_t id = system->getNextFoodId();
        float value = system->spawn(c.p, c.killFood, c.p, c.killFood);
        ASSERT_EQ(food->exists(id), c.placed);
        if (!c.placed) {
            EXPECT_EQ(value, 1.0f) << "an attempt outside still counts one unit";
            continue;
        }
        const UneatenFood& pellet = food->getPellets().at(id);
        EXPECT_EQ(static_cast<float>(pellet.mass), value * Config::FOOD_BASE_MASS);
        bool outside = c.p.length() > R - 1.0f;
        if (!outside) {
            EXPECT_EQ(pellet.position, (short2{int16_t(c.p.x), int16_t(c.p.y)}));
            continue;
        }
        // Between R - 399 and R from the centre, on the same ray.
        float distance = lengthOf(pellet.position);
        // With R = 10000 a point at (20000, 0) has to land between 9601 and 10000 from the centre,
        // less the rounding slack.
        EXPECT_GE(distance, R - 399.0f - 1.5f);
        EXPECT_LE(distance, R);
        Vec2 direction = c.p.getNormalized();
        // The cross product of the unit ray and the position, divided by the distance, is the sine
        // of the angle between them. It is also 0 on the opposite side of the arena, which the dot
        // product below rules out.
        EXPECT_NEAR(direction.cross(Vec2(pellet.position.x, pellet.position.y)) / distance, 0.0f,
                    1.5f / distance);
        EXPECT_GT(direction.dot(Vec2(pellet.position.x, pellet.position.y)), 0.0f);
    }
}

TEST_F(FoodSpawnSystemTest, QueuesAreDrainedGroupsFirstThenRectanglesThenPoints) {
    engine->pushCommand(FoodSpawnAt({-300, 400}));
    engine->pushCommand(FoodSpawnRect(1, engine::Rect(5000, 5000, 10, 10)));
    engine->pushCommand(FoodSpawnGroup(1, {-5000, -5000}, 40, 0.0f));
    engine->pushCommand(FoodSpawnAt({-300.7f, 400.9f}));
    engine->update(0.016f);

    // Ids follow placement order.
    std::vector<int> kinds; // 0 group, 1 rect, 2 point
    for (const auto& [id, pellet] : food->getPellets()) {
        // The three sites lie thousands of units apart, so x alone tells which request placed a
        // pellet.
        if (pellet.position.x < -4000) {
            kinds.push_back(0);
        } else if (pellet.position.x > 4000) {
            kinds.push_back(1);
        } else {
            kinds.push_back(2);
            // Both point requests end here, because -300.7 and 400.9 are cut towards zero to -300
            // and 400.
            EXPECT_EQ(pellet.position, (short2{-300, 400}));
        }
    }
    ASSERT_GE(kinds.size(), 4u);
    EXPECT_TRUE(std::is_sorted(kinds.begin(), kinds.end()));
    EXPECT_EQ(kinds.front(), 0);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 2), 2);

    FoodSpawnGroup* left = nullptr;
    EXPECT_EQ(engine->popCommand(&left), 0) << "every record is consumed";
}

TEST_F(FoodSpawnSystemTest, WithoutAFoodFieldRequestsAreConsumedAndNothingBreaks) {
    // The fixture's food pointer may dangle from here on, so the test looks at the counter and the
    // queue instead.
    engine->_food.reset();
    engine->pushCommand(FoodSpawnRect(5, engine::Rect(0, 0, 100, 100)));
    engine->pushCommand(FoodSpawnGroup(5, {0, 0}, 100, 0.0f));
    engine->pushCommand(FoodSpawnAt({0, 0}));
    system->execute();
    EXPECT_EQ(system->getNextFoodId(), 0);
    FoodSpawnRect* left = nullptr;
    EXPECT_EQ(engine->popCommand(&left), 0);
}
