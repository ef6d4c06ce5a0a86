#include "game/match/IBehaviour.h"

#include "game/simulation/NewFood.h"
#include "game/simulation/SpatialIndex.h"
#include "tests/game/match/BotFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using engine::Vec2;

namespace {

class AIBehaviourTest : public BotTest {
protected:
    void SetUp() override {
        BotTest::SetUp();
        makePlain(ai);
    }
    AI ai;
};

// The signed difference b - a in degrees, wrapped into [-180, 180).
float turnBetween(float a, float b) {
    return rad_to_deg(wrap_angle(deg_to_rad(b - a)));
}

} // namespace

// ---- noticing and choosing the threatening bomb ----

TEST_F(AIBehaviourTest, SurviveSeesForeignBombsWithinSightInclusive) {
    Player* bot = addPlayer(1, {0, 0}); // radius 32
    ai._bombSight = 1.5f;               // sight 48
    struct Case {
        float x;
        int32_t owner;
        bool seen;
    } cases[] = {
        {68.0f, 2, true},  // 48 + 20: circles touch
        {69.0f, 2, false}, // one unit apart
        {0.0f, 1, false},  // its own bomb, right under it
    };
    for (const Case& c : cases) {
        engine->_bombs.clear();
        addBomb(100, {c.x, 0.0f}, 20, c.owner);
        EXPECT_EQ(IBehaviour::survive(&ai, bot, context), c.seen) << c.x;
        EXPECT_EQ(heading(bot), 0) << "noticing never steers";
    }
}

TEST_F(AIBehaviourTest, ThreatIsTheFirstForeignBombUnlessALaterOneIsStrictlyLarger) {
    Player* bot = addPlayer(1, {0, 0});
    struct Case {
        int32_t firstRadius, firstOwner, secondRadius;
        bool expectFirst;
    } cases[] = {
        {20, 2, 20, true},  // equal: the one met first
        {20, 2, 21, false}, // strictly larger replaces it
        {21, 2, 20, true},
        {50, 1, 10, false}, // the bot's own bomb never counts, however large
    };
    for (const Case& c : cases) {
        // Same ids inserted in the same order give the same iteration order.
        engine->_bombs.clear();
        addBomb(100, {5, 0}, 1, 2);
        addBomb(200, {0, 5}, 1, 2);
        const std::vector<int32_t> ids = order(engine->_bombs);
        engine->_bombs.clear();
        Bomb* first = nullptr;
        Bomb* second = nullptr;
        for (int32_t id : {100, 200}) {
            Bomb* bomb = id == ids[0] ? addBomb(id, {5, 0}, c.firstRadius, c.firstOwner)
                                      : addBomb(id, {0, 5}, c.secondRadius, 3);
            (id == ids[0] ? first : second) = bomb;
        }
        ASSERT_EQ(order(engine->_bombs), ids);
        EXPECT_EQ(IBehaviour::threateningBomb(bot, context, 32.0f), c.expectFirst ? first : second);
    }
}

// Off the view a bot decides about every 0.375 s; with the quickest attack turning (5 per
// second) that is a fraction of 1.875, which must land on the target, not 87.5% past it.
TEST_F(AIBehaviourTest, TurningNeverSwingsPastTheTarget) {
    struct Case {
        float t;
        int16_t heading;
    } cases[] = {{0.5f, 45}, {1.0f, 90}, {1.875f, 90}, {60.0f, 90}};
    for (const Case& c : cases)
        EXPECT_EQ(IBehaviour::turnTowards(0.0f, deg_to_rad(90.0f), c.t), c.heading) << c.t;
}

// With no turn the heading goes to radians, through the wrap and back to whole degrees. The
// rules' rounded factors bring these headings back whole; pi/180 would bring each back a
// degree short, and a bot holding its course would creep round. A small heading loses its low
// bits in the wrap's f32 sum with pi and comes back a degree short even so.
TEST_F(AIBehaviourTest, HoldingCourseGivesTheHeadingBackThroughTheRoundedFactors) {
    struct Case {
        int16_t from, heading;
    } cases[] = {{8, 8}, {57, 57}, {91, 91}, {149, 149}, {-62, -62}, {-124, -124}, {10, 9}};
    for (const Case& c : cases)
        EXPECT_EQ(IBehaviour::turnTowards(c.from, 1.0f, 0.0f), c.heading) << c.from;
}

