/*
 * Tests the bot controller: the random character it is built with, how its distances and intervals
 * follow its mass, and how a decision reaches the state on top of its stack. The cases read and
 * set the controller's fields directly and steer it through the static Config values and clock.
 * Config has to be set before an AI is constructed, because the constructor draws the character
 * from it. BotTest restores both around every case, so changes do not leak.
 */
#include "game/match/AI.h"
#include "game/simulation/Random.h"

#include "game/config/Config.h"
#include "game/match/AIDefaultState.h"
#include "game/match/IBehaviour.h"
#include "game/simulation/Time.h"
#include "tests/game/match/BotFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace {

constexpr float UNIT = 4.656613e-10f; // the f32 scale of a rand() draw

class AITest : public BotTest {};

// Records what the controller handed to it.
class RecordingState : public IBehaviour {
public:
    void execute(AI* ai, Player* bot, const BotContext&) override {
        seenSince.push_back(ai->_sinceLastDecision);
        seenBot = bot;
    }
    std::vector<float> seenSince;
    Player* seenBot = nullptr;
};

} // namespace

// Disjoint ranges make any swap in the draw order visible in the values themselves.
TEST_F(AITest, ConstructionDrawsCharacterInOrder) {
    Config::AI_FOOD_LERP_MIN = 0.0f;
    Config::AI_FOOD_LERP_MAX = 1.0f;
    Config::AI_EVADE_LERP_MIN = 10.0f;
    Config::AI_EVADE_LERP_MAX = 11.0f;
    Config::AI_ATTACK_LERP_MIN = 20.0f;
    Config::AI_ATTACK_LERP_MAX = 21.0f;
    Config::AI_WANDER_ANGLE = 30.0f;

    for (unsigned seed : {1u, 7u, 12345u, 99991u}) {
        SCOPED_TRACE(seed);
        std::srand(seed);
        std::vector<int> r;
        for (int i = 0; i < 10; ++i) r.push_back(std::rand());

        // Reseeding makes the constructor replay the list r, so each field can be tied to one
        // draw; the next value is r[9] only if exactly nine were taken.
        std::srand(seed);
        AI ai;
        EXPECT_EQ(std::rand(), r[9]) << "exactly nine draws";

        EXPECT_FLOAT_EQ(ai._foodLerp, 0.0f + 1.0f * (static_cast<float>(r[0]) * UNIT));
        EXPECT_FLOAT_EQ(ai._evadeLerp, 10.0f + 1.0f * (static_cast<float>(r[1]) * UNIT));
        EXPECT_FLOAT_EQ(ai._attackLerp, 20.0f + 1.0f * (static_cast<float>(r[2]) * UNIT));
        // Between 4 and 30 in size; the next draw picks the sign, so r[4] = 7 makes the angle
        // negative.
        const float w = 4.0f + 26.0f * (static_cast<float>(r[3]) * UNIT);
        EXPECT_FLOAT_EQ(ai._wanderAngle, r[4] % 2 < 1 ? w : -w);

        uint32_t traits = 0;
        if (r[5] % 10 < 8) traits |= 1;
        if (r[6] % 10 < 4) traits |= 2;
        if (r[7] % 10 < 4) traits |= 4;
        // 22 is 16 + 4 + 2: a hit here also sets the bits of the two draws before it, even when
        // those missed.
        if (r[8] % 10 < 4) traits |= 22;
        EXPECT_EQ(ai._traits, traits);

        ASSERT_EQ(ai._states.size(), 1u);
        EXPECT_NE(dynamic_cast<AIDefaultState*>(ai._states.back()), nullptr);
        EXPECT_EQ(ai._followDistance, 1.0f);
        EXPECT_EQ(ai._bombSight, 1.0f);
        EXPECT_EQ(ai._nextBombTime, 0.0f);
    }
}

