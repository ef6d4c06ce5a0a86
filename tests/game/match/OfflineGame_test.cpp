#include "game/match/OfflineGame.h"
#include "game/simulation/Random.h"

#include "engine/scene/Camera2D.h"
#include "engine/ui/Button.h"
#include "game/match/AI.h"
#include "game/simulation/Commands.h"
#include "game/simulation/Geometry.h"
#include "game/ui/Scoreboard.h"
#include "game/ui/UserInterface.h"
#include "tests/game/match/MatchFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using engine::Vec2;

namespace {

// The offline match with its schedule open to the cases.
class OfflineProbe : public OfflineGame {
public:
    OfflineProbe() : OfflineGame(nullptr) {}
    static OfflineProbe* create() {
        auto* game = new OfflineProbe();
        if (!game->init()) {
            game->release();
            return nullptr;
        }
        game->autorelease();
        return game;
    }
    using OfflineGame::_elapsed;
    using OfflineGame::_nextBotThinkTime;
};

class OfflineGameTest : public matchtest::MatchFixture {
protected:
    OfflineProbe* startProbe() {
        engine::Scene* scene = engine::Scene::create();
        OfflineProbe* game = OfflineProbe::create();
        EXPECT_NE(game, nullptr);
        if (!game) return nullptr;
        scene->addChild(game);
        director->runWithScene(scene);
        director->step(0.0f);
        return game;
    }
};

} // namespace

TEST_F(OfflineGameTest, StartingMassIncludesTheVideoHeadStart) {
    for (const bool watched : {false, true}) {
        User::WATCHED_BEGIN_VIDEO = watched;
        OfflineGame* game = startOfflineMatch();
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(game->getLocalPlayer()->getMass(), watched ? 7234u + 400u * 200u : 7234u);
        EXPECT_EQ(game->getLocalPlayerId(), 0);
        EXPECT_EQ(game->getLocalPlayer()->getId(), 0);
        director->reset();
    }
}

// Set-up registers the ten systems, fixes the match's bomb speed (leaving the tuning value as it
// is), asks for the bots and the food of the view, and the first step brings them in.
TEST_F(OfflineGameTest, SetUpQueuesBotsAndFoodAndFixesBombSpeed) {
    Config::BOMB_RPS = 999.0f;
    OfflineGame* game = startOfflineMatch();
    ASSERT_NE(game, nullptr);
    EXPECT_FLOAT_EQ(engine()->bombSpeed(), 150.0f);
    EXPECT_FLOAT_EQ(Config::BOMB_RPS, 999.0f);
    EXPECT_EQ(engine()->getSystemCount(), 10u);
    EXPECT_EQ(Locater::_game, game);
    EXPECT_EQ(engine()->getLocalPlayer(), game->getLocalPlayer());

    AISpawnGroup* bots = nullptr;
    ASSERT_EQ(engine()->popCommand(&bots), 1);
    EXPECT_EQ(bots->count, 10);
    EXPECT_EQ(bots->center, Vec2::ZERO);
    EXPECT_EQ(bots->radius, 10000 - 32);
    EXPECT_TRUE(bots->randomMass);
    engine()->pushCommand(*bots);
    delete bots;
    FillFoodViewport* fill = nullptr;
    ASSERT_EQ(engine()->popCommand(&fill), 1);
    EXPECT_EQ(fill->foodPerChunk, 15);
    engine()->pushCommand(*fill);
    delete fill;

    step();
    EXPECT_GT(engine()->_players.size(), 1u) << "the bots arrive in the first step";
    for (int i = 0; i < 60 && engine()->_players.size() < 11u; ++i) step();
    EXPECT_EQ(engine()->_players.size(), 11u) << "those that found no room come later";
    EXPECT_GT(engine()->_food->getPellets().size(), 0u);
}

// The speed formula takes the difference of the two tunings signed: a reduction larger than
// the boost plus 10 gives a negative term, not a wrapped huge one.
TEST_F(OfflineGameTest, BombSpeedFormulaDoesNotWrap) {
    Config::BOOST_MULT = 2;
    Config::BOMB_SPEED_REDUC = 20;
    ASSERT_NE(startOfflineMatch(), nullptr);
    EXPECT_FLOAT_EQ(engine()->bombSpeed(), -50.0f + (-8.0f / 10.0f) * 200.0f);
}