// A target straight above or below (the direction as the bots take it, by atan2) is faced at
// exactly 90 degrees with the rules' 57.29578; 180 / PI_F or an f64 product give 89.
TEST_F(AIBehaviourTest, TurningOntoAPointStraightAboveOrBelowFacesItSquarely) {
    struct Case {
        int16_t from;
        Vec2 towards;
        float t;
        int16_t heading;
    } cases[] = {
        {0, {0, 1}, 1.0f, 90},
        {90, {0, -3}, 1.0f, -90},
        {180, {0, 2}, 1.0f, 90},
        {180, {1, 0}, 0.5f, -90}, // half of the way from facing left to facing right
    };
    for (const Case& c : cases) {
        const float target = std::atan2(c.towards.y, c.towards.x);
        EXPECT_EQ(IBehaviour::turnTowards(c.from, target, c.t), c.heading) << c.from;
    }
}

// ---- fleeing ----

TEST_F(AIBehaviourTest, FleeTurnsFromWanderedHeadingAwayFromTheBomb) {
    Player* bot = addPlayer(1, {0, 0}, Config::BASE_MASS, 0);
    addBomb(100, {0, 10}, 20, 2); // above the bot: away is -90 degrees
    ai._wanderAngle = 30.0f;
    ai._sinceLastDecision = 0.25f;
    ai._evadeLerp = 2.0f; // half of the way from 30 to -90
    ASSERT_TRUE(IBehaviour::flee(&ai, bot, context));
    EXPECT_NEAR(heading(bot), -30, 1);
}

TEST_F(AIBehaviourTest, FleeIgnoresTheBotsOwnBomb) {
    Player* bot = addPlayer(1, {0, 0}, 8 * Config::BASE_MASS, 0);
    ai._traits = AI::TRAIT_DROP_BOMB_FLEE | AI::TRAIT_BOOST_FROM_BOMB;
    addBomb(100, {0, 10}, 20, 1);
    EXPECT_FALSE(IBehaviour::flee(&ai, bot, context));
    EXPECT_EQ(heading(bot), 0);
    EXPECT_FALSE(bot->hasFlag(BOOST));
    EXPECT_EQ(countDrops(), 0);
}

TEST_F(AIBehaviourTest, FleeBoostsAndDropsByTraitMassAndTimer) {
    const uint32_t heavy = 4 * Config::BASE_MASS;
    struct Case {
        uint32_t traits, mass;
        float nextBombTime;
        bool boost, drop;
    } cases[] = {
        {0, heavy, 0.0f, false, false},    // at four base masses: no boost
        {0, heavy + 1, 0.0f, true, false}, // above: boost, still never a bomb
        {1, Config::BASE_MASS, 0.0f, true, false},
        {4, Config::BASE_MASS, 4.99f, false, true},
        {4, Config::BASE_MASS, 5.0f, false, false}, // the timer must have passed strictly
        {22, Config::BASE_MASS, 0.0f, false, true}, // the food trait includes dropping
    };
    iocore::Time::_time = 5.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.traits << " " << c.mass << " " << c.nextBombTime);
        engine->_players.clear();
        engine->_bombs.clear();
        Player* bot = addPlayer(7, {0, 0}, c.mass);
        addBomb(100, {0, 10}, 20, 2);
        ai._traits = c.traits;
        ai._nextBombTime = c.nextBombTime;
        ai._bombDropInterval = 1.5f;
        ASSERT_TRUE(IBehaviour::flee(&ai, bot, context));
        EXPECT_EQ(bot->hasFlag(BOOST), c.boost);
        std::vector<int32_t> ids;
        EXPECT_EQ(countDrops(&ids), c.drop ? 1 : 0);
        if (c.drop) {
            EXPECT_EQ(ids.front(), 7);
            EXPECT_FLOAT_EQ(ai._nextBombTime, 6.5f);
        } else {
            EXPECT_FLOAT_EQ(ai._nextBombTime, c.nextBombTime);
        }
    }
}

// ---- chasing ----

TEST_F(AIBehaviourTest, OnlyABotAboveOnePointTwoBaseMassesChases) {
    Config::BASE_MASS = 10000; // 1.2 x base is then a whole mass
    for (auto [mass, chases] : {std::pair{12000u, false}, std::pair{12001u, true}}) {
        engine->_players.clear();
        Player* bot = addPlayer(1, {0, 0}, mass);
        addPlayer(2, {10, 0});
        EXPECT_EQ(IBehaviour::chase(&ai, bot, context, nullptr), chases) << mass;
    }
}

