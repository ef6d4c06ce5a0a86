// Cost of the offline engine step (IOEngine::update with the ten rule systems in their order)
// with 10, 100 and 1,000 scripted players boosting, turning and dropping bombs over a stocked
// arena of the default size. Only the engine step is timed; the players' eating and movement
// and the timed actions (fuses, death animations) run between the timed steps, untimed, as the
// match runs them around it. Every size plays the same scene: 4 s of warm-up, then 10 s of
// timed frames (the view is topped up with food every few seconds, so a longer run would be
// a different, fuller arena).
#include "engine/director/Director.h"
#include "engine/scene/Scene.h"
#include "game/config/Config.h"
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
#include "tests/game/rules/ScriptedCreatures.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

using engine::Vec2;
using iocore::IOEngine;

namespace {

constexpr float DT = 1.0f / 60.0f;
constexpr int WARM_UP_FRAMES = 240; // bombs on the ground, slots cycling
constexpr int TIMED_FRAMES = 600;
constexpr int32_t STOCK_FOOD_UNITS = 6000; // about 2,400 pellets across the arena

// A fixed camera at the arena centre: kills near it scatter food, the others hand it over.
class CentreView : public IMatchView {
public:
    bool isVisible(const CRBounds& b) const override {
        const float x = static_cast<float>(b.x), y = static_cast<float>(b.y),
                    r = static_cast<float>(b.radius);
        return view.getMaxX() >= x - r && view.origin.x - view.size.width <= x + r &&
               view.origin.y - view.size.height <= y + r && view.getMaxY() >= y - r;
    }
    void updateScoreboard() override {}
    engine::Rect view{-1280.0f, -720.0f, 2560.0f, 1440.0f};
};

// Keeps the head count: every dead player is replaced at a random spot.
class RespawnSystem : public iocore::ISystem {
public:
    RespawnSystem(IOEngine* engine, engine::Node* world) : ISystem(engine), _world(world) {}
    void execute() override {
        AISpawnGroup* group = nullptr;
        while (_engine->popCommand(&group) > 0) {
            for (int32_t i = 0; i < group->count; ++i)
                rulestest::spawnScripted(*_engine, _world, _nextId++, *group);
            delete group;
        }
    }

private:
    engine::Node* _world;
    int32_t _nextId = 1;
};

class Arena {
public:
    explicit Arena(int players) {
        Config::resetToDefaults();
        Config::BOMB_RPS = 150.0f;
        iocore::Time::reset();
        std::srand(7);

        _director = engine::Director::getInstance();
        _director->reset();
        _scene = engine::Scene::create();
        _director->runWithScene(_scene);
        _director->step(0.0f);
        _world = engine::Node::create();
        _scene->addChild(_world);
        engine = new IOEngine(_world);
        engine->setView(&_view);
        NewFood::install(*engine);
        engine->addSystem(new KillPlayerSystem(engine));
        engine->addSystem(new FoodSpawnSystem(engine));
        engine->addSystem(new FoodChunkSystem(engine, [this] { return _view.view; }));
        engine->addSystem(new RespawnSystem(engine, _world));
        engine->addSystem(new OfflineBombDetonateSystem(engine));
        engine->addSystem(new BombDropSystem(engine));
        engine->addSystem(new BombSlowSystem(engine));
        engine->addSystem(new BoostDrainSystem(engine, 1.0f));
        engine->addSystem(new MassDrainSystem(engine, 0.5f));
        engine->addSystem(new BombCoolDownSystem(engine));

        const float r = static_cast<float>(Config::MAP_RADIUS);
        engine->pushCommand(AISpawnGroup(
            players, {0, 0}, static_cast<uint16_t>(Config::MAP_RADIUS - Config::BASE_SIZE), true));
        engine->pushCommand(FoodSpawnRect(STOCK_FOOD_UNITS, engine::Rect(-r, -r, 2 * r, 2 * r)));
        engine->pushCommand(FillFoodViewport(static_cast<int32_t>(Config::FOOD_PER_CHUNK)));
        for (int i = 0; i < WARM_UP_FRAMES; ++i) frame();
    }
    ~Arena() {
        delete IOEngine::instance;
        IOEngine::instance = nullptr;
        _director->reset();
        Config::resetToDefaults();
        iocore::Time::reset();
    }

    // One frame; returns the seconds the engine step took.
    double frame() {
        const float now = iocore::Time::_time;
        const bool decide = now > _nextTick;
        const bool eat = now > _nextFoodCheck;
        for (const auto& [id, player] : engine->_players) {
            if (player->isDead()) continue;
            if (eat) {
                engine->_food->colAllRem(player, [](Player* eater, float mass) {
                    eater->eat(static_cast<int32_t>(mass));
                });
            }
            if (decide) rulestest::steerScripted(*engine, player);
            player->update(DT, 1.0f, now);
        }
        if (decide) _nextTick = now + 0.125f;
        if (eat) _nextFoodCheck = now + 0.25f;

        const auto start = std::chrono::steady_clock::now();
        engine->update(DT);
        const auto end = std::chrono::steady_clock::now();
        _director->step(DT);
        return std::chrono::duration<double>(end - start).count();
    }

    IOEngine* engine = nullptr;

private:
    rulestest::EggPicture _egg;
    engine::Director* _director = nullptr;
    engine::Scene* _scene = nullptr;
    engine::Node* _world = nullptr;
    CentreView _view;
    float _nextTick = 0.0f;
    float _nextFoodCheck = 0.0f;
};

void BM_EngineStep(benchmark::State& state) {
    Arena arena(static_cast<int>(state.range(0)));
    double bombs = 0.0, pellets = 0.0;
    int64_t frames = 0;
    for (auto _ : state) {
        state.SetIterationTime(arena.frame());
        bombs += static_cast<double>(arena.engine->_bombs.size());
        pellets += static_cast<double>(arena.engine->_food->getPellets().size());
        ++frames;
    }
    state.counters["players"] = static_cast<double>(arena.engine->_players.size());
    state.counters["bombs"] = frames ? bombs / static_cast<double>(frames) : 0.0;
    state.counters["pellets"] = frames ? pellets / static_cast<double>(frames) : 0.0;
}

} // namespace

BENCHMARK(BM_EngineStep)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(TIMED_FRAMES)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