// A placed player's clearance circle (its radius plus PLAYER_SPAWN_MIN_DISTANCE) overlaps no
// registered creature; an arena with no room left still places it, after a bounded search,
// where the overlap is smallest.
TEST_F(OfflineGameTest, FreeSpotSearchIsBoundedAndPrefersRoom) {
    OfflineGame* game = startOfflineMatch();
    ASSERT_NE(game, nullptr);
    for (int i = 0; i < 60 && engine()->_players.size() < 11u; ++i) step();
    ASSERT_EQ(engine()->_players.size(), 11u);
    const uint16_t radius = 40;
    const float clearance = static_cast<float>(Config::PLAYER_SPAWN_MIN_DISTANCE + radius);
    for (int i = 0; i < 20; ++i) {
        bool found = false;
        const Vec2 spot = game->findFreeSpot(radius, &found);
        EXPECT_TRUE(found);
        for (const auto& [id, p] : engine()->_players)
            EXPECT_FALSE(is_overlapping_circle(spot, clearance, p->getPosition(),
                                               static_cast<float>(p->getRadius())))
                << "overlaps player " << id;
    }

    // A tiny arena with a creature in the middle: no spot is far enough from it.
    Config::MAP_RADIUS = 400;
    Player* blocker = engine()->_players.get(0);
    blocker->setPosition(0.0f, 0.0f);
    for (auto it = engine()->_players.begin(); it != engine()->_players.end();)
        it = it->first == 0 ? std::next(it) : engine()->_players.erase(it);
    bool found = true;
    const Vec2 spot = game->findFreeSpot(radius, &found);
    EXPECT_FALSE(found);
    EXPECT_LE(spot.length(), 400.0f - radius + 0.5f) << "still inside the arena";
    EXPECT_GT(spot.length(), 250.0f) << "as far from the blocker as the draws allowed";
}

// The revive offer needs a video, no earlier revive and at least 107235 mass units.
TEST_F(OfflineGameTest, ReviveIsOfferedFromExactlyTheMinimumMass) {
    MoPubWrapper::_hasRewardedVideo = true;
    for (const uint32_t mass : {107235u, 107234u}) {
        OfflineGame* game = startOfflineMatch();
        ASSERT_NE(game, nullptr);
        game->getLocalPlayer()->setMass(mass);
        game->end();
        const bool offered = mass >= 107235u;
        EXPECT_EQ(game->getUI()->isReviveDialogShowing(), offered) << mass;
        EXPECT_EQ(static_cast<bool>(MoPubWrapper::rewardedVideoCallback), offered) << mass;
        run(1.9f);
        EXPECT_FALSE(game->isReturningToMain());
        run(0.2f);
        EXPECT_EQ(game->isReturningToMain(), !offered) << "no offer: the match ends 2 s later";
        director->reset();
        MoPubWrapper::rewardedVideoCallback = nullptr;
    }
}

// A rewarded video brings the player back at 90 % of the mass it died with, at a free spot;
// the next death ends the match without an offer even with a video available.
TEST_F(OfflineGameTest, ReviveHappensAtMostOnce) {
    MoPubWrapper::_hasRewardedVideo = true;
    OfflineGame* game = startOfflineMatch();
    ASSERT_NE(game, nullptr);
    run(0.6f);
    Player* first = game->getLocalPlayer();
    first->setMass(300000);
    User::MASS_ON_DEATH = 300000;
    first->kill();
    engine()->_players.erase(0);
    game->end();
    ASSERT_TRUE(game->getUI()->isReviveDialogShowing());

    MoPubWrapper::rewardedVideoCallback(true, 1);
    EXPECT_EQ(game->getLocalPlayer(), first) << "the respawn waits 0.1 s, inside the frame loop";
    run(0.15f);
    Player* second = game->getLocalPlayer();
    ASSERT_NE(second, first);
    EXPECT_TRUE(game->wasRevived());
    EXPECT_FALSE(second->isDead());
    EXPECT_EQ(second->getMass(), static_cast<uint32_t>(0.9f * 300000.0f));
    EXPECT_EQ(engine()->_players.get(0), second);
    EXPECT_EQ(engine()->getLocalPlayer(), second);
    EXPECT_FALSE(game->getUI()->isReviveDialogShowing());
    EXPECT_TRUE(game->getUI()->getBombButton()->isTouchEnabled());
    EXPECT_TRUE(game->wasLastSpotFree());

    second->setMass(900000);
    game->end();
    EXPECT_FALSE(game->getUI()->isReviveDialogShowing());
    run(2.1f);
    EXPECT_TRUE(game->isReturningToMain());
}