TEST_F(AITest, TraitChancesAndTheFoodTraitsImpliedBits) {
    // A chance is compared with a draw modulo 10, so 0 misses and 10 hits whatever the seed. With
    // all four at 10 the bits are 1 | 2 | 4 | 22 = 23.
    struct Case {
        uint32_t fromBomb, toTarget, dropFlee, forFood;
        uint32_t traits;
    } cases[] = {
        {0, 0, 0, 0, 0},  {10, 0, 0, 0, 1},  {0, 10, 0, 0, 2},
        {0, 0, 10, 0, 4}, {0, 0, 0, 10, 22}, {10, 10, 10, 10, 23},
    };
    for (const Case& c : cases) {
        Config::AI_BOOST_FROM_BOMB = c.fromBomb;
        Config::AI_BOOST_TO_TARGET = c.toTarget;
        Config::AI_DROP_BOMB_FLEE = c.dropFlee;
        Config::AI_BOOST_FOR_FOOD = c.forFood;
        AI ai;
        EXPECT_EQ(ai._traits, c.traits);
    }

    AI ai;
    ai._traits = AI::TRAIT_BOOST_FOR_FOOD;
    EXPECT_TRUE(ai.hasTrait(AI::TRAIT_BOOST_TO_TARGET));
    EXPECT_TRUE(ai.hasTrait(AI::TRAIT_DROP_BOMB_FLEE));
    EXPECT_FALSE(ai.hasTrait(AI::TRAIT_BOOST_FROM_BOMB));
    // 2 | 4 is 6, and 6 & 22 is not 22: a trait of several bits is held only when all are set.
    ai._traits = AI::TRAIT_BOOST_TO_TARGET | AI::TRAIT_DROP_BOMB_FLEE;
    EXPECT_FALSE(ai.hasTrait(AI::TRAIT_BOOST_FOR_FOOD)) << "needs its own bit 16 as well";
}

TEST_F(AITest, BrainScalesWithMassWithinBounds) {
    struct Case {
        int64_t aboveBase; // g = 0.01 * aboveBase / 400
        // In these rows drop is 1 + g up to 2, sight 1.1 + g up to 1.5, and interval 2 - g down to
        // 1. The last row, with g = 100, stays on the same bounds.
        float follow, drop, sight, interval;
    } cases[] = {
        {0, 1.1f, 1.0f, 1.1f, 2.0f},
        {-4000, 1.0f, 0.9f, 1.0f, 2.1f}, // g = -0.1: lighter than the base mass
        {16000, 1.2f, 1.4f, 1.5f, 1.6f}, // g = 0.4: follow and sight reach their caps
        {40000, 1.2f, 2.0f, 1.5f, 1.0f}, // g = 1: every bound reached
        {4000000, 1.2f, 2.0f, 1.5f, 1.0f},
    };
    Config::AI_FOLLOW_DIST_MIN = 1.1f; // so that the follow cap shows
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aboveBase);
        AI ai;
        ai.scaleBrain(static_cast<uint32_t>(Config::BASE_MASS + c.aboveBase));
        EXPECT_FLOAT_EQ(ai._followDistance, c.follow);
        EXPECT_FLOAT_EQ(ai._bombDropDistance, c.drop);
        EXPECT_FLOAT_EQ(ai._bombSight, c.sight);
        EXPECT_FLOAT_EQ(ai._bombDropInterval, c.interval);
    }
}

TEST_F(AITest, DecisionMeasuresTimeSinceThePreviousOne) {
    Player* bot = addPlayer(1, {0, 0});
    // Declared before ai, so it outlives the controller whose stack points to it.
    RecordingState state;
    AI ai;
    ai._states.push_back(&state);

    iocore::Time::_time = 0.5f;
    ai.decide(bot, context);
    iocore::Time::_time = 2.0f;
    ai.decide(bot, context);

    // The first interval counts from time 0, the second from the first decision: 2.0 - 0.5 = 1.5.
    EXPECT_EQ(state.seenSince, (std::vector<float>{0.5f, 1.5f}));
    EXPECT_EQ(state.seenBot, bot);
    EXPECT_EQ(ai._lastDecisionTime, 2.0f);
    EXPECT_EQ(ai._states.size(), 2u) << "the recording state never pops";
}

TEST_F(AITest, EmptiedStackStartsOverFromTheDefaultState) {
    Player* bot = addPlayer(1, {0, 0});
    AI ai;
    ai._states.clear();
    ai.decide(bot, context);
    ASSERT_EQ(ai._states.size(), 1u);
    EXPECT_NE(dynamic_cast<AIDefaultState*>(ai._states.back()), nullptr);
}

TEST_F(AITest, MovedControllerKeepsAWorkingStack) {
    Player* bot = addPlayer(1, {0, 0});
    BotControllers::of(*engine, 1)._traits = 0;
    AI moved = std::move(BotControllers::of(*engine, 1));
    // With the source entry erased, the decision below has to work from the moved stack alone.
    BotControllers::of(*engine).erase(1);
    ASSERT_EQ(moved._states.size(), 1u);
    moved.decide(bot, context); // the default state, still alive on the heap
    EXPECT_EQ(moved._states.size(), 1u);
}
