#include "game/match/AI.h"
#include "game/rules/AISpawnSystem.h"
#include "game/simulation/Random.h"

#include "game/progression/MissionManager.h"
#include "game/rules/Streak.h"
#include "tests/game/match/BotFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <string>
#include <vector>

using engine::Vec2;

namespace {

Mission missionWithSkin(int32_t id, int32_t weight) {
    Mission mission;
    mission.skin.id = id;
    mission.skin.weight = weight;
    mission.skin.name = "skin " + std::to_string(id);
    return mission;
}

class AISpawnSystemTest : public BotTest {
protected:
    void SetUp() override {
        BotTest::SetUp();
        // Pool [5, 9, 9]; the second tab's skin never enters it.
        catalogue.push("First", missionWithSkin(5, 1));
        catalogue.push("First", missionWithSkin(9, 2));
        catalogue.push("Second", missionWithSkin(12, 0));
        spawner = new AISpawnSystem(engine, catalogue);
        engine->addSystem(spawner);
        Config::BOT_NAMES = {"Ann", "Bo", "Cy"};
    }

    // Every queued group, taken off the queue.
    std::vector<AISpawnGroup> takeGroups() {
        std::vector<AISpawnGroup> groups;
        AISpawnGroup* group = nullptr;
        while (engine->popCommand(&group) > 0) {
            groups.push_back(*group);
            delete group;
        }
        return groups;
    }
    int queuedBots() {
        int n = 0;
        for (const AISpawnGroup& g : takeGroups()) {
            n += g.count;
            engine->pushCommand(g);
        }
        return n;
    }

    MissionManager catalogue;
    AISpawnSystem* spawner = nullptr; // owned by the engine
};

} // namespace

TEST_F(AISpawnSystemTest, SpawnDrawsNameSkinAndHeadingInOrder) {
    for (unsigned seed : {3u, 77u, 2024u}) {
        SCOPED_TRACE(seed);
        std::srand(seed);
        std::vector<int> r;
        for (int i = 0; i < 6; ++i) r.push_back(std::rand());

        std::srand(seed);
        Player* bot = spawner->spawn({120.0f, -80.0f}, 127234, 0);
        ASSERT_NE(bot, nullptr);
        EXPECT_EQ(std::rand(), r[5]) << "discard, name, skin, dressing's facing, heading";

        const int32_t pool[] = {5, 9, 9};
        EXPECT_EQ(bot->getName(), Config::BOT_NAMES[static_cast<size_t>(r[1]) % 3]);
        EXPECT_EQ(bot->getSkin().id, pool[r[2] % 3]);
        EXPECT_EQ(heading(bot), r[4] % 360 - 180);
    }
}

// No two creatures in the arena share a name: a taken name passes to the next free one, then
// names get numbers; the draws stay those of a spawn that found its name free.
TEST_F(AISpawnSystemTest, NoTwoBotsCarryTheSameName) {
    std::srand(11);
    std::vector<int> r;
    for (int i = 0; i < 5 * 5 + 1; ++i) r.push_back(std::rand());
    std::srand(11);
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i) {
        Player* bot = spawner->spawn({static_cast<float>(i) * 900.0f, 0.0f}, 9000, 0);
        ASSERT_NE(bot, nullptr);
        names.push_back(bot->getName());
    }
    EXPECT_EQ(std::rand(), r[25]) << "five draws per bot, as ever";
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end())
        << ::testing::PrintToString(names);
    // The first three are the list's names; the two after them carry numbers.
    for (const char* listed : {"Ann", "Bo", "Cy"})
        EXPECT_NE(std::find(names.begin(), names.begin() + 3, listed), names.begin() + 3) << listed;
    for (size_t i = 3; i < names.size(); ++i)
        EXPECT_NE(names[i].find(' '), std::string::npos) << names[i];

    // A name freed by a bot that left is handed out again.
    const std::string gone = engine->_players.get(1)->getName();
    engine->_players.erase(1);
    Player* next = spawner->spawn({-4000.0f, 0.0f}, 9000, 0);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->getName(), gone);
}

