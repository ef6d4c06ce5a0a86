/*
 * Drives AI::decide one decision at a time and checks which state ends up on top of the bot's
 * stack, where the bot turns and whether it asks for a bomb. The default state lies at the bottom;
 * it pushes survive or follow, follow pushes attack, and each pops itself when its reason is gone.
 * Most tests place the bot and its surroundings, put the wanted states on the stack by hand and
 * run a single decision. The clock is set by hand too, since turning and the drop timer both
 * depend on it.
 */
#include "game/match/AIAttackState.h"
#include "game/match/AIDefaultState.h"
#include "game/match/AIFollowState.h"
#include "game/match/AISurviveState.h"

#include "game/rules/BombDropSystem.h"
#include "game/simulation/NewFood.h"
#include "tests/game/match/BotFixture.h"

#include <gtest/gtest.h>

#include <vector>

using engine::Vec2;

namespace {

class AIStatesTest : public BotTest {
protected:
    void SetUp() override {
        BotTest::SetUp();
        makePlain(ai);
        ai._followDistance = 2.0f;   // a bot of mass 10000 (bomb radius 56) chases within 112
        ai._bombDropDistance = 1.0f; // and attacks within 56
        ai._bombDropInterval = 2.0f;
        iocore::Time::_time = 5.0f;
        // The time since the previous decision sets how far one decision may turn the bot; a full
        // second makes the turns large enough to check.
        ai._lastDecisionTime = 4.0f; // one second since the previous decision
    }

    IBehaviour* top() const { return ai._states.back(); }
    // The tests cut the stack back with resize(1), which keeps this bottom entry, so it must never
    // be popped.
    IBehaviour* defaultState() const { return ai._states.front(); }
    std::vector<IBehaviour*> stack() const { return {ai._states.begin(), ai._states.end()}; }
    // Only the address goes on the stack, so the state has to outlive its entry, as the shared
    // instances do.
    void push(IBehaviour& state) { ai._states.push_back(&state); }

    AI ai;
    IBehaviour* const survive = &AISurviveState::instance();
    IBehaviour* const follow = &AIFollowState::instance();
    IBehaviour* const attack = &AIAttackState::instance();
};

} // namespace

