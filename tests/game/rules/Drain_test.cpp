/*
 * Checks the two periodic mass losses, one for boosting players and one for big players, both
 * charged in whole food units that depend on the player's radius. Table cases run a system of
 * their own once by hand, which isolates the amount lost. The timing and zero-divisor cases
 * instead drive the pair registered with the engine through update(), so the engine's clock
 * decides when they tick.
 */
#include "game/rules/BoostDrainSystem.h"
#include "game/rules/MassDrainSystem.h"

#include "engine/base/Ref.h"
#include "engine/scene/Node.h"
#include "game/config/Config.h"
#include "game/rules/Player.h"
#include "game/simulation/IOEngine.h"
#include "tests/game/rules/RulesFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using iocore::IOEngine;

namespace {

using rulestest::BOOST;

class DrainTest : public rulestest::RulesFixture {
protected:
    // The base SetUp has to come first, since both systems are built on its engine. Boost ticks
    // every 1 s and the mass drain every 0.5 s.
    void SetUp() override {
        RulesFixture::SetUp();
        boost = new BoostDrainSystem(engine.get(), 1.0f);
        massDrain = new MassDrainSystem(engine.get(), 0.5f);
        engine->addSystem(boost);
        engine->addSystem(massDrain);
    }

    // Mass sets the radius that the drains charge by, so cases choose a mass and never a radius.
    Player* addPlayer(int32_t id, uint32_t mass, bool boosting) {
        Player* p = Player::create(static_cast<uint32_t>(id), "p" + std::to_string(id));
        EXPECT_NE(p, nullptr);
        p->setMass(mass);
        if (boosting) p->setFlag(BOOST);
        engine->_players.insert(id, p);
        return p;
    }

    BoostDrainSystem* boost = nullptr; // owned by the engine
    MassDrainSystem* massDrain = nullptr;
};

} // namespace

TEST_F(DrainTest, BoostingCostsFoodUnitsByRadiusFromTheMinimumMassUp) {
    struct Case {
        const char* name;
        uint32_t mass;
        bool boosting;
        uint32_t after;
    };
    // A unit weighs 400 here: the minimum mass pays 2 units (800), radius 84 pays 5 (2000).
    const Case cases[] = {
        {"exactly the minimum boost mass", Config::MIN_BOOST_MASS, true, 7234 - 800},
        {"one unit below", Config::MIN_BOOST_MASS - 1, true, 7233},
        {"not boosting", Config::MIN_BOOST_MASS, false, 7234},
        {"radius 84 pays 5 units", 72340, true, 72340 - 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine->_players.clear();
        Player* p = addPlayer(1, c.mass, c.boosting);
        // The clock stands still between cases, so a system that had already ticked would not be
        // due again; a new one drains on its first execute().
        BoostDrainSystem fresh(engine.get(), 1.0f);
        fresh.execute();
        EXPECT_EQ(p->getMass(), c.after);
    }
}

TEST_F(DrainTest, BigPlayersLoseMassAboveTheThresholdOnly) {
    struct Case {
        const char* name;
        uint32_t beginMassDrop;
        uint32_t mass;
        uint32_t after;
    };
    // The threshold only decides whether a player pays, it is no floor: 72341 loses a full unit
    // and ends at 71941, below 72340.
    const Case cases[] = {
        {"below radius 45 nothing is lost", 256, 7234, 7234},
        {"radius 90 loses two units", 256, 83470, 83470 - 800},
        {"exactly at the threshold", 72340, 72340, 72340},
        {"one unit above it", 72340, 72341, 72341 - 400}, // radius 84: one unit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Config::BEGIN_MASS_DROP = c.beginMassDrop;
        engine->_players.clear();
        Player* p = addPlayer(1, c.mass, false);
        MassDrainSystem fresh(engine.get(), 0.5f);
        fresh.execute();
        EXPECT_EQ(p->getMass(), c.after);
    }
}

TEST_F(DrainTest, BothDrainsTickInTheFirstStepAndThenEveryInterval) {
    Player* p = addPlayer(1, 200000, true); // radius 134: boost 8 units, mass drain 2 units
    ASSERT_EQ(p->getRadius(), 134);
    std::vector<float> boostTicks, massTicks;
    // A tick shows as a change of the stored next time, which works without looking at the mass.
    float previousBoostTick = boost->getNextTick();
    float previousMassTick = massDrain->getNextTick();
    for (int step = 0; step < 12; ++step) { // steps of 0.25 s, exact in binary
        engine->update(0.25f);
        if (boost->getNextTick() != previousBoostTick) boostTicks.push_back(now());
        if (massDrain->getNextTick() != previousMassTick) massTicks.push_back(now());
        previousBoostTick = boost->getNextTick();
        previousMassTick = massDrain->getNextTick();
    }
    // A tick is due once the clock reaches the stored time (not strictly after it).
    EXPECT_EQ(boostTicks, (std::vector<float>{0.25f, 1.25f, 2.25f}));
    EXPECT_EQ(massTicks, (std::vector<float>{0.25f, 0.75f, 1.25f, 1.75f, 2.25f, 2.75f}));
}

TEST_F(DrainTest, AZeroDivisorFromATuningDocumentDrainsNothing) {
    Config::BOOST_FOOD_DROP = 0;
    Config::MASS_FOOD_DROP = 0;
    // Heavy and boosting, so both drains are due in this step and both divisors are exercised.
    Player* p = addPlayer(1, 200000, true);
    engine->update(0.25f);
    EXPECT_EQ(p->getMass(), 200000u);
}

TEST_F(DrainTest, ALossLargerThanTheMassLeavesNothingRatherThanWrapping) {
    // Even a single unit now outweighs the player's 7234, and the mass is unsigned.
    Config::FOOD_BASE_MASS = 100000;
    Player* p = addPlayer(1, Config::MIN_BOOST_MASS, true);
    boost->execute();
    EXPECT_EQ(p->getMass(), 0u);
}