// The spawner keeps the names in use from one bot to the next; creatures that join the arena
// some other way (the local player, a revive, a replaced entry) are seen all the same.
TEST_F(AISpawnSystemTest, NamesOfCreaturesThatJoinedOtherwiseAreNotHandedOut) {
    ASSERT_NE(spawner->spawn({0.0f, 0.0f}, 9000, 0), nullptr);
    int32_t id = 100;
    for (const char* listed : {"Ann", "Bo", "Cy"}) {
        if (engine->_players.get(1)->getName() == listed) continue;
        Player* other = Player::create(static_cast<uint32_t>(id), listed);
        ASSERT_NE(other, nullptr);
        engine->_players.insert(id++, other);
    }
    // Every listed name is taken now: the next bots get numbers.
    for (int i = 0; i < 2; ++i) {
        Player* bot = spawner->spawn({static_cast<float>(i + 1) * 900.0f, 0.0f}, 9000, 0);
        ASSERT_NE(bot, nullptr);
        EXPECT_NE(bot->getName().find(' '), std::string::npos) << bot->getName();
    }
    // One registered under an id already in use replaces the creature there, name and all.
    const std::string replacedName = engine->_players.get(100)->getName();
    engine->_players.insert(100, Player::create(100, "Dee"));
    Config::BOT_NAMES = {replacedName, "Dee"};
    Player* bot = spawner->spawn({-900.0f, 0.0f}, 9000, 0);
    ASSERT_NE(bot, nullptr);
    EXPECT_EQ(bot->getName(), replacedName);
}

TEST_F(AISpawnSystemTest, SpawnedBotIsPlacedRegisteredAndUnderWay) {
    Player* first = spawner->spawn({120.0f, -80.0f}, 127234, 0);
    Player* second = spawner->spawn({-3000.0f, 10.0f}, 9000, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->getId(), 1);
    EXPECT_EQ(second->getId(), 2);
    EXPECT_EQ(spawner->getNextBotId(), 3);

    EXPECT_EQ(first->getPosition(), (Vec2{120.0f, -80.0f}));
    EXPECT_EQ(first->getGhostPosition(), first->getPosition());
    EXPECT_EQ(first->getMass(), 127234u);
    EXPECT_EQ(first->getSpeedMultiplier(), 1.0f);
    EXPECT_EQ(engine->_players.get(1), first);
    EXPECT_EQ(first->getParent(), world);
    ASSERT_NE(first->getStreak(), nullptr);
    EXPECT_EQ(first->getStreak()->getParent(), world);
    EXPECT_TRUE(BotControllers::of(*engine).empty()) << "controllers come with the first decision";
}

TEST_F(AISpawnSystemTest, FallbacksForNamesAndSkins) {
    Config::BOT_NAMES.clear();
    std::srand(5);
    std::vector<int> r;
    for (int i = 0; i < 5; ++i) r.push_back(std::rand());
    std::srand(5);
    Player* unnamed = spawner->spawn({0, 0}, 127234, 0);
    EXPECT_EQ(unnamed->getName(), "An Unnamed Zorvo");
    EXPECT_EQ(std::rand(), r[4]) << "no name draw without names";

    MissionManager unweighted;
    unweighted.push("Only", missionWithSkin(40, 0));
    unweighted.push("Only", missionWithSkin(41, 0));
    AISpawnSystem plain(engine, unweighted);
    EXPECT_EQ(plain.spawn({0, 0}, 127234, 0)->getSkin().id, 40) << "first mission, first tab";

    MissionManager empty;
    AISpawnSystem bare(engine, empty);
    Player* bot = bare.spawn({0, 0}, 127234, 0);
    ASSERT_NE(bot, nullptr) << "a bot without any mission still plays, in a default look";
    EXPECT_EQ(bot->getSkin().id, 0);
    EXPECT_NE(bot->getSprite(), nullptr);
}

TEST_F(AISpawnSystemTest, MassIsTheReplacementMassOrARandomMultipleOfItsFoodPart) {
    EXPECT_EQ(AISpawnSystem::drawMass(iocore::CRandom::shared(), false), 300u * 400u + 7234u);
    for (int i = 0; i < 200; ++i) {
        const uint32_t mass = AISpawnSystem::drawMass(iocore::CRandom::shared(), true);
        EXPECT_GE(mass, 127234u);
        EXPECT_LT(mass, static_cast<uint32_t>(84.45f * 120000.0f + 7234.0f));
    }
}

TEST_F(AISpawnSystemTest, NothingQueuedDoesNothing) {
    std::srand(9);
    const int expected = std::rand();
    std::srand(9);
    engine->update(0.1f);
    EXPECT_TRUE(engine->_players.empty());
    EXPECT_EQ(std::rand(), expected);
}