// Survival is the time alive: the clock runs on through a death and the revive offer, the
// survival time only while the creature is in the arena, and a revive adds to it.
TEST_F(OfflineGameTest, SurvivalCountsOnlyTheTimeAlive) {
    MoPubWrapper::_hasRewardedVideo = true;
    OfflineGame* game = startOfflineMatch();
    ASSERT_NE(game, nullptr);
    run(0.6f);
    const float alive = game->getSurvivalTime();
    EXPECT_NEAR(alive, 0.6f, 2.0f * FRAME);
    Player* first = game->getLocalPlayer();
    first->setMass(300000);
    User::MASS_ON_DEATH = 300000;
    first->kill();
    engine()->_players.erase(0);
    game->end();
    ASSERT_TRUE(game->getUI()->isReviveDialogShowing());
    run(1.0f);
    EXPECT_FLOAT_EQ(game->getSurvivalTime(), alive) << "dead, with the offer open";

    MoPubWrapper::rewardedVideoCallback(true, 1);
    run(0.1f);
    ASSERT_NE(game->getLocalPlayer(), first);
    const float revivedAt = game->getSurvivalTime();
    run(1.0f);
    EXPECT_NEAR(game->getSurvivalTime(), revivedAt + 1.0f, 2.0f * FRAME);
    EXPECT_LT(game->getSurvivalTime(), iocore::Time::_time - 1.0f);
}

TEST_F(OfflineGameTest, UnfinishedVideoEndsTheMatchAndLateCallbacksAreHarmless) {
    MoPubWrapper::_hasRewardedVideo = true;
    OfflineGame* game = startOfflineMatch();
    ASSERT_NE(game, nullptr);
    game->getLocalPlayer()->setMass(200000);
    game->end();
    MoPubWrapper::rewardedVideoCallback(false, 0);
    run(0.15f);
    EXPECT_TRUE(game->isReturningToMain());

    // The platform keeps the callback after the match is gone.
    director->reset();
    MoPubWrapper::rewardedVideoCallback(true, 1);
    step();
}

// The scoreboard appears half a second in and is rebuilt in the next frame, then once a
// second; the rebuild ranks everybody and keeps the best ranks.
TEST_F(OfflineGameTest, ScoreboardRebuildsOncePerSecond) {
    OfflineGame* game = startOfflineMatch();
    ASSERT_NE(game, nullptr);
    run(0.45f);
    ASSERT_EQ(game->getScoreboard(), nullptr);
    for (int i = 0; i < 10 && !game->getScoreboard(); ++i) step();
    ASSERT_NE(game->getScoreboard(), nullptr);
    step();
    EXPECT_EQ(game->getScoreboard()->getRanking().size(), engine()->_players.size());
    EXPECT_FLOAT_EQ(game->getNextScoreboardTime(), game->getElapsed() + 1.0f);
    const int32_t rank = game->getLocalPlayer()->getRank();
    EXPECT_GE(rank, 1);
    EXPECT_EQ(User::SESSION_BEST_RANK, rank);
    EXPECT_EQ(User::BEST_GAME_PLACE, rank);

    const float next = game->getNextScoreboardTime();
    int frames = 0;
    while (game->getNextScoreboardTime() == next && frames < 200) {
        step();
        ++frames;
    }
    EXPECT_NEAR(frames, 60, 1);
}

