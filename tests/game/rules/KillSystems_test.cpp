/*
 * Pushes kill records, steps the engine and checks what a death sets off. The step that handles a
 * record takes the victim out of the registry at once and settles credit, kill feed, bombs and bot
 * replacement. The body stays in the scene for its death animation, and food is decided when that
 * ends, about half a second later. The local player is the one with id 0, whose death ends the
 * match after a further delay. Outcomes are read from the fixture's recording hud, view and
 * events, from the static User profile and from the command queues, which the tests drain.
 */
#include "game/rules/KillPlayerSystem.h"
#include "game/simulation/Random.h"

#include "game/config/Config.h"
#include "game/config/User.h"
#include "game/match/AI.h"
#include "game/rules/Bomb.h"
#include "game/rules/BombDropSystem.h"
#include "game/rules/Player.h"
#include "game/rules/RuleHooks.h"
#include "game/simulation/Commands.h"
#include "game/simulation/IOEngine.h"
#include "tests/game/rules/RulesFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using engine::Vec2;
using iocore::IOEngine;

namespace {

// A popped record belongs to whoever popped it, so each one is copied and then deleted. popCommand
// returns 0 once the queue for this type is empty, which ends the loop.
template <typename T> std::vector<T> drain(IOEngine* engine) {
    std::vector<T> records;
    T* record = nullptr;
    while (engine->popCommand(&record) > 0) {
        records.push_back(*record);
        delete record;
    }
    return records;
}
// A unique_ptr does not convert to a raw pointer by itself, so this overload lets tests pass the
// fixture's engine directly.
template <typename T> std::vector<T> drain(const std::unique_ptr<IOEngine>& engine) {
    return drain<T>(engine.get());
}

// The kill system on a match of its own, whose timeline carries the death animations and the
// end-of-match delay.
class KillSystemsTest : public rulestest::RulesFixture {
protected:
    void SetUp() override {
        RulesFixture::SetUp();
        Config::BOMB_RPS = 150.0f;
        engine->setBombSpeed(Config::BOMB_RPS);
        User::resetToDefaults(); // the kill rule keeps the local player's kills in the profile
        engine->_onEndGame = [this] { ++endGames; };
        kills = new KillPlayerSystem(engine.get());
        engine->addSystem(kills);
    }
    void TearDown() override {
        RulesFixture::TearDown();
        // The User profile is static and would otherwise carry kill counts and the mass on death
        // into the next test.
        User::resetToDefaults();
    }

    // Makes a player known to both the scene and the registry, which the kill rule treats
    // separately. Id 0 becomes the local player; any other id gets a bot controller, whose removal
    // is part of what a death must do.
    Player* addPlayer(int32_t id, Vec2 position, uint32_t mass = Config::BASE_MASS) {
        Player* p = Player::create(static_cast<uint32_t>(id), "p" + std::to_string(id));
        // EXPECT is used because an ASSERT cannot return from a function that has a result.
        EXPECT_NE(p, nullptr);
        p->setMass(mass);
        p->setPosition(position);
        world->addChild(p);
        engine->_players.insert(id, p);
        if (id == 0)
            engine->setLocalPlayer(p);
        else
            BotControllers::of(*engine, id);
        return p;
    }

    // A kill record as the detonation would make it, from a blast centred on the victim.
    void pushKill(int32_t victim, int32_t killer, float angle = 0.25f) {
        Player* p = engine->_players.get(victim);
        // In a helper, ASSERT leaves just the helper; the calling test goes on without the record.
        ASSERT_NE(p, nullptr);
        engine->pushCommand(KillPlayer(victim, killer, p->getPosition(), angle));
    }

    // The default step of 0.05 s makes 20 frames one second, the unit behind the frame counts
    // below.
    void frames(int count, float dt = 0.05f) { RulesFixture::frames(count, dt); }

    KillPlayerSystem* kills = nullptr; // owned by the engine
    int endGames = 0;
};

} // namespace

