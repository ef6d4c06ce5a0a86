#include "game/rules/BombCoolDownSystem.h"
#include "game/rules/BombDetonateSystem.h"
#include "game/rules/BombDropSystem.h"
#include "game/rules/BombSlowSystem.h"
#include "game/rules/OfflineBombDetonateSystem.h"

#include "game/config/Config.h"
#include "game/rules/Bomb.h"
#include "game/rules/KillPlayerSystem.h"
#include "game/rules/Player.h"
#include "game/rules/RuleHooks.h"
#include "game/simulation/Commands.h"
#include "game/simulation/Geometry.h"
#include "game/simulation/IOEngine.h"
#include "tests/game/rules/EggPicture.h"
#include "tests/game/rules/RulesFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using engine::Vec2;
using iocore::IOEngine;

namespace {

using rulestest::BOOST;
constexpr uint8_t SLOWED = static_cast<uint8_t>(Config::FLAG_SPEED_REDUC);

// The offline match's bomb systems in their order on a match of their own.
class BombSystemsTest : public rulestest::RulesFixture {
protected:
    void SetUp() override {
        RulesFixture::SetUp();
        Config::BOMB_RPS = 150.0f;
        engine->setBombSpeed(Config::BOMB_RPS);
        kills = new KillPlayerSystem(engine.get());
        detonate = new OfflineBombDetonateSystem(engine.get());
        drop = new BombDropSystem(engine.get());
        slow = new BombSlowSystem(engine.get());
        coolDown = new BombCoolDownSystem(engine.get());
        for (iocore::ISystem* s :
             std::initializer_list<iocore::ISystem*>{kills, detonate, drop, slow, coolDown})
            engine->addSystem(s);
    }

    void frames(int count, float dt = 1.0f / 60.0f) { RulesFixture::frames(count, dt); }

    // Runs one DropBomb through the drop system at once (outside a frame).
    void dropNow(int32_t playerId) {
        engine->pushCommand(DropBomb(playerId));
        drop->execute();
    }

    Bomb* onlyBomb() const {
        return engine->_bombs.size() == 1 ? engine->_bombs.begin()->second : nullptr;
    }

    rulestest::EggPicture egg;
    KillPlayerSystem* kills = nullptr; // the systems are owned by the engine
    OfflineBombDetonateSystem* detonate = nullptr;
    BombDropSystem* drop = nullptr;
    BombSlowSystem* slow = nullptr;
    BombCoolDownSystem* coolDown = nullptr;
};

} // namespace

TEST_F(BombSystemsTest, DropLaysABombWhereThePlayerStandsAndUsesASlot) {
    Player* local = addPlayer(0, {100.6f, -50.2f});
    Player* bot = addPlayer(5, {-3000.0f, 200.0f});
    engine->setClock(2.0f);

    dropNow(0);
    Bomb* bomb = engine->_bombs.get(Bomb::packId({100.6f, -50.2f}));
    ASSERT_NE(bomb, nullptr);
    EXPECT_EQ(bomb->getId(), (100 << 16) | (-50 & 0xFFFF));
    EXPECT_EQ(bomb->getPosition(), local->getPosition());
    EXPECT_EQ(bomb->getRadius(), local->getBombRadius());
    EXPECT_FLOAT_EQ(bomb->getDropperRadius(), 32.0f);
    EXPECT_EQ(bomb->getOwner(), 0);
    EXPECT_TRUE(bomb->isOwnedByLocal());
    EXPECT_FLOAT_EQ(bomb->getDetonationTime(), 3.5f);
    EXPECT_EQ(bomb->getParent(), world);
    EXPECT_EQ(local->getActiveBombsCount(), 1);
    EXPECT_EQ(local->getMass(), Config::BASE_MASS); // dropping takes no mass
    ASSERT_EQ(hud.activeBombs.size(), 1u);
    EXPECT_EQ(hud.activeBombs[0], std::make_pair(0.0f, 0));

    dropNow(5);
    EXPECT_EQ(engine->_bombs.size(), 2u);
    EXPECT_FALSE(engine->_bombs.get(Bomb::packId(bot->getPosition()))->isOwnedByLocal());
    EXPECT_EQ(hud.activeBombs.size(), 1u); // only the local player's slots are on the HUD

    dropNow(42); // nobody: dropped silently
    EXPECT_EQ(engine->_bombs.size(), 2u);
}

