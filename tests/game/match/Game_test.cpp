#include "game/match/Game.h"

#include "engine/input/EventDispatcher.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Camera2D.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Button.h"
#include "game/progression/MissionManager.h"
#include "game/simulation/Commands.h"
#include "game/simulation/Geometry.h"
#include "game/simulation/Random.h"
#include "game/ui/Scoreboard.h"
#include "game/ui/UserInterface.h"
#include "tests/game/match/MatchFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

using engine::Button;
using engine::Vec2;

namespace {

// The shared match with an engine that has no rule systems: the cases drive the player pass,
// the view and the crown themselves, and count the ticks and eaten pellets.
class ProbeGame : public Game {
public:
    static ProbeGame* create() {
        auto* game = new ProbeGame();
        if (!game->init()) {
            game->release();
            return nullptr;
        }
        game->autorelease();
        return game;
    }

    void registerSystems() override {
        auto* engine = new iocore::IOEngine(this);
        NewFood::install(*engine);
    }
    void onUpdateTick(Player* player) override { ++ticks[player->getId()]; }
    void onFoodCollision(Player* player, float value) override {
        ++pelletsEaten;
        player->eat(static_cast<int32_t>(value));
    }

    // A registered, dressed player in the world.
    Player* addPlayer(int32_t id, Vec2 position, uint32_t mass) {
        Player* player = Player::create(static_cast<uint32_t>(id), "P" + std::to_string(id));
        player->setSprite(Skin{}, MissionManager::instance(), iocore::CRandom::shared());
        addChild(player);
        player->setMass(mass);
        player->setPosition(position);
        iocore::IOEngine::instance->_players.insert(id, player);
        return player;
    }
    // The local player (id 0), held by the match as a started match holds it.
    Player* addLocal(Vec2 position, uint32_t mass = Config::BASE_MASS) {
        Player* player = addPlayer(0, position, mass);
        player->retain();
        start(player);
        return player;
    }
    void setScoreboard(Scoreboard* board) {
        _scoreboard = board;
        if (_ui) _ui->addChild(board);
    }

    std::map<int32_t, int> ticks;
    int pelletsEaten = 0;
};

class GameTest : public matchtest::MatchFixture {
protected:
    void SetUp() override {
        MatchFixture::SetUp();
        engine::Scene* scene = engine::Scene::create();
        game = ProbeGame::create();
        ASSERT_NE(game, nullptr);
        scene->addChild(game);
        director->runWithScene(scene);
        director->step(0.0f);
        camera = scene->getCamera();
    }

    ProbeGame* game = nullptr;
    engine::Camera2D* camera = nullptr;
};

} // namespace

