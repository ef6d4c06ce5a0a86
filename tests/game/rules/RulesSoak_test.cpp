// A headless minute of play: scripted creatures boosting, turning and dropping bombs in a
// small, crowded arena under the offline match's full system order, checking after every frame
// that the food field, the arena bounds and the bomb registry stay consistent.

#include "engine/director/Director.h"
#include "engine/scene/Scene.h"
#include "game/config/Config.h"
#include "game/config/User.h"
#include "game/match/AI.h"
#include "game/rules/Bomb.h"
#include "game/rules/BombCoolDownSystem.h"
#include "game/rules/BombDropSystem.h"
#include "game/rules/BombSlowSystem.h"
#include "game/rules/BoostDrainSystem.h"
#include "game/rules/FoodChunkSystem.h"
#include "game/rules/FoodSpawnSystem.h"
#include "game/rules/KillPlayerSystem.h"
#include "game/rules/MassDrainSystem.h"
#include "game/rules/OfflineBombDetonateSystem.h"
#include "game/rules/Player.h"
#include "game/rules/RuleHooks.h"
#include "game/simulation/Commands.h"
#include "game/simulation/Geometry.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/NewFood.h"
#include "game/simulation/Random.h"
#include "game/simulation/Time.h"
#include "tests/game/rules/EggPicture.h"
#include "tests/game/rules/RulesFixture.h"
#include "tests/game/rules/ScriptedCreatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using engine::Vec2;
using iocore::IOEngine;

namespace {

constexpr float DT = 1.0f / 60.0f;
constexpr int FRAMES = 60 * 60;
constexpr int PLAYERS = 50;
// Positions are rounded to whole units as creatures slide along the rim.
constexpr float RIM_ROUNDING = 1.0f;
// The simulation clock and a fuse's own timer add up the same steps in a different order.
constexpr float CLOCK_SLACK = 1e-3f;

// The camera: a view of the visible size at zoom 2 centred on the local player, and the match's
// near-view test around it.
class FollowCamera : public IMatchView {
public:
    engine::Rect view() const { return {origin.x, origin.y, size.width, size.height}; }
    void follow(Vec2 target) { origin = target - Vec2(size.width, size.height) * 0.5f; }

    bool isVisible(const CRBounds& b) const override {
        const float x = static_cast<float>(b.x), y = static_cast<float>(b.y),
                    r = static_cast<float>(b.radius);
        return origin.x + size.width >= x - r && origin.x - size.width <= x + r &&
               origin.y - size.height <= y + r && origin.y + size.height >= y - r;
    }
    void updateScoreboard() override { ++scoreboardRebuilds; }

    Vec2 origin;
    engine::Size size{1280.0f * 2.0f, 720.0f * 2.0f};
    int scoreboardRebuilds = 0;
};

class QuietHud : public IMatchHud {
public:
    void setActiveBombs(float, int32_t) override {}
    void showKillToast(const LocalKill&) override { ++toasts; }
    void removeTicks() override {}
    void removeDirectionArrow() override {}
    void disableUIButtons() override {}
    int toasts = 0;
};

// Stands in for the bot spawner: places each requested creature at a random point of the
// requested circle, the first wave with random masses.
class ScriptedSpawnSystem : public iocore::ISystem {
public:
    explicit ScriptedSpawnSystem(IOEngine* engine, engine::Node* world)
        : ISystem(engine), _world(world) {}

    void execute() override {
        AISpawnGroup* group = nullptr;
        while (_engine->popCommand(&group) > 0) {
            for (int32_t i = 0; i < group->count; ++i) {
                rulestest::spawnScripted(*_engine, _world, _nextId, *group);
                BotControllers::of(*_engine, _nextId);
                ++_nextId;
                ++spawned;
            }
            delete group;
        }
    }

