#include "game/match/WorldOverlays.h"

#include "engine/base/Ref.h"
#include "game/match/OfflineGame.h"
#include "game/rules/Player.h"
#include "game/simulation/IOEngine.h"
#include "game/ui/ThreatArrows.h"
#include "tests/game/match/MatchFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Counts what reaches the match's own listener.
struct CountingEvents : IRuleEvents {
    int kills = 0, deaths = 0;
    void killed(int32_t, int32_t, engine::Vec2) override { ++kills; }
    void localDeath(const Player&) override { ++deaths; }
};

} // namespace

// The events pass on untouched; on the way the local player's killer is named (at the moment of
// the kill) and its lives are timed, a revive adding the next life to the first.
TEST(WorldOverlaysTest, WitnessNamesTheKillerAndAddsUpTheLives) {
    float now = 0.0f;
    CountingEvents next;
    WorldOverlays overlays;
    IRuleEvents* witness = overlays.listen(
        &next, [](int32_t id) { return id == 5 ? std::string("Marshmallow") : std::string(); },
        [&now] { return now; });
    Player* local = Player::create(0, "Tester");
    ASSERT_NE(local, nullptr);
    local->retain();

    overlays.noteSpawn(0.0f);
    now = 10.0f;
    witness->killed(7, 3, engine::Vec2::ZERO); // someone else's death
    witness->killed(5, 0, engine::Vec2::ZERO);
    witness->localDeath(*local);
    EXPECT_EQ(overlays.getKillerName(), "Marshmallow");
    EXPECT_FLOAT_EQ(overlays.getTimeAlive(), 10.0f);

    // Revived at 12 s (the wait for the video is not life), killed again at 20 s by a creature
    // without a name.
    now = 12.0f;
    overlays.noteSpawn(now);
    now = 20.0f;
    witness->killed(9, 0, engine::Vec2::ZERO);
    witness->localDeath(*local);
    EXPECT_EQ(overlays.getKillerName(), "");
    EXPECT_FLOAT_EQ(overlays.getTimeAlive(), 18.0f);
    // A second report of the same death adds nothing.
    witness->localDeath(*local);
    EXPECT_FLOAT_EQ(overlays.getTimeAlive(), 18.0f);

    EXPECT_EQ(next.kills, 3);
    EXPECT_EQ(next.deaths, 3);
    local->release();
}

namespace {
class WorldOverlaysMatchTest : public matchtest::MatchFixture {};
} // namespace

// A big creature coming at the player from off the screen gets an arrow as long as it is within
// the arrows' range, however far that is from the view; one just beyond the range gets none.
TEST_F(WorldOverlaysMatchTest, ThreatArrowsReachTheirWholeRange) {
    OfflineGame* game = startOfflineMatch();
    ASSERT_NE(game, nullptr);
    run(1.0f); // the scoreboard, and with it the overlays, comes after the join
    iocore::IOEngine* arena = engine();
    Player* local = game->getLocalPlayer();
    ASSERT_TRUE(arena && local);
    local->setTargetPosition(engine::Vec2::ZERO, 0);
    step(0.0f);

    std::vector<Player*> bots;
    for (const auto& [id, player] : arena->_players) {
        if (player == local || player->isDead()) continue;
        player->setMass(local->getMass()); // nobody else is a threat
        bots.push_back(player);
    }
    ASSERT_GE(bots.size(), 2u);
    const float range = ThreatArrows::RANGE_IN_VIEWS * game->viewRect().size.width;
    bots[0]->setMass(local->getMass() * 40);
    bots[0]->setPosition(engine::Vec2(range - 20.0f, 0.0f));
    bots[0]->setAngle(180);
    bots[1]->setMass(local->getMass() * 40);
    bots[1]->setPosition(engine::Vec2(-range - 20.0f, 0.0f));
    bots[1]->setAngle(0);
    step(0.0f); // no tick: the headings stay

    const ThreatArrows* arrows = game->getOverlays().getThreatArrows();
    ASSERT_NE(arrows, nullptr);
    ASSERT_EQ(arrows->getTips().size(), 1u) << "range " << range;
    EXPECT_GT(arrows->getTips().front().x, game->getViewSize().width * 0.5f);
}