// The near view is the rectangle centred on the camera position reaching one view width and
// height each way; each of the four comparisons holds at its exact bound and fails one unit
// beyond it.
TEST_F(GameTest, NearViewComparisonsHoldAtTheirExactBounds) {
    camera->setPosition(1000.0f, 2000.0f);
    const engine::Size view = game->getViewSize();
    const int w = static_cast<int>(view.width);
    const int h = static_cast<int>(view.height);
    const int ox = 1000, oy = 2000, r = 30;
    struct Case {
        const char* what;
        CRBounds bounds;
        bool visible;
    };
    const Case cases[] = {
        {"left edge on ox + w", {ox + w + r, oy, r}, true},
        {"left edge past ox + w", {ox + w + r + 1, oy, r}, false},
        {"right edge on ox - w", {ox - w - r, oy, r}, true},
        {"right edge short of ox - w", {ox - w - r - 1, oy, r}, false},
        {"top edge on oy - h", {ox, oy - h - r, r}, true},
        {"top edge short of oy - h", {ox, oy - h - r - 1, r}, false},
        {"bottom edge on oy + h", {ox, oy + h + r, r}, true},
        {"bottom edge past oy + h", {ox, oy + h + r + 1, r}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(game->isVisible(c.bounds), c.visible) << c.what;

    // The zoom widens the view: at scale 2 the same point one view width out is inside.
    camera->setScale(2.0f);
    EXPECT_TRUE(game->isVisible({ox + w + r + 1, oy, static_cast<uint16_t>(r)}));
}

// Ticks and food checks run only in a frame whose clock is strictly past the scheduled time;
// every player gets its tick in the same frame.
TEST_F(GameTest, TickAndFoodCheckTimesAreStrict) {
    Player* near = game->addPlayer(1, Vec2(0.0f, 0.0f), Config::BASE_MASS);
    Player* far = game->addPlayer(2, Vec2(9000.0f, 9000.0f), Config::BASE_MASS);
    const float dt = 0.01f;

    game->updatePlayers(dt, 0.0f); // 0 > 0 is false
    EXPECT_EQ(game->ticks[1], 0);
    EXPECT_EQ(far->getMass(), Config::BASE_MASS);

    game->updatePlayers(dt, 0.01f);
    EXPECT_EQ(game->ticks[1], 1);
    EXPECT_EQ(game->ticks[2], 1);
    EXPECT_FLOAT_EQ(game->getNextTickTime(), 0.135f);
    EXPECT_FLOAT_EQ(game->getNextFoodCheckTime(), 0.26f);
    const uint32_t grownOnce = far->getMass();
    EXPECT_GT(grownOnce, Config::BASE_MASS);

    game->updatePlayers(dt, 0.135f); // equal: no tick
    EXPECT_EQ(game->ticks[1], 1);
    game->updatePlayers(dt, 0.1351f);
    EXPECT_EQ(game->ticks[1], 2);
    EXPECT_EQ(game->ticks[2], 2);

    game->updatePlayers(dt, 0.26f); // equal: no food check
    EXPECT_EQ(far->getMass(), grownOnce);
    game->updatePlayers(dt, 0.2601f);
    EXPECT_GT(far->getMass(), grownOnce);
    (void)near;
}

// Far from the view a player is not tested against pellets; it grows by
// trunc(rate × (P × dt) + mass) with P = FOOD_BASE_MASS × radius × 2.
TEST_F(GameTest, OffScreenPlayersGrowByTheEstimate) {
    Player* far = game->addPlayer(5, Vec2(8000.0f, -6000.0f), 20000);
    const uint32_t radius = far->getRadius();
    const float dt = 1.0f / 60.0f;
    const float p = static_cast<float>(Config::FOOD_BASE_MASS * radius * 2u);
    const auto expected =
        static_cast<uint32_t>(Config::AI_OFFSCREEN_FOOD_RATE * (p * dt) + 20000.0f);

    game->updatePlayers(dt, 0.5f);
    EXPECT_EQ(far->getMass(), expected);
    EXPECT_FALSE(far->isVisible()) << "culled: the bomb circle is outside the near view";

    // A pellet right under a player in view is eaten by the food check instead.
    Player* near = game->addPlayer(6, Vec2(300.0f, 300.0f), 20000);
    iocore::IOEngine::instance->_food->spawnFood(1, UneatenFood{short2{300, 300}, 400});
    game->updatePlayers(dt, 1.0f);
    EXPECT_EQ(game->pelletsEaten, 1);
    EXPECT_EQ(near->getMass(), 20400u);
    EXPECT_TRUE(near->isVisible());
}

// Only the local player's food checks count, once per check in which it ate, and each one
// re-zooms: a zoom below CAMERA_MIN_SCALE settles on exactly the minimum while the pellets
// are coarsened by the unclamped value.
TEST_F(GameTest, ZoomClampsTheCameraButNotThePellets) {
    Config::CAMERA_MIN_SCALE = 5.0f;
    Player* local = game->addLocal(Vec2(0.0f, 0.0f), 1250000); // bomb radius ~630: zoom ~2.5
    const float expected =
        2.0f * local->getBombRadius() / Config::CAMERA_PLAYER_AREA / game->getViewSize().height;
    ASSERT_GT(expected, 2.0f);
    ASSERT_LT(expected, 3.0f);

    NewFood* food = iocore::IOEngine::instance->_food.get();
    food->spawnFood(1, UneatenFood{short2{0, 0}, 400});
    food->spawnFood(2, UneatenFood{short2{10, 0}, 400});
    game->updatePlayers(1.0f / 60.0f, 0.5f);
    EXPECT_EQ(User::FOOD_CONSUMED, 1) << "one check, however many pellets";
    EXPECT_EQ(food->getVertexCount(), 10u - 2u) << "coarsened by the zoom of ~2.5";

    run(1.1f);
    EXPECT_FLOAT_EQ(camera->getZoom(), 5.0f);
    EXPECT_FLOAT_EQ(game->getUI()->getScale(), 5.0f);
}

// A drop costs no mass, so the bomb button never looks dimmed while a tap would lay a bomb,
// however light the creature; it dims when every slot is in use and comes back when standing
// in one's own bomb (a tap feeds it).
TEST_F(GameTest, TheBombButtonLooksDimmedOnlyWhenADropWouldBeRefused) {
    Player* local = game->addLocal(Vec2(0.0f, 0.0f), Config::BASE_MASS);
    Button* button = game->getUI()->getBombButton();
    game->update(1.0f / 60.0f);
    EXPECT_TRUE(button->isBright()) << "a light creature still bombs";
    director->getEventDispatcher()->dispatchKey(engine::KeyCode::KEY_SPACE, true);
    EXPECT_EQ(queued<DropBomb>(), 1) << "and its tap is a drop";
    local->incActiveBombs(static_cast<int32_t>(Config::BOMB_MAX_COUNT));
    game->update(1.0f / 60.0f);
    EXPECT_FALSE(button->isBright()) << "every slot in use";
    local->incActiveBombs(-1);
    game->update(1.0f / 60.0f);
    EXPECT_TRUE(button->isBright()) << "a slot came back";
}

// With the leader changing from A to B, A loses the crown and B gets one in the same frame; a
// former leader that has left the registry keeps nothing to remove.
TEST_F(GameTest, CrownMovesToTheNewLeaderInOneFrame) {
    game->addLocal(Vec2(0.0f, 0.0f));
    Player* a = game->addPlayer(1, Vec2(200.0f, 0.0f), 90000);
    Player* b = game->addPlayer(2, Vec2(-200.0f, 0.0f), 20000);
    Scoreboard* board = Scoreboard::create(10);
    ASSERT_NE(board, nullptr);
    game->setScoreboard(board);
    auto rebuild = [&] {
        board->clear();
        for (const auto& entry : iocore::IOEngine::instance->_players)
            board->updatePlayer(entry.second);
        board->refresh(game->getLocalPlayer());
    };

    rebuild();
    step();
    EXPECT_TRUE(a->hasCrown());
    EXPECT_FALSE(b->hasCrown());
    EXPECT_EQ(game->getCrownedPlayerId(), 1);

    b->setMass(200000);
    rebuild();
    step();
    EXPECT_FALSE(a->hasCrown());
    EXPECT_TRUE(b->hasCrown());
    EXPECT_EQ(game->getCrownedPlayerId(), 2);

    // B leaves the registry while crowned; A leads again.
    iocore::IOEngine::instance->_players.erase(2);
    rebuild();
    step();
    EXPECT_TRUE(a->hasCrown());
    EXPECT_TRUE(b->hasCrown()) << "not registered any more: nobody takes its crown off";
    EXPECT_EQ(game->getCrownedPlayerId(), 1);
}

// While the local player is dead (or absent) a frame only moves the players: the session
// score, the camera and the crown stay as they were.
TEST_F(GameTest, DeadLocalPlayerFreezesViewAndRecords) {
    Player* local = game->addLocal(Vec2(500.0f, 500.0f), 50000);
    Player* other = game->addPlayer(3, Vec2(-400.0f, 0.0f), Config::BASE_MASS);
    other->setSpeedMultiplier(10);
    step();
    const Vec2 cameraBefore = camera->getPosition();
    EXPECT_EQ(User::SESSION_HIGH_SCORE, static_cast<int32_t>(local->getScore()));

    local->setMass(900000);
    local->kill();
    const Vec2 otherBefore = other->getPosition();
    local->setPosition(0.0f, 0.0f);
    step();
    EXPECT_NE(User::SESSION_HIGH_SCORE, static_cast<int32_t>(local->getScore()));
    EXPECT_EQ(camera->getPosition(), cameraBefore);
    EXPECT_NE(other->getPosition(), otherBefore) << "the others still move";
}

// The camera keeps the local player at the screen centre and the HUD at the camera corner.
TEST_F(GameTest, CameraFollowsTheLocalPlayer) {
    Player* local = game->addLocal(Vec2(1234.0f, -567.0f));
    camera->setScale(2.0f);
    step();
    const engine::Size view = game->getViewSize();
    const Vec2 corner = local->getPosition() - Vec2(view.width, view.height) * 0.5f * 2.0f;
    EXPECT_EQ(camera->getPosition(), corner);
    EXPECT_EQ(game->getUI()->getPosition(), corner);
}

// Boosting lasts while the finger stays on the button: sliding off keeps it, lifting or a
// cancelled touch ends it.
TEST_F(GameTest, BoostFollowsTheButtonPhases) {
    using Phase = engine::Widget::TouchEventType;
    Player* local = game->addLocal(Vec2(0.0f, 0.0f));
    const auto boost = static_cast<uint8_t>(Config::FLAG_SPEED_BOOST);
    struct Case {
        Phase phase;
        bool boosting;
    };
    const Case sequence[] = {{Phase::BEGAN, true},     {Phase::MOVED, true},
                             {Phase::ENDED, false},    {Phase::BEGAN, true},
                             {Phase::CANCELED, false}, {Phase::CANCELED, false}};
    for (const Case& c : sequence) {
        game->onBoostPress(c.phase);
        EXPECT_EQ(local->hasFlag(boost), c.boosting) << static_cast<int>(c.phase);
    }
}

// On the desktop, Space taps the bomb button and Shift holds the boost button, through the
// HUD's handlers (so a disabled button ignores its key); Back opens the exit dialog.
TEST_F(GameTest, DesktopKeysWorkTheHudButtons) {
    Player* local = game->addLocal(Vec2(0.0f, 0.0f));
    engine::EventDispatcher* keys = director->getEventDispatcher();
    const auto boost = static_cast<uint8_t>(Config::FLAG_SPEED_BOOST);

    keys->dispatchKey(engine::KeyCode::KEY_SPACE, true);
    EXPECT_EQ(queued<DropBomb>(), 1);
    keys->dispatchKey(engine::KeyCode::KEY_LEFT_SHIFT, true);
    EXPECT_TRUE(local->hasFlag(boost));
    keys->dispatchKey(engine::KeyCode::KEY_LEFT_SHIFT, false);
    EXPECT_FALSE(local->hasFlag(boost));

    game->getUI()->disableUIButtons();
    keys->dispatchKey(engine::KeyCode::KEY_SPACE, true);
    keys->dispatchKey(engine::KeyCode::KEY_RIGHT_SHIFT, true);
    EXPECT_EQ(queued<DropBomb>(), 1);
    EXPECT_FALSE(local->hasFlag(boost));

    // Back waits while "Joining..." shows; then it asks, and a second Back takes the
    // question away again.
    keys->dispatchKey(engine::KeyCode::KEY_BACK, true);
    EXPECT_EQ(game->getUI()->getExitDialog(), nullptr);
    run(0.55f);
    keys->dispatchKey(engine::KeyCode::KEY_BACK, true);
    EXPECT_NE(game->getUI()->getExitDialog(), nullptr);
    keys->dispatchKey(engine::KeyCode::KEY_BACK, true);
    EXPECT_EQ(game->getUI()->getExitDialog(), nullptr);
    EXPECT_FALSE(game->isReturningToMain());
}

// Half a second after set-up the joining dialog goes and the scoreboard appears; a first-time
// player gets the control hint (stored at once as seen) for six seconds.
TEST_F(GameTest, PostJoinAddsScoreboardAndFirstTimeHint) {
    EXPECT_EQ(game->getScoreboard(), nullptr);
    EXPECT_NE(game->getUI()->getJoiningDialog(), nullptr);
    run(0.55f);
    EXPECT_NE(game->getScoreboard(), nullptr);
    EXPECT_EQ(game->getUI()->getJoiningDialog(), nullptr);
    EXPECT_TRUE(game->getUI()->isControlHintShowing());
    EXPECT_TRUE(engine::SettingsStore::shared().getBool("COMPLETED_TUTORIAL"));
    EXPECT_FALSE(User::COMPLETED_TUTORIAL) << "the in-memory flag stays for this match";
    run(6.0f + 1.1f);
    EXPECT_FALSE(game->getUI()->isControlHintShowing());
}

// The web has a ring every R / (n + 1) units from the second on (none when R < 64); only the
// rings that cross the view are drawn.
TEST_F(GameTest, GridRingsFollowTheMapAndOnlyThoseInViewAreDrawn) {
    game->drawBackground();
    EXPECT_EQ(game->getGridRingCount(), 156u);

    // View [-640, 640] x [-360, 360]: rings up to 734 units out, m = 2 .. 11.
    camera->setPosition(-640.0f, -360.0f);
    step();
    EXPECT_EQ(game->getVisibleGridRingCount(), 10u);

    // At the rim: rings from 9360 units out, m = 147 .. 157 (the rim itself).
    camera->setPosition(10000.0f - 640.0f, -360.0f);
    step();
    EXPECT_EQ(game->getVisibleGridRingCount(), 11u);

    Config::MAP_RADIUS = 63;
    game->drawBackground();
    EXPECT_EQ(game->getGridRingCount(), 0u);
}

// The floor is drawn by the scrolling shader from the HUD; without the shader files it is a
// repeat-wrapped sprite in the world, kept over the view in whole tiles.
TEST_F(GameTest, FloorFallsBackToAWorldSpriteWithoutTheShader) {
    game->drawBackground();
    ASSERT_NE(game->getBackgroundSprite(), nullptr);
    EXPECT_TRUE(game->isBackgroundScrolledByShader());
    EXPECT_EQ(game->getBackgroundSprite()->getParent(), game->getUI());
    EXPECT_FLOAT_EQ(game->getBackgroundSprite()->getGlobalZOrder(), -11.0f);

    std::vector<std::string> paths = engine::FileUtils::shared().getSearchPaths();
    std::erase_if(paths,
                  [](const std::string& p) { return p.find("/shaders") != std::string::npos; });
    engine::FileUtils::shared().setSearchPaths(paths);
    game->getBackgroundSprite()->removeFromParent();
    game->drawBackground();
    engine::Sprite* floor = game->getBackgroundSprite();
    ASSERT_NE(floor, nullptr);
    EXPECT_FALSE(game->isBackgroundScrolledByShader());
    EXPECT_EQ(floor->getParent(), game);

    Player* local = game->addLocal(Vec2(1000.0f, 333.0f));
    camera->setScale(1.5f);
    step();
    const float tile = static_cast<float>(floor->getTexture()->getPixelsWide());
    const engine::Rect view = game->viewRect();
    EXPECT_FLOAT_EQ(std::fmod(floor->getPositionX(), tile), 0.0f);
    EXPECT_LE(floor->getPositionX(), view.getMinX());
    EXPECT_LE(floor->getPositionY(), view.getMinY());
    EXPECT_GE(floor->getPositionX() + floor->getContentSize().width, view.getMaxX());
    EXPECT_GE(floor->getPositionY() + floor->getContentSize().height, view.getMaxY());
    (void)local;
}

TEST_F(GameTest, ReturningPlayerGetsNoControlHint) {
    User::COMPLETED_TUTORIAL = true;
    director->reset();
    engine::Scene* scene = engine::Scene::create();
    ProbeGame* again = ProbeGame::create();
    ASSERT_NE(again, nullptr);
    scene->addChild(again);
    director->runWithScene(scene);
    run(0.6f);
    ASSERT_NE(again->getScoreboard(), nullptr);
    EXPECT_FALSE(again->getUI()->isControlHintShowing());
    EXPECT_FALSE(engine::SettingsStore::shared().hasKey("COMPLETED_TUTORIAL"));
}