    int spawned = 0;

private:
    engine::Node* _world;
    int32_t _nextId = 1;
};

// The match's frame step, run by the scheduler: the player pass (eating every 0.25 s, scripted
// decisions every 0.125 s, movement), then the engine step.
class SoakMatch : public engine::Node {
public:
    void update(float dt) override {
        const float now = iocore::Time::_time;
        const bool eat = now > _nextFoodCheck;
        const bool decide = now > _nextTick;
        for (const auto& [id, player] : engine->_players) {
            if (player->isDead() || !player->getParent()) continue;
            if (eat) {
                engine->_food->colAllRem(player, [this](Player* eater, float mass) {
                    eater->eat(static_cast<int32_t>(mass));
                    ++pelletsEaten;
                });
            }
            if (decide) rulestest::steerScripted(*engine, player);
            player->update(dt, 1.0f, now);
            const float reach = player->getPosition().length() + player->getRadius();
            ASSERT_LE(reach, static_cast<float>(Config::MAP_RADIUS) + RIM_ROUNDING)
                << "player " << id << " left the arena at frame " << frame;
        }
        if (eat) _nextFoodCheck = now + 0.25f;
        if (decide) _nextTick = now + 0.125f;
        if (Player* local = engine->_players.get(0)) camera->follow(local->getPosition());

        engine->update(dt);
        std::set<int32_t> present;
        for (const auto& [id, bomb] : engine->_bombs) {
            // Ids pack the drop position, so a new id is a new bomb.
            if (!_lastBombs.count(id)) ++bombsLaid;
            present.insert(id);
            const float late = iocore::Time::_time - bomb->getDetonationTime();
            maxLateness = std::max(maxLateness, late);
            ASSERT_LE(late, dt + CLOCK_SLACK) << "bomb " << id << " outlived its fuse";
        }
        _lastBombs.swap(present);
        ++frame;
    }

    IOEngine* engine = nullptr;
    FollowCamera* camera = nullptr;
    int frame = 0;
    int pelletsEaten = 0;
    float maxLateness = -1e9f;
    int bombsLaid = 0;

private:
    std::set<int32_t> _lastBombs;
    float _nextFoodCheck = 0.0f;
    float _nextTick = 0.0f;
};

// Every grid leaf has a pellet record and every record exactly one leaf.
void expectFoodFieldConsistent(const NewFood& food, int frame) {
    const iocore::CollisionGrid& grid = food.getGrid();
    std::multiset<int32_t> leaves;
    for (int32_t column = 0; column < grid.getCellsPerSide(); ++column) {
        for (int32_t row = 1; row <= grid.getCellsPerSide(); ++row) {
            const std::vector<iocore::Leaf>* cell = grid.getCell({column, row});
            ASSERT_NE(cell, nullptr);
            for (const iocore::Leaf& leaf : *cell) {
                leaves.insert(leaf.id);
                ASSERT_TRUE(food.exists(leaf.id)) << "leaf without a pellet at frame " << frame;
            }
        }
    }
    ASSERT_EQ(leaves.size(), food.getPellets().size()) << "at frame " << frame;
    for (const auto& [id, pellet] : food.getPellets())
        ASSERT_EQ(leaves.count(id), 1u) << "pellet " << id << " at frame " << frame;
}

class RulesSoakTest : public ::testing::Test {
protected:
    void SetUp() override {
        Config::resetToDefaults();
        User::resetToDefaults();
        // The offline match's bomb speed, and an arena small enough to be crowded.
        Config::BOMB_RPS = 150.0f;
        Config::MAP_RADIUS = 2500;
        iocore::Time::reset();
        std::srand(20240611);
        ASSERT_TRUE(_egg.created());

        director = engine::Director::getInstance();
        director->reset();
        scene = engine::Scene::create();
        director->runWithScene(scene);
        director->step(0.0f);
        world = engine::Node::create();
        scene->addChild(world);
    }
    void TearDown() override {
        delete IOEngine::instance;
        IOEngine::instance = nullptr;
        for (Player* p : locals) p->release();
        director->reset();
        Config::resetToDefaults();
        User::resetToDefaults();
        iocore::Time::reset();
    }