TEST_F(AIBehaviourTest, ChaseRangeIsStrictAtTheFollowDistanceAndSkipsCoincidentPlayers) {
    ai._followDistance = 2.0f; // bot of mass 10000: bomb radius 56, limit 112 squared
    struct Case {
        Vec2 target;
        bool chases;
    } cases[] = {{{112, 0}, false}, {{111, 0}, true}, {{0, 0}, false}};
    for (const Case& c : cases) {
        engine->_players.clear();
        Player* bot = addPlayer(1, {0, 0}, 10000);
        Player* other = addPlayer(2, c.target);
        Player* target = nullptr;
        EXPECT_EQ(IBehaviour::chase(&ai, bot, context, &target), c.chases) << c.target.x;
        EXPECT_EQ(target, c.chases ? other : nullptr);
    }
    engine->_players.clear();
    Player* alone = addPlayer(1, {0, 0}, 10000);
    EXPECT_FALSE(IBehaviour::chase(&ai, alone, context, nullptr));
}

TEST_F(AIBehaviourTest, ChaseKeepsTheNearestButStopsAtTheFirstWithinBombRadius) {
    ai._followDistance = 2.0f; // bomb radius 56: R squared 3136, limit 12544
    struct Case {
        Vec2 first, second;
        bool expectFirst;
    } cases[] = {
        {{50, 0}, {10, 0}, true},   // first is within R: the walk stops there
        {{100, 0}, {60, 0}, false}, // first only within the limit: the nearer one wins
        {{60, 0}, {100, 0}, true},  // the limit shrank to the first
    };
    for (const Case& c : cases) {
        engine->_players.clear();
        addPlayer(1, {0, 0}, 10000);
        addPlayer(2, {0, 0});
        addPlayer(3, {0, 0});
        std::vector<int32_t> others;
        for (int32_t id : order(engine->_players))
            if (id != 1) others.push_back(id);
        Player* bot = engine->_players.get(1);
        Player* first = engine->_players.get(others[0]);
        Player* second = engine->_players.get(others[1]);
        first->setPosition(c.first);
        second->setPosition(c.second);
        Player* target = nullptr;
        ASSERT_TRUE(IBehaviour::chase(&ai, bot, context, &target));
        EXPECT_EQ(target, c.expectFirst ? first : second) << c.first.x << " " << c.second.x;
    }
}

TEST_F(AIBehaviourTest, ChaseTurnsTowardsTheTargetAndBoostsOnlyForABigEnoughOne) {
    ai._followDistance = 2.0f;
    ai._sinceLastDecision = 0.5f;
    Player* bot = addPlayer(1, {0, 0}, 10000, 0);
    Player* other = addPlayer(2, {0, 100});
    ASSERT_TRUE(IBehaviour::chase(&ai, bot, context, nullptr));
    EXPECT_NEAR(heading(bot), 45, 1);

    struct Case {
        uint32_t traits;
        uint16_t targetRadius;
        bool boost;
    } cases[] = {{2, 30, false}, {2, 31, true}, {0, 31, false}, {22, 31, true}};
    for (const Case& c : cases) {
        bot->clearFlag(BOOST);
        bot->setRadius(40); // 0.75 x 40 = 30
        other->setRadius(c.targetRadius);
        ai._traits = c.traits;
        ASSERT_TRUE(IBehaviour::chase(&ai, bot, context, nullptr));
        EXPECT_EQ(bot->hasFlag(BOOST), c.boost) << c.traits << " " << c.targetRadius;
    }
}

// ---- food ----

TEST_F(AIBehaviourTest, ScavengeLooksOnlyNearTheView) {
    NewFood* food = NewFood::install(*engine);
    for (int i = 0; i < 20; ++i) food->spawnFood(i, UneatenFood{{110, 110}, 400});
    Player* bot = addPlayer(1, {100.7f, 100.9f}, Config::BASE_MASS, 0);

    view.visible = false;
    EXPECT_FALSE(IBehaviour::scavenge(&ai, bot, context));
    EXPECT_EQ(heading(bot), 0);
    ASSERT_EQ(view.queries.size(), 1u);
    EXPECT_EQ(view.queries.back(), (CRBounds{100, 100, 47})) << "truncated, bomb radius";

    BotContext blind{engine, nullptr};
    EXPECT_FALSE(IBehaviour::scavenge(&ai, bot, blind));

    view.visible = true;
    EXPECT_TRUE(IBehaviour::scavenge(&ai, bot, context));
}

