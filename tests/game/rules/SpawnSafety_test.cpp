#include "game/rules/SpawnSafety.h"

#include "game/rules/AISpawnSystem.h"
#include "game/rules/MatchRules.h"
#include "game/simulation/Random.h"
#include "tests/game/match/BotFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

using engine::Vec2;

namespace {

class SpawnSafetyTest : public BotTest {
protected:
    // A giant (forty times the base mass) at the centre.
    Player* addGiant(int32_t id = 1, Vec2 at = Vec2::ZERO) {
        return addPlayer(id, at, Config::BASE_MASS * 40);
    }
    float giantKeep(const Player* giant) const {
        return SpawnSafety::distanceFromBigger(static_cast<float>(Config::BASE_SIZE),
                                               static_cast<float>(giant->getRadius()),
                                               static_cast<float>(giant->getBombRadius()));
    }
};

} // namespace

// Who counts and how far: a much bigger creature keeps the newcomer beyond its bomb's reach (and
// out of the first view); creatures of about its size, its own bombs and dead giants do not.
TEST_F(SpawnSafetyTest, SpotIsUnsafeNearGiantsAndForeignBombsOnly) {
    const Player* giant = addGiant();
    const float keep = giantKeep(giant);
    EXPECT_GT(keep, static_cast<float>(giant->getRadius() + 2 * giant->getBombRadius()));
    addPlayer(2, {5000.0f, 0.0f}, Config::BASE_MASS * 3 / 2); // not much bigger
    addBomb(Bomb::packId({-5000.0f, 0.0f}), {-5000.0f, 0.0f}, 300, 2);
    addBomb(Bomb::packId({0.0f, 5000.0f}), {0.0f, 5000.0f}, 300, 0); // the newcomer's own

    const auto r = static_cast<float>(Config::BASE_SIZE);
    const float bombKeep = SpawnSafety::distanceFromBomb(r, 300.0f);
    struct Case {
        Vec2 spot;
        bool safe;
        const char* what;
    } cases[] = {
        {{keep - 1.0f, 0.0f}, false, "just inside the giant's distance"},
        {{0.0f, -(keep + 1.0f)}, true, "just outside it"},
        {{5000.0f, 100.0f}, true, "beside a creature of about its size"},
        {{-5000.0f + bombKeep - 1.0f, 0.0f}, false, "in a foreign bomb's zone"},
        {{-5000.0f - bombKeep - 1.0f, 0.0f}, true, "beyond it"},
        {{0.0f, 5000.0f + 10.0f}, true, "in its own bomb's zone"},
    };
    ASSERT_LT(keep, 4000.0f) << "the bombs lie beyond the giant's distance";
    for (const Case& c : cases) {
        EXPECT_EQ(SpawnSafety::isSafe(*engine, c.spot, r, Config::BASE_MASS, 0), c.safe) << c.what;
    }

    // A giant mass in the scale; a dead giant frightens nobody.
    EXPECT_TRUE(SpawnSafety::isSafe(*engine, {keep - 1.0f, 0.0f}, r, Config::BASE_MASS * 21, 0))
        << "more than half the giant's mass: not much smaller";
    engine->_players.get(1)->kill();
    EXPECT_TRUE(SpawnSafety::isSafe(*engine, {keep - 1.0f, 0.0f}, r, Config::BASE_MASS, 0));
}

// A free spot must also pass the acceptance test; when no drawn spot does, the first free one is
// taken (and reported as free), so a crowded arena still places the creature.
TEST_F(SpawnSafetyTest, FreeSpotPrefersAcceptableSpotsAndFallsBackToAFreeOne) {
    Config::MAP_RADIUS = 3000;
    iocore::CRandom random;
    std::srand(7);
    bool found = false;
    const Vec2 right = MatchRules::freeSpot(random, &engine->_players, 32, &found,
                                            [](Vec2 spot) { return spot.x > 1000.0f; });
    EXPECT_TRUE(found);
    EXPECT_GT(right.x, 1000.0f);

    std::srand(7);
    const Vec2 first = MatchRules::freeSpot(random, &engine->_players, 32, &found);
    std::srand(7);
    const Vec2 fallback =
        MatchRules::freeSpot(random, &engine->_players, 32, &found, [](Vec2) { return false; });
    EXPECT_TRUE(found);
    EXPECT_EQ(fallback, first) << "the first free spot drawn";
}

// Bots: a giant is not placed where it would stand over the local player; bots of its size are.
TEST_F(SpawnSafetyTest, GiantBotsKeepAwayFromTheLocalPlayer) {
    Player* local = addPlayer(0, Vec2::ZERO);
    engine->setLocalPlayer(local);
    const uint32_t giant = Config::BASE_MASS * 40;
    const float keep = SpawnSafety::distanceFromBigger(static_cast<float>(local->getRadius()),
                                                       SpawnSafety::bodyRadiusFor(giant),
                                                       SpawnSafety::bombRadiusFor(giant));
    EXPECT_FALSE(AISpawnSystem::hasRoom(*engine, {keep - 1.0f, 0.0f}, giant));
    EXPECT_TRUE(AISpawnSystem::hasRoom(*engine, {keep + 1.0f, 0.0f}, giant));
    EXPECT_TRUE(AISpawnSystem::hasRoom(*engine, {1200.0f, 0.0f}, Config::BASE_MASS));

    // The body radius the estimate gives is the one a creature of that mass gets.
    Player* probe = addPlayer(3, {9000.0f, 0.0f}, giant);
    EXPECT_EQ(SpawnSafety::bodyRadiusFor(giant), static_cast<float>(probe->getRadius()));
    EXPECT_EQ(SpawnSafety::bombRadiusFor(giant), static_cast<float>(probe->getBombRadius()));
}