    // A local player (id 0) at a random free spot; the test holds it as the match would.
    void spawnLocal(IOEngine* engine) {
        Player* p = Player::create(0, "local");
        p->setMass(Config::BASE_MASS);
        p->setPosition(roundVec2(rand_inside_circle(iocore::CRandom::shared(), {0, 0}, 1000.0f)));
        p->retain();
        locals.push_back(p);
        world->addChild(p);
        engine->_players.insert(0, p);
        engine->setLocalPlayer(p);
    }

    rulestest::EggPicture _egg;
    engine::Director* director = nullptr;
    engine::Scene* scene = nullptr;
    engine::Node* world = nullptr;
    std::vector<Player*> locals;
};

} // namespace

TEST_F(RulesSoakTest, AMinuteOfFiftyScriptedPlayersKeepsTheRulesConsistent) {
    FollowCamera camera;
    QuietHud hud;
    auto* engine = new IOEngine(world);
    engine->setView(&camera);
    engine->setHud(&hud);
    NewFood* food = NewFood::install(*engine);
    auto* spawner = new ScriptedSpawnSystem(engine, world);
    engine->addSystem(new KillPlayerSystem(engine));
    engine->addSystem(new FoodSpawnSystem(engine));
    engine->addSystem(new FoodChunkSystem(engine, [&camera] { return camera.view(); }));
    engine->addSystem(spawner);
    engine->addSystem(new OfflineBombDetonateSystem(engine));
    engine->addSystem(new BombDropSystem(engine));
    engine->addSystem(new BombSlowSystem(engine));
    engine->addSystem(new BoostDrainSystem(engine, 1.0f));
    engine->addSystem(new MassDrainSystem(engine, 0.5f));
    engine->addSystem(new BombCoolDownSystem(engine));
    int localDeaths = 0;
    engine->_onEndGame = [&] {
        // Back in at once, as after a revive, so that the camera keeps moving.
        ++localDeaths;
        spawnLocal(engine);
    };

    spawnLocal(engine);
    camera.follow(engine->_players.get(0)->getPosition());
    engine->pushCommand(AISpawnGroup(
        PLAYERS - 1, {0, 0}, static_cast<uint16_t>(Config::MAP_RADIUS - Config::BASE_SIZE), true));
    engine->pushCommand(FillFoodViewport(static_cast<int32_t>(Config::FOOD_PER_CHUNK)));

    auto* match = engine::createNode<SoakMatch>();
    match->engine = engine;
    match->camera = &camera;
    scene->addChild(match);
    match->scheduleUpdate();

    for (int frame = 0; frame < FRAMES; ++frame) {
        director->step(DT);
        if (HasFatalFailure()) return;
        if (frame % 30 == 0 || frame == FRAMES - 1) {
            expectFoodFieldConsistent(*food, frame);
            if (HasFatalFailure()) return;
        }
        ASSERT_EQ(engine->_players.size(),
                  static_cast<size_t>(PLAYERS) - (engine->_players.contains(0) ? 0 : 1))
            << "every dead bot is replaced in the step it dies";
    }

    // The minute actually exercised the rules.
    const int kills = spawner->spawned - (PLAYERS - 1) + localDeaths;
    EXPECT_GT(kills, 20);
    EXPECT_GT(match->bombsLaid, 200);
    EXPECT_GT(match->pelletsEaten, 100);
    EXPECT_GT(camera.scoreboardRebuilds, 0);
    EXPECT_GT(food->getPellets().size(), 0u);
    RecordProperty("kills", kills);
    RecordProperty("bombs", match->bombsLaid);
    std::printf("soak: %d kills (%d of the local player), %d bombs, %d pellets eaten, latest "
                "bomb removal %.4f s after its fuse\n",
                kills, localDeaths, match->bombsLaid, match->pelletsEaten, match->maxLateness);
}