TEST_F(AIBehaviourTest, ScavengeTurnsToTheDensestCellAndBoostsAboveFifteen) {
    view.visible = true;
    struct Case {
        int pellets;
        uint32_t traits;
        bool found, boost;
    } cases[] = {
        {0, 22, false, false}, {15, 22, true, false}, {16, 22, true, true},
        {16, 0, true, false},  {16, 6, true, false}, // bits 2 and 4 alone are not the food trait
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pellets << " " << c.traits);
        NewFood* food = NewFood::install(*engine);
        for (int i = 0; i < c.pellets; ++i) food->spawnFood(i, UneatenFood{{150, 150}, 400});
        engine->_players.clear();
        Player* bot = addPlayer(1, {100, 100}, Config::BASE_MASS, 0);
        ai._traits = c.traits;
        EXPECT_EQ(IBehaviour::scavenge(&ai, bot, context), c.found);
        EXPECT_EQ(bot->hasFlag(BOOST), c.boost);
        EXPECT_NEAR(heading(bot), c.found ? 45 : 0, 1);
    }
}

// ---- wandering and the rim ----

TEST_F(AIBehaviourTest, WanderTurnsByTheWanderAngleInside) {
    Player* bot = addPlayer(1, {0, 0}, Config::BASE_MASS, 10);
    ai._wanderAngle = 20.0f;
    ai._foodLerp = 0.5f;
    IBehaviour::wander(&ai, bot);
    EXPECT_NEAR(heading(bot), 20, 1);
}

// A bot of mass 7300 has bomb radius 48: beyond 10000 - 48 from the centre it heads back in.
// (9952 squared is exact in f32, so the edge case tests the comparison itself.)
TEST_F(AIBehaviourTest, WanderHeadsInOnlyBeyondTheRimBand) {
    ai._wanderAngle = 20.0f;
    ai._foodLerp = 0.5f;
    struct Case {
        Vec2 position;
        int16_t before, after;
    } cases[] = {
        {{9952, 0}, 0, 10},  // exactly on the band's edge: still wandering
        {{9953, 0}, 10, 95}, // one unit beyond: half of the way round towards the centre
        {{0, 9953}, 80, -5}, {{-9953, 0}, 90, 45}, {{0, -9953}, 0, 45},
    };
    for (const Case& c : cases) {
        engine->_players.clear();
        Player* bot = addPlayer(1, c.position, 7300, c.before);
        ASSERT_EQ(bot->getBombRadius(), 48);
        IBehaviour::wander(&ai, bot);
        EXPECT_NEAR(heading(bot), c.after, 1) << c.position.x << ", " << c.position.y;
    }
}

// A bot driven at the rim, facing straight out: every decision it makes beyond the band turns
// it further inwards, so it never faces outwards there for longer than the turn takes (about
// eleven decisions at the slowest turning rate: 180 x 0.9375^11 < 90 degrees).
TEST_F(AIBehaviourTest, BotAtTheRimNeverSteersOutwards) {
    ai._foodLerp = 0.5f; // the slowest turning a bot can draw
    for (float wander : {24.0f, -24.0f, 4.0f}) {
        for (float bearingDeg : {0.0f, 37.0f, 90.0f, 181.0f, -120.0f}) {
            SCOPED_TRACE(testing::Message() << wander << " " << bearingDeg);
            engine->_players.clear();
            iocore::Time::reset();
            ai._wanderAngle = wander;
            ai._lastDecisionTime = 0.0f;
            ai._states.resize(1);
            const float a = deg_to_rad(bearingDeg);
            Player* bot = addPlayer(1, Vec2{std::cos(a), std::sin(a)} * 9960.0f, Config::BASE_MASS,
                                    static_cast<int16_t>(bearingDeg));
            bot->setSpeedMultiplier(10);
            const float band = 10000.0f - bot->getBombRadius();

            int outwardRun = 0;
            int longestOutwardRun = 0;
            int decisionsBeyond = 0;
            const float dt = 1.0f / 60.0f;
            float nextTick = 0.0f;
            for (int frame = 0; frame < 60 * 30; ++frame) {
                iocore::Time::_time += dt;
                if (iocore::Time::_time > nextTick) {
                    nextTick = iocore::Time::_time + 0.125f;
                    const Vec2 p = bot->getPosition();
                    bot->setTargetPosition(p, heading(bot));
                    const float inward = rad_to_deg(std::atan2(-p.y, -p.x));
                    const float before = std::fabs(turnBetween(heading(bot), inward));
                    ai.decide(bot, context);
                    const float after = std::fabs(turnBetween(heading(bot), inward));
                    if (p.length() > band) {
                        ++decisionsBeyond;
                        EXPECT_LE(after, before + 0.5f) << "at " << p.x << ", " << p.y;
                        outwardRun = after > 90.0f ? outwardRun + 1 : 0;
                        longestOutwardRun = std::max(longestOutwardRun, outwardRun);
                    } else {
                        outwardRun = 0;
                    }
                }
                bot->update(dt);
                // The creature's own rim slide rounds to whole units.
                ASSERT_LE(bot->getPosition().length(), 10000.0f - bot->getRadius() + 1.0f);
            }
            EXPECT_GT(decisionsBeyond, 0);
            EXPECT_LE(longestOutwardRun, 12);
        }
    }
}