// Two kills share an entry when both their distance and their bearing from the map centre are
// close. The distance must be under 4096: from x = 1000, a kill at 5095 merges (4095 apart) and
// one at 5096 does not. For the bearing, 0.5 rad still merges and 0.53 rad no longer does. Two
// kills on the centre, where a bearing means nothing, merge as well.
TEST(KillFeed, MergesKillsCloseInDistanceAndBearing) {
    struct Case {
        const char* name;
        Vec2 first;
        Vec2 second;
        size_t entries;
    };
    const Case cases[] = {
        {"3000 apart, nearly the same bearing", {5000, 100}, {8000, 150}, 1},
        {"opposite sides of the centre", {3000, 0}, {-1000, 0}, 2},
        {"same bearing, 5000 apart", {1000, 0}, {6000, 0}, 2},
        {"same bearing, exactly 4096 apart", {1000, 0}, {5096, 0}, 2},
        {"same bearing, just under 4096 apart", {1000, 0}, {5095, 0}, 1},
        {"close but a quarter turn apart", {100, 0}, {0, 100}, 2},
        {"close, 0.5 rad apart", {1000, 0}, {1000 * std::cos(0.5f), 1000 * std::sin(0.5f)}, 1},
        {"close, 0.53 rad apart", {1000, 0}, {1000 * std::cos(0.53f), 1000 * std::sin(0.53f)}, 2},
        {"both on the centre", {0, 0}, {0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<LocalKill> feed;
        KillPlayerSystem::insertKill(feed, c.first);
        KillPlayerSystem::insertKill(feed, c.second);
        ASSERT_EQ(feed.size(), c.entries);
        EXPECT_EQ(feed[0].position, c.first); // an entry keeps its first victim's position
        EXPECT_EQ(feed[0].count, c.entries == 1 ? 2 : 1);
    }

    // A third kill joins the first entry it matches, in order.
    std::vector<LocalKill> feed;
    KillPlayerSystem::insertKill(feed, {3000, 0});
    KillPlayerSystem::insertKill(feed, {-3000, 0});
    // Opposite the first entry in bearing, but about 500 from the second on nearly the same
    // bearing, so it raises the second entry's count.
    KillPlayerSystem::insertKill(feed, {-3500, 10});
    ASSERT_EQ(feed.size(), 2u);
    EXPECT_EQ(feed[0].count, 1);
    EXPECT_EQ(feed[1].count, 2);
}

// Victims 1 and 2 lie about 3000 apart on nearly the same bearing and share a toast with count 2.
// Victim 3 is on the other side of the centre and gets a toast of its own. All three still count
// one by one in the profile.
TEST_F(KillSystemsTest, LocalKillsInOneStepAreCreditedMergedAndTheBotsReplaced) {
    addPlayer(0, {0, 0});
    Player* a = addPlayer(1, {5000, 100});
    Player* b = addPlayer(2, {8000, 150});
    Player* c = addPlayer(3, {-5000, -100});
    pushKill(1, 0);
    pushKill(2, 0);
    pushKill(3, 0);
    engine->update(0.05f);

    EXPECT_EQ(User::KILL_COUNT, 3);
    ASSERT_EQ(hud.toasts.size(), 2u);
    EXPECT_EQ(hud.toasts[0].position, Vec2(5000, 100));
    EXPECT_EQ(hud.toasts[0].count, 2);
    EXPECT_EQ(hud.toasts[1].position, Vec2(-5000, -100));
    EXPECT_EQ(hud.toasts[1].count, 1);
    // One rebuild serves the whole step, however many died in it.
    EXPECT_EQ(view.scoreboardRebuilds, 1);

    // The pointers stay usable after the registry lets go because the world still holds the
    // bodies.
    for (Player* p : {a, b, c}) {
        EXPECT_TRUE(p->isDead());
        EXPECT_FALSE(engine->_players.contains(p->getId()));
        EXPECT_EQ(BotControllers::of(*engine).count(p->getId()), 0u);
        EXPECT_EQ(p->getParent(), world) << "in the scene until its death animation ends";
    }
    const auto respawns = drain<AISpawnGroup>(engine);
    ASSERT_EQ(respawns.size(), 3u);
    for (const AISpawnGroup& g : respawns) {
        EXPECT_EQ(g.count, 1);
        EXPECT_EQ(g.center, Vec2(0, 0));
        // The arena radius less the base player radius, so a replacement of base size fits inside
        // the rim.
        EXPECT_EQ(g.radius, 10000 - 32);
        EXPECT_FALSE(g.randomMass);
    }
    EXPECT_EQ(hud.removedTicks, 0);

    engine->update(0.05f); // a step without deaths rebuilds nothing
    EXPECT_EQ(view.scoreboardRebuilds, 1);
}

TEST_F(KillSystemsTest, OnlyTheFirstKillOfAVictimCountsAndDeadKillersAreNotCredited) {
    addPlayer(0, {0, 0});
    addPlayer(1, {500, 0});
    addPlayer(2, {-500, 0});
    pushKill(1, 0);
    pushKill(1, 0); // a second blast in the same step
    // The records already name player 0 as killer. Erasing him before the step makes the kill
    // system look up a killer who is gone; victim 1 dies all the same, but nobody is credited.
    engine->_players.erase(0);
    engine->update(0.05f);
    EXPECT_EQ(User::KILL_COUNT, 0) << "the killer was gone before the kill was handled";
    EXPECT_TRUE(hud.toasts.empty());

    Player* local = addPlayer(0, {0, 0});
    (void)local;
    pushKill(2, 0);
    pushKill(2, 0);
    engine->update(0.05f);
    EXPECT_EQ(User::KILL_COUNT, 1);
    ASSERT_EQ(hud.toasts.size(), 1u);
    EXPECT_EQ(hud.toasts[0].count, 1);
    // The queue was not drained between the two steps, so the four records for victims 1 and 2
    // leave two respawns in total.
    EXPECT_EQ(drain<AISpawnGroup>(engine).size(), 2u); // one per victim, not per record
}

TEST_F(KillSystemsTest, TheVictimsBombsGoWithHimUnexploded) {
    // This system is not added to the engine, so bombs drop just when the test calls execute().
    BombDropSystem drop(engine.get());
    Player* victim = addPlayer(1, {0, 0});
    addPlayer(2, {3000, 0});
    engine->pushCommand(DropBomb(1));
    drop.execute();
    victim->setPosition({1000, 0});
    engine->pushCommand(DropBomb(1));
    engine->pushCommand(DropBomb(2));
    drop.execute();
    ASSERT_EQ(engine->_bombs.size(), 3u);
    // Counted once the three bombs are in the world. The victim's body stays for its animation, so
    // the count must fall by exactly his two bombs.
    const size_t worldChildren = world->getChildrenCount();

    pushKill(1, 2);
    engine->update(0.05f);
    ASSERT_EQ(engine->_bombs.size(), 1u);
    EXPECT_EQ(engine->_bombs.begin()->second->getOwner(), 2);
    EXPECT_EQ(world->getChildrenCount(), worldChildren - 2);

    // 40 frames of 0.05 s are 2 s. The requests to explode stay queued for the drain below, and
    // the surviving bomb is still registered when its owner is looked up.
    frames(40); // well past every fuse
    const auto detonations = drain<DetonateBomb>(engine);
    ASSERT_EQ(detonations.size(), 1u) << "only the survivor's bomb asks to explode";
    EXPECT_EQ(engine->_bombs.get(detonations[0].bombId)->getOwner(), 2);
}

TEST_F(KillSystemsTest, TheLocalPlayersDeathEndsTheMatchSevenTenthsOfASecondLater) {
    Player* local = addPlayer(0, {0, 0}, 50000);
    addPlayer(4, {100, 0});
    pushKill(0, 4);
    engine->update(0.05f);

    EXPECT_TRUE(local->isDead());
    // The profile takes the mass he had when he died, for use after the match.
    EXPECT_EQ(User::MASS_ON_DEATH, 50000u);
    EXPECT_EQ(hud.removedTicks, 1);
    EXPECT_EQ(hud.removedArrows, 1);
    EXPECT_EQ(hud.disabledButtons, 1);
    EXPECT_TRUE(drain<AISpawnGroup>(engine).empty()) << "the local player is not a bot";
    EXPECT_EQ(User::KILL_COUNT, 0);

    EXPECT_EQ(endGames, 0);
    // Counted from the step that handled the death: 13 frames give 0.65 s, under the 0.7 s delay,
    // and two more give 0.75 s. The checks keep off 0.70 s itself, where summed float steps could
    // fall either way. The last 20 frames show that the callback does not repeat.
    frames(13); // 0.65 s
    EXPECT_EQ(endGames, 0);
    frames(2); // 0.75 s
    EXPECT_EQ(endGames, 1);
    frames(20);
    EXPECT_EQ(endGames, 1);
}

TEST_F(KillSystemsTest, AnOffScreenVictimIsShownOnlyWhenItsDeathPointIsVisible) {
    view.visible = [](const CRBounds& b) { return b.x < 0; };
    Player* seen = addPlayer(1, {-200, 0});
    Player* unseen = addPlayer(2, {200, 0});
    seen->setVisible(false);
    unseen->setVisible(false);
    pushKill(1, 5);
    pushKill(2, 5);
    engine->update(0.05f);
    EXPECT_TRUE(seen->isVisible());
    EXPECT_FALSE(unseen->isVisible());
}

TEST_F(KillSystemsTest, TheFoodDropScattersWhereItIsSeenAndHandsItOverWhereNobodyLooks) {
    // Left of x = 0 is on screen.
    view.visible = [](const CRBounds& b) { return b.x < 0; };
    const uint32_t victimMass = 20000; // 50 food units; radius 48
    const int32_t amount = 25;         // half of the units as pellets
    // Half of the victim's 50 units, times the 0.66 share the killer keeps, times 400 mass per
    // unit: 25 x 0.66 x 400 = 6600.
    const uint32_t handedOver = static_cast<uint32_t>(0.5f * 50.0f * 0.66f * 400.0f); // 6600

    struct Case {
        const char* name;
        Vec2 deathPoint;
        int32_t killerId;
        Vec2 killerAt;
        bool killerDiesFirst;
        bool matchEnds;
        bool scattered;
        uint32_t killerGain;
    };
    // Pellets appear when the death point or the killer is on screen, or when the local player
    // made the kill. With nobody looking, a living killer takes the mass directly; if the killer
    // is gone too, the food is lost. Without a view, nothing happens at all.
    const Case cases[] = {
        {"death on screen", {-300, 0}, 2, {3000, 0}, false, false, true, 0},
        {"off screen, killed by the local player", {300, 0}, 0, {3000, 0}, false, false, true, 0},
        {"off screen, killer on screen", {300, 0}, 2, {-3000, 0}, false, false, true, 0},
        {"off screen, killer gone", {300, 0}, 2, {3000, 0}, true, false, false, 0},
        {"nobody sees either", {300, 0}, 2, {3000, 0}, false, false, false, handedOver},
        {"the match is over", {-300, 0}, 2, {-3000, 0}, false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ids 1 and 2 come back in each case, so the registry is emptied first, and the view is
        // set again because a case may have taken it away.
        engine->_players.clear();
        engine->setView(&view);
        Player* killer = addPlayer(c.killerId, c.killerAt, 10000);
        // The killer may be erased and the victim leaves the world, yet both are read at the end
        // of the case. The extra references keep them alive until the releases below.
        killer->retain();
        Player* victim = addPlayer(1, c.deathPoint, victimMass);
        ASSERT_EQ(victim->getRadius(), 48);
        victim->retain();
        engine->pushCommand(KillPlayer(1, c.killerId, c.deathPoint, 1.25f));
        engine->update(0.05f);
        drain<AISpawnGroup>(engine);
        // These changes come after the death but before the animation ends. They show that the
        // choice between pellets and handover is made at the end, from the state of that moment.
        if (c.killerDiesFirst) engine->_players.erase(c.killerId);
        if (c.matchEnds) engine->setView(nullptr);

        frames(9); // 0.45 s: still spinning
        EXPECT_TRUE(drain<FoodSpawnGroup>(engine).empty());
        EXPECT_EQ(victim->getParent(), world);
        frames(2); // the animation is over
        EXPECT_EQ(victim->getParent(), nullptr);

        const auto food = drain<FoodSpawnGroup>(engine);
        ASSERT_EQ(food.size(), c.scattered ? 1u : 0u);
        if (c.scattered) {
            EXPECT_EQ(food[0].count, amount);
            EXPECT_EQ(food[0].center, c.deathPoint);
            EXPECT_EQ(food[0].radius, 48);
            EXPECT_FLOAT_EQ(food[0].angle, 1.25f);
        }
        // 16600 when the mass is handed over and an unchanged 10000 in the other cases, so a
        // scattered drop must not also pay the killer.
        EXPECT_EQ(killer->getMass(), 10000u + c.killerGain);
        killer->release();
        victim->release();
    }
}

TEST_F(KillSystemsTest, AVictimDyingInAMatchWithoutAViewStillDies) {
    engine->setView(nullptr);
    engine->setHud(nullptr);
    Player* victim = addPlayer(1, {0, 0});
    pushKill(1, 2);
    engine->update(0.05f);
    EXPECT_TRUE(victim->isDead());
    EXPECT_FALSE(engine->_players.contains(1));
    // 0.6 s is past the end of the animation, so the food step runs without a view and must leave
    // the queue empty.
    frames(12);
    EXPECT_TRUE(drain<FoodSpawnGroup>(engine).empty());
}

// Whoever presents the match hears of every death once, with its killer and place, and of the
// local player's kills and death (the client plays them, a server room tells its clients).
TEST_F(KillSystemsTest, TheRuleEventsTellEachDeathOnceWithItsKiller) {
    addPlayer(0, {0, 0});
    addPlayer(1, {500, 0});
    addPlayer(2, {-500, 40});
    pushKill(1, 0);
    pushKill(1, 2); // a second blast finds the victim gone: no second death
    pushKill(2, 7); // killed by a creature no longer in the match
    engine->update(0.05f);
    ASSERT_EQ(events.kills.size(), 2u);
    EXPECT_EQ(events.kills[0].victimId, 1);
    EXPECT_EQ(events.kills[0].killerId, 0);
    EXPECT_EQ(events.kills[0].place, Vec2(500, 0));
    EXPECT_EQ(events.kills[1].victimId, 2);
    EXPECT_EQ(events.kills[1].killerId, 7);
    // Each element is the number of feed entries in a step that had local kills. Victim 2 was
    // killed by player 7, so just victim 1 makes an entry.
    EXPECT_EQ(events.localKillSteps, (std::vector<size_t>{1})) << "one feed entry, one step";
    EXPECT_EQ(events.localDeaths, 0);

    engine->update(0.05f);
    EXPECT_EQ(events.localKillSteps.size(), 1u) << "a step without kills tells nothing";
    // The killer, id 9, is not in the match. The local player's death must be told all the same.
    pushKill(0, 9);
    engine->update(0.05f);
    EXPECT_EQ(events.localDeaths, 1);
    ASSERT_EQ(events.kills.size(), 3u);
    EXPECT_EQ(events.kills[2].victimId, 0);
}