TEST_F(AIStatesTest, DefaultStateChoosesBombThenPlayerThenFoodThenWandering) {
    enum Scene { Nothing, BombInSight, PlayerInRange, FoodNearView };
    struct Case {
        Scene scene;
        bool pushesSurvive, pushesFollow, turns;
    } cases[] = {
        {Nothing, false, false, true}, // wanders (by the wander angle)
        {BombInSight, true, false, false},
        {PlayerInRange, false, true, true},
        {FoodNearView, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        engine->_players.clear();
        engine->_bombs.clear();
        engine->_food.reset();
        ai._states.resize(1);
        // The clock stays at 5 for all the cases, so the previous decision is put back to 4 to
        // give each the same one-second turn.
        ai._lastDecisionTime = 4.0f;
        ai._wanderAngle = 20.0f;
        ai._bombSight = 1.5f;
        // Food is looked for only near the view, so the flag is raised in the food scene alone.
        view.visible = c.scene == FoodNearView;
        Player* bot = addPlayer(1, {0, 0}, 10000, 0); // radius 36, sight 54
        // Set beforehand, so that finding it clear afterwards shows that the decision removed it.
        bot->setFlag(BOOST);
        // Sight 54 plus the bomb's 20 reaches 74, so a bomb at 70 is noticed, but the circles
        // touch only up to 36 + 20 = 56.
        if (c.scene == BombInSight) addBomb(100, {70, 0}, 20, 2); // seen, not touched
        if (c.scene == PlayerInRange) addPlayer(2, {0, 100});
        if (c.scene == FoodNearView) {
            NewFood* food = NewFood::install(*engine);
            food->spawnFood(1, UneatenFood{{0, -100}, 400});
        }

        ai.decide(bot, context);
        EXPECT_FALSE(bot->hasFlag(BOOST)) << "the default state clears the boost first";
        EXPECT_EQ(top(), c.pushesSurvive ? survive : c.pushesFollow ? follow : defaultState());
        EXPECT_EQ(ai._states.size(), c.pushesSurvive || c.pushesFollow ? 2u : 1u);
        // Noticing a bomb only pushes survive and leaves the heading alone, while a chase already
        // turns the bot in the decision that pushes follow.
        EXPECT_EQ(heading(bot) != 0, c.turns);
    }
}

// Seeing a bomb without touching it: push, pop, push... and the course is held throughout.
TEST_F(AIStatesTest, BombInSightOnlyAlternatesWithoutSteering) {
    ai._bombSight = 1.5f;
    ai._wanderAngle = 20.0f;
    Player* bot = addPlayer(1, {0, 0}, Config::BASE_MASS, 33); // radius 32, sight 48
    // At 60 the bomb is inside 48 + 20 = 68, so the default state pushes survive, but outside 32 +
    // 20 = 52, so survive finds nothing to flee and pops. Wandering never gets a turn, and the
    // heading stays at 33.
    addBomb(100, {60, 0}, 20, 2);
    std::vector<size_t> depths;
    for (int tick = 0; tick < 4; ++tick) {
        iocore::Time::_time += 0.125f;
        ai.decide(bot, context);
        depths.push_back(ai._states.size());
    }
    EXPECT_EQ(depths, (std::vector<size_t>{2, 1, 2, 1}));
    EXPECT_EQ(heading(bot), 33);
}

TEST_F(AIStatesTest, SurviveStateFleesWhileTouchingAndPopsAfter) {
    Player* bot = addPlayer(1, {0, 0}, Config::BASE_MASS, 0);
    Bomb* bomb = addBomb(100, {0, 40}, 20, 2); // touches the bot's circle of 32
    push(AISurviveState::instance());

    ai.decide(bot, context);
    EXPECT_EQ(top(), survive);
    EXPECT_NEAR(heading(bot), -90, 1) << "straight away from the bomb after a whole second";

    bomb->setPosition({0, 53}); // 32 + 20 = 52: no longer touching
    ai.decide(bot, context);
    EXPECT_EQ(stack(), (std::vector<IBehaviour*>{defaultState()}));
}

TEST_F(AIStatesTest, FollowPushesAttackAtTheDropReachInclusiveAndOnlyAfterTheTimer) {
    // Every target is well inside the chase limit of 112, so follow stays on the stack in all
    // cases and only the push of attack varies.
    struct Case {
        Vec2 target;
        float nextBombTime;
        bool attacks;
    } cases[] = {
        {{56, 0}, 0.0f, true},  // squared distance 3136 = 56 x 56
        {{56, 1}, 0.0f, false}, // 3137
        {{30, 0}, 4.99f, true},
        {{30, 0}, 5.0f, false}, // the timer has not passed yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target.y << " " << c.nextBombTime);
        engine->_players.clear();
        ai._states.resize(1);
        push(AIFollowState::instance());
        ai._nextBombTime = c.nextBombTime;
        Player* bot = addPlayer(1, {0, 0}, 10000);
        addPlayer(2, c.target);
        ai.decide(bot, context);
        EXPECT_EQ(stack(), c.attacks ? (std::vector<IBehaviour*>{defaultState(), follow, attack})
                                     : (std::vector<IBehaviour*>{defaultState(), follow}));
        EXPECT_EQ(countDrops(), 0) << "following never drops by itself";
    }
}

TEST_F(AIStatesTest, FollowGivesWayToABombInSightOrALostTarget) {
    ai._bombSight = 1.5f;
    for (bool bombInSight : {true, false}) {
        engine->_players.clear();
        engine->_bombs.clear();
        ai._states.resize(1);
        push(AIFollowState::instance());
        Player* bot = addPlayer(1, {0, 0}, 10000);
        if (bombInSight) {
            // A target at 30 could be chased, so follow popping here shows that the bomb in sight
            // outranks it.
            addPlayer(2, {30, 0});
            addBomb(100, {70, 0}, 20, 2);
        } else {
            addPlayer(2, {200, 0}); // beyond the follow distance
        }
        ai.decide(bot, context);
        EXPECT_EQ(stack(), (std::vector<IBehaviour*>{defaultState()})) << bombInSight;
    }
}

TEST_F(AIStatesTest, AttackDropsOnTheTargetThenReturnsToFollowing) {
    Player* bot = addPlayer(1, {0, 0}, 10000, 0);
    addPlayer(2, {0, 40});
    push(AIFollowState::instance());
    // Attack goes above follow, so that popping it uncovers follow again.
    push(AIAttackState::instance());

    ai.decide(bot, context);
    std::vector<int32_t> ids;
    EXPECT_EQ(countDrops(&ids), 1);
    EXPECT_EQ(ids, std::vector<int32_t>{1});
    // The drop came at 5 with an interval of 2, so the next one has to wait until after 7.
    EXPECT_FLOAT_EQ(ai._nextBombTime, 7.0f);
    EXPECT_EQ(stack(), (std::vector<IBehaviour*>{defaultState(), follow}));
    EXPECT_NEAR(heading(bot), 90, 1) << "it keeps turning towards the target";

    // Back to following: no new attack until the timer has run out.
    iocore::Time::_time = 6.0f;
    ai.decide(bot, context);
    EXPECT_EQ(top(), follow);
    EXPECT_EQ(countDrops(), 0);
}

// The request goes through the same drop rules as a human's: a bomb of the bot's size is laid
// where it stands, and the bot does not run from it.
TEST_F(AIStatesTest, AttackLaysARealBombThatTheBotDoesNotFlee) {
    // An attack only requests a drop; this system turns the request into a bomb during
    // engine->update.
    engine->addSystem(new BombDropSystem(engine));
    Player* bot = addPlayer(1, {0, 0}, 10000, 0);
    addPlayer(2, {0, 40});
    push(AIFollowState::instance());
    push(AIAttackState::instance());
    ai.decide(bot, context);
    // A zero step lets the system handle the request without moving the match on in time.
    engine->update(0.0f);

    ASSERT_EQ(engine->_bombs.size(), 1u);
    Bomb* bomb = engine->_bombs.begin()->second;
    EXPECT_EQ(bomb->getOwner(), 1);
    EXPECT_EQ(bomb->getRadius(), bot->getBombRadius());
    EXPECT_EQ(bot->getActiveBombsCount(), 1);

    iocore::Time::_time += 0.125f;
    ai.decide(bot, context);
    // The bomb lies right under the bot, well within any sight, so only its owner keeps it from
    // counting as a threat.
    EXPECT_EQ(top(), follow) << "its own bomb is no threat";
}

TEST_F(AIStatesTest, AttackAbortsWithoutDroppingWhenItCannotStrike) {
    enum Why { BombInSight, TargetOutOfReach, TargetGone, NoFreeSlot };
    for (Why why : {BombInSight, TargetOutOfReach, TargetGone, NoFreeSlot}) {
        SCOPED_TRACE(why);
        engine->_players.clear();
        engine->_bombs.clear();
        ai._states.resize(1);
        push(AIFollowState::instance());
        push(AIAttackState::instance());
        // Long past at time 5, so the timer cannot be what holds the drop back.
        ai._nextBombTime = 0.0f;
        ai._bombSight = 1.5f;
        Player* bot = addPlayer(1, {0, 0}, 10000);
        // 80 is beyond the drop reach of 56 but within the chase limit of 112: the target can
        // still be followed, just not struck.
        if (why != TargetGone) addPlayer(2, {why == TargetOutOfReach ? 80.0f : 30.0f, 0});
        if (why == BombInSight) addBomb(100, {-70, 0}, 20, 2);
        // Using up every bomb slot leaves the target in reach and the timer run out, so the
        // missing slot alone stops the drop.
        if (why == NoFreeSlot) bot->incActiveBombs(static_cast<int32_t>(Config::BOMB_MAX_COUNT));

        ai.decide(bot, context);
        EXPECT_EQ(countDrops(), 0);
        EXPECT_EQ(ai._nextBombTime, 0.0f) << "the timer is kept for a drop that counts";
        // Attack pops just itself, even with the target gone; whether to go on following is left
        // to follow at the next decision.
        EXPECT_EQ(stack(), (std::vector<IBehaviour*>{defaultState(), follow}));
    }
}

// A whole chase with decisions every 0.125 s: default, follow, attack, follow... with the
// bombs spaced by the drop timer.
TEST_F(AIStatesTest, ChaseCycleDropsOncePerTimerInterval) {
    Player* bot = addPlayer(1, {0, 0}, 10000);
    addPlayer(2, {20, 20});
    // The first gap is then 0.125 s like all the others, not the second that SetUp leaves.
    ai._lastDecisionTime = iocore::Time::_time;
    std::vector<float> dropTimes;
    std::vector<IBehaviour*> firstTops;
    // The 48 ticks run from 5 to 11. Follow is pushed at 5.125, attack at 5.25, and the bomb drops
    // at 5.375, which sets the timer to 7.375. That must be strictly passed, so attack returns at
    // 7.5 and drops at 7.625; the third drop comes at 9.875, and its timer of 11.875 lies beyond
    // the end.
    for (int tick = 0; tick < 48; ++tick) {
        iocore::Time::_time += 0.125f;
        ai.decide(bot, context);
        if (tick < 3) firstTops.push_back(top());
        if (countDrops() > 0) dropTimes.push_back(iocore::Time::_time);
        // Default, follow and attack are the deepest stack there is; a fourth entry would mean
        // that a state was pushed twice without popping.
        ASSERT_LE(ai._states.size(), 3u);
    }
    EXPECT_EQ(firstTops, (std::vector<IBehaviour*>{follow, attack, follow}));
    ASSERT_EQ(dropTimes.size(), 3u);
    for (size_t i = 1; i < dropTimes.size(); ++i)
        EXPECT_GE(dropTimes[i] - dropTimes[i - 1], ai._bombDropInterval);
}