// With indexes of the registries the bots find the same chase target and the same threatening
// bomb as by walking the registries, ties and early stops included: a crowded lattice where
// many players stand at equal distances, inside and beyond the bomb radius, and bombs of equal
// sizes overlap, some of them the bot's own and some over the cells' edges.
TEST_F(AIBehaviourTest, IndexesFindWhatTheWalkFinds) {
    std::srand(5);
    std::vector<Player*> players;
    for (int32_t id = 1; id <= 240; ++id) {
        const Vec2 at{static_cast<float>((std::rand() % 41 - 20) * 60),
                      static_cast<float>((std::rand() % 41 - 20) * 60)};
        players.push_back(addPlayer(id, at, Config::BASE_MASS * (2 + std::rand() % 30)));
    }
    for (int32_t id = 1; id <= 80; ++id) {
        const Vec2 at{static_cast<float>((std::rand() % 21 - 10) * 110),
                      static_cast<float>((std::rand() % 21 - 10) * 110)};
        addBomb(1000 + id, at, 150 + 100 * (std::rand() % 4), 1 + std::rand() % 240);
    }
    iocore::SpatialIndex nearPlayers, nearBombs;
    nearPlayers.reset(static_cast<float>(Config::MAP_RADIUS), 256.0f);
    nearBombs.reset(static_cast<float>(Config::MAP_RADIUS), 256.0f);
    uint32_t order = 0;
    for (const auto& [id, p] : engine->_players) nearPlayers.add(p, order++);
    order = 0;
    for (const auto& [id, b] : engine->_bombs)
        nearBombs.add(b, order++, static_cast<float>(b->getRadius()));
    BotContext indexed = context;
    indexed.players = &nearPlayers;
    indexed.bombs = &nearBombs;

    int chased = 0, threatened = 0;
    for (Player* bot : players) {
        for (float follow : {0.8f, 1.2f, 3.0f}) {
            ai._followDistance = follow;
            const int16_t before = heading(bot);
            Player* walked = nullptr;
            Player* looked = nullptr;
            const bool walkChased = IBehaviour::chase(&ai, bot, context, &walked);
            const int16_t walkHeading = heading(bot);
            bot->setAngle(before);
            EXPECT_EQ(IBehaviour::chase(&ai, bot, indexed, &looked), walkChased);
            EXPECT_EQ(looked, walked) << "bot " << bot->getId() << ", follow " << follow;
            EXPECT_EQ(heading(bot), walkHeading);
            bot->setAngle(before);
            chased += walkChased ? 1 : 0;
        }
        for (float sight : {50.0f, 200.0f, 700.0f}) {
            Bomb* walked = IBehaviour::threateningBomb(bot, context, sight);
            EXPECT_EQ(IBehaviour::threateningBomb(bot, indexed, sight), walked)
                << "bot " << bot->getId() << ", sight " << sight;
            threatened += walked ? 1 : 0;
        }
    }
    EXPECT_GT(chased, 100) << "the lattice was meant to be crowded";
    EXPECT_GT(threatened, 100);
}