// Every bot of a group at one point: the first takes it, the others are asked for again with
// the parameters of the last group that fell short.
TEST_F(AISpawnSystemTest, BlockedBotsAreRequeuedWithTheLastFailingGroup) {
    engine->pushCommand(AISpawnGroup(2, {0, 0}, 0, false));
    engine->pushCommand(AISpawnGroup(2, {5000, 0}, 0, true));
    engine->update(0.1f);

    EXPECT_EQ(engine->_players.size(), 2u);
    EXPECT_EQ(engine->_players.get(1)->getPosition(), (Vec2{0, 0}));
    EXPECT_EQ(engine->_players.get(2)->getPosition(), (Vec2{5000, 0}));
    const std::vector<AISpawnGroup> retry = takeGroups();
    ASSERT_EQ(retry.size(), 1u);
    EXPECT_EQ(retry[0].count, 2);
    EXPECT_EQ(retry[0].center, (Vec2{5000, 0}));
    EXPECT_EQ(retry[0].radius, 0);
    EXPECT_TRUE(retry[0].randomMass);

    // Once the spot is free again the next step fills it.
    engine->_players.erase(2);
    engine->pushCommand(retry[0]);
    engine->update(0.1f);
    EXPECT_EQ(engine->_players.size(), 2u);
    EXPECT_EQ(queuedBots(), 1);
}

TEST_F(AISpawnSystemTest, ClearanceCountsTheNewBotsSizeAndTheOthersRadius) {
    // A replacement bot (mass 127234) keeps sqrt(127234 / pi) + 500 = 701.2 clear of others.
    Player* other = addPlayer(50, {0, 0});
    other->setRadius(100);
    for (auto [x, placed] : {std::pair{801.0f, false}, std::pair{802.0f, true}}) {
        engine->_players.erase(1);
        takeGroups();
        engine->pushCommand(AISpawnGroup(1, {x, 0}, 0, false));
        engine->update(0.1f);
        EXPECT_EQ(engine->_players.size(), placed ? 2u : 1u) << x;
    }
}

TEST_F(AISpawnSystemTest, KilledBotIsReplacedInTheSameStep) {
    std::srand(42);
    for (float x : {-9000.0f, 0.0f, 9000.0f}) spawner->spawn({x, 9000.0f - std::abs(x)}, 127234, 0);
    engine->_players.erase(2); // what the kill rules do, before queueing the replacement
    engine->pushCommand(AISpawnGroup(
        1, {0, 0}, static_cast<uint16_t>(Config::MAP_RADIUS - Config::BASE_SIZE), false));
    engine->update(0.1f);
    ASSERT_EQ(engine->_players.size(), 3u);
    Player* replacement = engine->_players.get(4);
    ASSERT_NE(replacement, nullptr);
    EXPECT_EQ(replacement->getMass(), 127234u);
}

// A crowded arena: bots that find no room wait in the queue, and the count reaches the full
// field as random spots come free.
TEST_F(AISpawnSystemTest, CrowdedMatchStartCatchesUpToTheFullCount) {
    std::srand(1234);
    engine->pushCommand(AISpawnGroup(10, {0, 0}, 3000, true));
    bool wasShort = false;
    for (int step = 0; step < 5000 && engine->_players.size() < 10; ++step) {
        engine->update(1.0f / 60.0f);
        const int queued = queuedBots();
        ASSERT_EQ(static_cast<int>(engine->_players.size()) + queued, 10) << step;
        wasShort = wasShort || queued > 0;
    }
    EXPECT_EQ(engine->_players.size(), 10u);
    EXPECT_EQ(queuedBots(), 0);
    EXPECT_TRUE(wasShort) << "the arena was meant to be too crowded for one pass";
}

// An arena where the shortfall finds no spot for FULL_AFTER seconds on end counts as full: it
// then draws no spots (the random stream is left alone) and keeps the request queued between
// tries every FULL_RETRY_PERIOD, and places the bot as soon as a try finds room.
TEST_F(AISpawnSystemTest, AFullArenaIsTriedOnlyEveryRetryPeriod) {
    addPlayer(50, {0, 0});
    engine->pushCommand(AISpawnGroup(1, {0, 0}, 0, false)); // the only spot is taken
    constexpr float STEP = 1.0f / 60.0f;
    float clock = 0.0f;
    while (clock < AISpawnSystem::FULL_AFTER + STEP) {
        engine->update(STEP);
        clock += STEP;
    }
    ASSERT_TRUE(spawner->isArenaFull());
    std::srand(3);
    const int untouched = std::rand();
    std::srand(3);
    int idle = 0;
    while (clock < AISpawnSystem::FULL_AFTER + AISpawnSystem::FULL_RETRY_PERIOD - 2 * STEP) {
        engine->update(STEP);
        clock += STEP;
        ++idle;
    }
    EXPECT_GT(idle, 20);
    EXPECT_EQ(std::rand(), untouched) << "a full arena waits without drawing";
    EXPECT_EQ(queuedBots(), 1);

    engine->_players.erase(50);
    for (int i = 0; i < 4 && engine->_players.empty(); ++i) engine->update(STEP);
    EXPECT_EQ(engine->_players.size(), 1u) << "the next try places the bot";
    EXPECT_FALSE(spawner->isArenaFull());
    EXPECT_EQ(queuedBots(), 0);
}