TEST_F(BombSystemsTest, FourthDropWithinTheRechargeIsIgnored) {
    Player* local = addPlayer(0, {0, 0});
    for (int i = 0; i < 3; ++i) {
        local->setPosition({static_cast<float>(i) * 500.0f, 0.0f});
        dropNow(0);
    }
    EXPECT_EQ(engine->_bombs.size(), 3u);
    EXPECT_EQ(local->getActiveBombsCount(), 3);
    EXPECT_EQ(hud.activeBombs.size(), 3u);

    local->setPosition({5000.0f, 0.0f});
    dropNow(0);
    EXPECT_EQ(engine->_bombs.size(), 3u);
    EXPECT_EQ(local->getActiveBombsCount(), 3);
    EXPECT_EQ(local->getBombCounter(), 3) << "an ignored press is no drop";
    EXPECT_EQ(hud.activeBombs.size(), 3u); // the HUD is not told about an ignored drop
}

TEST_F(BombSystemsTest, OnlyACentreStrictlyInsideAnOwnBombFeedsIt) {
    struct Case {
        const char* name;
        Vec2 standAt;
        int32_t bombOwner;
        size_t bombs;
        int32_t mergeCount;
    };
    const Case cases[] = {
        {"exactly on the rim", {47.0f, 0.0f}, 0, 2, 1},
        {"one unit inside", {46.0f, 0.0f}, 0, 1, 2},
        {"diagonal, inside", {33.0f, 33.0f}, 0, 1, 2}, // 33^2 x 2 = 2178 < 47^2
        {"in another player's bomb", {10.0f, 0.0f}, 7, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine->_bombs.clear();
        engine->_players.clear();
        Player* owner = addPlayer(c.bombOwner, {0, 0});
        dropNow(c.bombOwner);
        Bomb* first = onlyBomb();
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(first->getRadius(), 47);

        Player* dropper = c.bombOwner == 0 ? owner : addPlayer(0, {0, 0});
        dropper->setPosition(c.standAt);
        dropNow(0);
        EXPECT_EQ(engine->_bombs.size(), c.bombs);
        EXPECT_EQ(first->getMergeCount(), c.mergeCount);
        EXPECT_EQ(dropper->getActiveBombsCount(), c.bombOwner == 0 ? 2 : 1);
    }
}

TEST_F(BombSystemsTest, FeedingPostponesTheDetonationToTheGrownFuse) {
    const float dt = 0.05f;
    Player* local = addPlayer(0, {0, 0});
    engine->pushCommand(DropBomb(0));
    frames(1, dt); // laid at t = 0.05, detonates at 1.55
    Bomb* bomb = onlyBomb();
    ASSERT_NE(bomb, nullptr);
    frames(9, dt); // t = 0.5
    local->setPosition({10.0f, 0.0f});
    engine->pushCommand(DropBomb(0));
    frames(1, dt); // fed at t = 0.55
    ASSERT_EQ(bomb->getMergeCount(), 2);
    const float detonation = bomb->getDetonationTime();
    ASSERT_GT(detonation, 1.55f + 0.1f);

    frames(static_cast<int>(std::ceil((1.55f - 0.55f) / dt)) + 2, dt);
    EXPECT_EQ(onlyBomb(), bomb) << "the first fuse was cancelled";
    while (now() < detonation - 1e-4f) frames(1, dt);
    EXPECT_EQ(onlyBomb(), bomb);
    frames(2, dt); // the fuse fires in this frame's actions, the explosion in the next step
    EXPECT_TRUE(engine->_bombs.empty());
    EXPECT_EQ(local->getBombTimerCount(), 2u); // one recharge timer per slot the bomb used
}

TEST_F(BombSystemsTest, DetonationCatchesEveryOtherPlayerTouchingTheBlast) {
    Config::MAP_RADIUS = 10000;
    Player* owner = addPlayer(1, {5000.0f, 0.0f});
    dropNow(1);
    Bomb* bomb = onlyBomb();
    ASSERT_NE(bomb, nullptr);
    ASSERT_EQ(bomb->getRadius(), 47);

    struct Victim {
        int32_t id;
        Vec2 position;
        bool caught;
    };
    // A base-mass player has radius 32, so touching means a centre 79 units away.
    const Victim victims[] = {
        {2, {5079.0f, 0.0f}, true},   // touching the rim from outside
        {3, {5080.0f, 0.0f}, false},  // one unit further
        {4, {5000.0f, -60.0f}, true}, // overlapping
        {5, {5000.0f, 0.0f}, true},   // on the very centre
        {6, {4921.0f, 0.0f}, true},   // touching on the other side
    };
    for (const Victim& v : victims) addPlayer(v.id, v.position);

    engine->pushCommand(DetonateBomb(bomb, bomb->getId()));
    detonate->execute();

    std::vector<KillPlayer> records;
    KillPlayer* record = nullptr;
    while (engine->popCommand(&record) > 0) {
        records.push_back(*record);
        delete record;
    }
    for (const Victim& v : victims) {
        SCOPED_TRACE(v.id);
        const KillPlayer* found = nullptr;
        for (const KillPlayer& k : records)
            if (k.victimId == v.id) found = &k;
        ASSERT_EQ(found != nullptr, v.caught);
        if (!found) continue;
        EXPECT_EQ(found->killerId, 1);
        const Vec2 away = v.position - bomb->getPosition();
        EXPECT_FLOAT_EQ(found->angle, std::atan2(away.y, away.x));
        // On the rim of the blast: bomb radius + victim radius from the centre.
        const Vec2 expected = away == Vec2::ZERO
                                  ? bomb->getPosition()
                                  : bomb->getPosition() + away.getNormalized() * 79.0f;
        EXPECT_NEAR(found->position.x, expected.x, 1e-3f);
        EXPECT_NEAR(found->position.y, expected.y, 1e-3f);
    }
    EXPECT_EQ(records.size(), 4u); // never the owner
    EXPECT_TRUE(engine->_bombs.empty());
    EXPECT_EQ(owner->getBombTimerCount(), 1u);
}

TEST_F(BombSystemsTest, BlastsInOneStepQueueTheirVictimsInTheRegistrysOrder) {
    // A crowd around two bombs going off in the same step, with giants whose centres lie far
    // outside a blast they still touch: the requests must come exactly as a walk of the
    // registry would queue them, blast by blast.
    Config::MAP_RADIUS = 10000;
    addPlayer(1, {0.0f, 0.0f});
    addPlayer(2, {1500.0f, 200.0f});
    dropNow(1);
    dropNow(2);
    ASSERT_EQ(engine->_bombs.size(), 2u);
    std::vector<Bomb*> bombs;
    for (const auto& [id, bomb] : engine->_bombs) bombs.push_back(bomb);
    bombs[0]->setRadius(900);
    bombs[1]->setRadius(300);
    std::srand(11);
    for (int32_t id = 3; id < 400; ++id) {
        const Vec2 at{static_cast<float>(std::rand() % 6000 - 2500),
                      static_cast<float>(std::rand() % 4000 - 2000)};
        const uint32_t mass = id % 50 == 0 ? 40000000u : Config::BASE_MASS + std::rand() % 4000;
        addPlayer(id, at, mass);
    }
    std::vector<std::pair<int32_t, int32_t>> expected; // (killer, victim) in the walk's order
    for (Bomb* bomb : bombs) {
        for (const auto& [id, player] : engine->_players)
            if (id != bomb->getOwner() &&
                is_overlapping_circle(bomb->getPosition(), static_cast<float>(bomb->getRadius()),
                                      player->getPosition(),
                                      static_cast<float>(player->getRadius())))
                expected.emplace_back(bomb->getOwner(), id);
        engine->pushCommand(DetonateBomb(bomb, bomb->getId()));
    }
    ASSERT_GT(expected.size(), 20u);

    detonate->execute();

    std::vector<std::pair<int32_t, int32_t>> queued;
    KillPlayer* record = nullptr;
    while (engine->popCommand(&record) > 0) {
        queued.emplace_back(record->killerId, record->victimId);
        delete record;
    }
    EXPECT_EQ(queued, expected);
}

TEST_F(BombSystemsTest, ADeathPointBeyondTheArenaIsPulledOntoItsRim) {
    Player* owner = addPlayer(1, {9900.0f, 0.0f});
    dropNow(1);
    Bomb* bomb = onlyBomb();
    ASSERT_NE(bomb, nullptr);
    addPlayer(2, {9960.0f, 10.0f}); // the rim of the blast lies outside the arena
    (void)owner;

    engine->pushCommand(DetonateBomb(bomb, bomb->getId()));
    detonate->execute();
    KillPlayer* record = nullptr;
    ASSERT_EQ(engine->popCommand(&record), 1);
    EXPECT_NEAR(record->position.length(), 10000.0f - 32.0f, 1e-2f);
    const Vec2 raw = Vec2(9900.0f, 0.0f) + Vec2(60.0f, 10.0f).getNormalized() * 79.0f;
    EXPECT_NEAR(record->position.getAngle(), raw.getAngle(), 1e-5f);
    delete record;
}

TEST_F(BombSystemsTest, ACaughtPlayerDiesOneStepAfterTheExplosion) {
    Player* owner = addPlayer(1, {0, 0});
    Player* victim = addPlayer(2, {60.0f, 0.0f});
    engine->pushCommand(DropBomb(1));
    frames(1);
    Bomb* bomb = onlyBomb();
    ASSERT_NE(bomb, nullptr);
    const float detonation = bomb->getDetonationTime();

    int step = 0;
    while (!engine->_bombs.empty() && step < 200) {
        frames(1);
        ++step;
        EXPECT_FALSE(victim->isDead());
    }
    ASSERT_TRUE(engine->_bombs.empty());
    // Removed in the step after the fuse ran out.
    EXPECT_LE(now(), detonation + 1.0f / 60.0f + 1e-4f);
    EXPECT_TRUE(engine->_players.contains(2)) << "alive to the end of the explosion's step";

    frames(1);
    EXPECT_TRUE(victim->isDead());
    EXPECT_FALSE(engine->_players.contains(2));
    EXPECT_TRUE(engine->_players.contains(1));
    EXPECT_FALSE(owner->isDead());
}

TEST_F(BombSystemsTest, ABombOverItsOwnerOnlyFlashesAndRechargesButKillsNobody) {
    Player* owner = addPlayer(1, {0, 0});
    dropNow(1);
    Bomb* bomb = onlyBomb();
    ASSERT_NE(bomb, nullptr);
    const size_t before = world->getChildrenCount();

    engine->pushCommand(DetonateBomb(bomb, bomb->getId()));
    detonate->execute();
    KillPlayer* record = nullptr;
    EXPECT_EQ(engine->popCommand(&record), 0);
    EXPECT_EQ(owner->getBombTimerCount(), 1u);
    // The bomb left the world, the flash came in.
    EXPECT_EQ(world->getChildrenCount(), before);
    EXPECT_EQ(world->getChildren().back()->getLocalZOrder(), Bomb::FLASH_Z_ORDER);
}

TEST_F(BombSystemsTest, ABombWhoseOwnerIsGoneIsRemovedWithoutFlashOrKills) {
    addPlayer(1, {0, 0});
    Player* bystander = addPlayer(2, {10.0f, 0.0f});
    dropNow(1);
    Bomb* bomb = onlyBomb();
    ASSERT_NE(bomb, nullptr);
    bomb->retain();
    engine->_players.erase(1);
    const size_t before = world->getChildrenCount();

    engine->pushCommand(DetonateBomb(bomb, bomb->getId()));
    detonate->execute();
    KillPlayer* record = nullptr;
    EXPECT_EQ(engine->popCommand(&record), 0);
    EXPECT_TRUE(engine->_bombs.empty());
    EXPECT_EQ(bomb->getParent(), nullptr);
    EXPECT_EQ(world->getChildrenCount(), before - 1);
    EXPECT_FALSE(bystander->hasActiveBombs());

    // A late request for the same bomb (already gone) changes nothing.
    engine->pushCommand(DetonateBomb(bomb, bomb->getId()));
    detonate->execute();
    EXPECT_EQ(world->getChildrenCount(), before - 1);
    bomb->release();
}

TEST_F(BombSystemsTest, LayingOnTheSpotOfAnotherPlayersBombIsRefused) {
    Player* first = addPlayer(1, {300.4f, 300.4f});
    Player* second = addPlayer(2, {300.6f, 300.9f}); // the same whole-unit spot, the same id
    dropNow(1);
    Bomb* bomb = onlyBomb();
    ASSERT_NE(bomb, nullptr);

    dropNow(2);
    EXPECT_EQ(onlyBomb(), bomb) << "the first bomb is neither replaced nor orphaned";
    EXPECT_EQ(second->getActiveBombsCount(), 0);
    EXPECT_EQ(first->getActiveBombsCount(), 1);
}

TEST_F(BombSystemsTest, ForeignBombsSlowAndBoostingMakesUpForIt) {
    struct Case {
        const char* name;
        bool boosting;
        int32_t bombOwner; // -1: no bomb
        float multiplier;
        bool flagged;
    };
    const Case cases[] = {
        {"free", false, -1, 1.0f, false},
        {"boosting", true, -1, 1.6f, false},
        {"in a foreign bomb", false, 9, 0.4f, true},
        {"boosting in a foreign bomb", true, 9, 1.0f, true},
        {"in his own bomb", false, 1, 1.0f, false},
        {"boosting in his own bomb", true, 1, 1.6f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine->_bombs.clear();
        engine->_players.clear();
        if (c.bombOwner >= 0) {
            addPlayer(c.bombOwner, {0, 0});
            dropNow(c.bombOwner);
            if (c.bombOwner != 1) engine->_players.erase(c.bombOwner);
        }
        Player* p = c.bombOwner == 1 ? engine->_players.get(1) : addPlayer(1, {0, 0});
        p->setPosition({70.0f, 0.0f}); // overlapping a radius-47 bomb at the origin
        if (c.boosting) p->setFlag(BOOST);
        slow->execute();
        EXPECT_FLOAT_EQ(p->getSpeedMultiplier(), c.multiplier);
        EXPECT_EQ(p->hasFlag(SLOWED), c.flagged);
        EXPECT_EQ(p->isInDanger(), c.flagged);
    }
}

TEST_F(BombSystemsTest, PlayersBoostingInEachOthersBombsBothMoveAtBaseSpeed) {
    Player* a = addPlayer(1, {0, 0});
    Player* b = addPlayer(2, {70.0f, 0.0f});
    dropNow(1);
    dropNow(2);
    a->setFlag(BOOST);
    b->setFlag(BOOST);
    slow->execute();
    EXPECT_FLOAT_EQ(a->getSpeedMultiplier(), 1.0f);
    EXPECT_FLOAT_EQ(b->getSpeedMultiplier(), 1.0f);
}

TEST_F(BombSystemsTest, LeavingAForeignBombRestoresThePlayerInTheSameStep) {
    addPlayer(9, {0, 0});
    dropNow(9);
    Player* p = addPlayer(1, {60.0f, 0.0f});
    slow->execute();
    ASSERT_TRUE(p->isInDanger());
    ASSERT_TRUE(p->hasFlag(SLOWED));
    slow->execute(); // still inside: no escape yet
    EXPECT_EQ(p->getEscapeCounter(), 0);

    p->setPosition({47.0f + 32.0f + 1.0f, 0.0f}); // just clear of the rim
    slow->execute();
    EXPECT_FALSE(p->isInDanger());
    EXPECT_FALSE(p->hasFlag(SLOWED));
    EXPECT_EQ(p->getEscapeCounter(), 1);
    EXPECT_FLOAT_EQ(p->getSpeedMultiplier(), 1.0f);
    slow->execute(); // staying out counts nothing more
    EXPECT_EQ(p->getEscapeCounter(), 1);
}

TEST_F(BombSystemsTest, SlotsRechargeOneAtATimeAfterTheDetonation) {
    // Steps of a quarter second add up exactly, so the strict comparison shows.
    const float dt = 0.25f;
    Config::BOMB_RECHARGE_TIME = 2.0f;
    Player* p = addPlayer(1, {0, 0});
    dropNow(1);
    dropNow(1);
    dropNow(1); // laid, then fed twice: one bomb standing for three slots
    Bomb* bomb = onlyBomb();
    ASSERT_NE(bomb, nullptr);
    ASSERT_EQ(bomb->getMergeCount(), 3);
    ASSERT_EQ(p->getActiveBombsCount(), 3);

    engine->pushCommand(DetonateBomb(bomb, bomb->getId()));
    detonate->execute();
    ASSERT_EQ(p->getBombTimerCount(), 3u);

    std::vector<int> recharged; // the steps at which a slot came back
    for (int step = 1; step <= 30; ++step) {
        const int32_t before = p->getActiveBombsCount();
        engine->setClock(now(), dt);
        coolDown->execute();
        if (p->getActiveBombsCount() < before) recharged.push_back(step);
    }
    // A timer at exactly 2.0 s is not done; each starts after the previous one is.
    EXPECT_EQ(recharged, (std::vector<int>{9, 18, 27}));
    EXPECT_EQ(p->getActiveBombsCount(), 0);
    EXPECT_FALSE(p->hasActiveBombs());
    // One lay and two feeds are three drops; the three recharges add none.
    EXPECT_EQ(p->getBombCounter(), 3);
}

// A bomb's life as whoever presents the match hears it: laid with its fuse, fed with the grown
// fuse, slowing a foreign creature once as it walks in, and the blast with the bomb's radius.
TEST_F(BombSystemsTest, TheRuleEventsFollowABombFromLayingToBlast) {
    addPlayer(0, {0, 0});
    Player* other = addPlayer(5, {3000, 0});
    dropNow(0);
    Bomb* bomb = onlyBomb();
    ASSERT_NE(bomb, nullptr);
    ASSERT_EQ(events.laidFuses.size(), 1u);
    EXPECT_FLOAT_EQ(events.laidFuses[0], bomb->getLifetime());

    dropNow(0); // standing in it: fed
    ASSERT_EQ(events.fedFuses.size(), 1u);
    EXPECT_FLOAT_EQ(events.fedFuses[0], bomb->getDetonationTime() - now());
    EXPECT_EQ(events.laidFuses.size(), 1u);

    other->setPosition(bomb->getPosition());
    frames(3);
    EXPECT_EQ(events.slowedLocal, (std::vector<bool>{false})) << "once, on walking in";

    const uint16_t radius = bomb->getRadius();
    other->setPosition({3000, 0});
    for (int i = 0; i < 600 && !engine->_bombs.empty(); ++i) frames(1);
    ASSERT_TRUE(engine->_bombs.empty());
    EXPECT_EQ(events.detonations, (std::vector<uint16_t>{radius}));
}