// Bots near the view decide in every tick; the others only in a tick that falls inside an
// open decision window. A bot's controller is created by its first decision.
TEST_F(OfflineGameTest, BotsFarFromTheViewDecideOnlyInDecisionWindows) {
    OfflineProbe* game = startProbe();
    ASSERT_NE(game, nullptr);
    step();
    auto makeBot = [&](int32_t id, Vec2 at) {
        Player* bot = Player::create(static_cast<uint32_t>(id), "bot");
        game->addChild(bot);
        bot->setMass(Config::BASE_MASS);
        bot->setPosition(at);
        engine()->_players.insert(id, bot);
        return bot;
    };
    const Vec2 centre = game->getLocalPlayer()->getPosition();
    Player* near = makeBot(900, centre + Vec2(100.0f, 0.0f));
    Player* far = makeBot(901, centre + Vec2(5000.0f, 5000.0f));

    game->_elapsed = 2.0f;
    game->_nextBotThinkTime = 2.0f; // window closed: 2 > 2 is false
    game->onUpdateTick(far);
    game->onUpdateTick(near);
    EXPECT_EQ(BotControllers::of(*engine()).count(901), 0u);
    EXPECT_EQ(BotControllers::of(*engine()).count(900), 1u);

    game->_nextBotThinkTime = 1.9f; // window open
    game->onUpdateTick(far);
    ASSERT_EQ(BotControllers::of(*engine()).count(901), 1u);
    EXPECT_FLOAT_EQ(BotControllers::of(*engine()).at(901)._lastDecisionTime, iocore::Time::_time);
}

// The local player turns to the joystick's angle in its tick (and only then).
TEST_F(OfflineGameTest, LocalPlayerSteersByTheJoystick) {
    OfflineGame* game = startOfflineMatch();
    ASSERT_NE(game, nullptr);
    Player* local = game->getLocalPlayer();
    EXPECT_EQ(game->getUI()->getInputAngle(0), static_cast<int16_t>(local->getAngle()))
        << "the joystick starts where the creature faces";
    game->getUI()->setInputAngle(135);
    EXPECT_NE(static_cast<int16_t>(local->getAngle()), 135);
    game->onUpdateTick(local);
    EXPECT_EQ(static_cast<int16_t>(local->getAngle()), 135);
    EXPECT_EQ(BotControllers::of(*engine()).count(0), 0u) << "the local player has no bot brain";
}

// A seeded match goes through the same states on every run and every build: the state is hashed
// once a second for a minute (or until the local player's death ends the match), and the result
// is pinned, so that a rule whose arithmetic or order of draws drifts shows here even when two
// runs in one process still agree. (The offline rules draw from the C library's generator; the
// value is glibc's.)
TEST_F(OfflineGameTest, SeededMatchIsDeterministic) {
    // A small arena: the bots meet, chase, bomb, kill and are replaced.
    constexpr int STEPS = 3600;
    constexpr int SAMPLE_EVERY = 60;
    uint64_t hashes[2] = {};
    size_t bombsSeen[2] = {};
    int samples[2] = {};
    for (int run = 0; run < 2; ++run) {
        director->reset();
        User::resetToDefaults();
        Config::resetToDefaults();
        Config::MAP_RADIUS = 2500;
        std::srand(matchtest::SEED);
        engine::sharedRandomEngine().seed(matchtest::SEED);
        OfflineGame* game = startOfflineMatch();
        ASSERT_NE(game, nullptr);
        game->retain(); // the match may end (and its scene go) before the last step
        matchtest::StateHash history;
        for (int i = 0; i < STEPS && engine(); ++i) {
            // A little scripted steering: a slow circle.
            if (i % 30 == 0 && !game->isReturningToMain())
                game->getUI()->setInputAngle(static_cast<short>((i / 30) * 24 % 360 - 180));
            step();
            if (!engine()) break;
            bombsSeen[run] = std::max(bombsSeen[run], engine()->_bombs.size());
            if (i % SAMPLE_EVERY == 0) {
                history.add(matchtest::StateHash::ofMatch());
                ++samples[run];
            }
        }
        hashes[run] = history.value();
        game->release();
    }
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_EQ(hashes[0], 13167085386942565592ull);
    EXPECT_EQ(samples[0], samples[1]);
    EXPECT_GT(samples[0], 10);
    EXPECT_GT(bombsSeen[0], 0u) << "the rules were exercised";
    RecordProperty("state_hash", std::to_string(hashes[0]));
}
