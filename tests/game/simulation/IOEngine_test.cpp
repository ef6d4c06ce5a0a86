/*
 * Checks how an engine queues commands, steps its systems, owns what it holds and hands out
 * handles. Tests build engines with new on one world node; constructing a current engine registers
 * it in IOEngine::instance and disposes of the one registered before, so TearDown only has to
 * delete whatever is still registered there. ScriptedSystem turns a closure into a system, and the
 * closures write to logs in the test body that show which system ran when. Detached engines stand
 * apart from instance, so tests keep them on the stack.
 */
#include "game/match/AI.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/Random.h"

#include "engine/base/Ref.h"
#include "engine/scene/Node.h"
#include "game/simulation/Time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using iocore::IOEngine;

namespace {

// A system whose step is a closure, and that reports its own destruction.
class ScriptedSystem : public iocore::ISystem {
public:
    ScriptedSystem(IOEngine* engine, std::function<void(IOEngine*)> step, bool* destroyed = nullptr)
        : ISystem(engine), _step(std::move(step)), _destroyed(destroyed) {}
    ~ScriptedSystem() override {
        // The flag is written from the destructor, so it must outlive the system; systems left for
        // TearDown to destroy, after the test's locals are gone, have to pass null.
        if (_destroyed) *_destroyed = true;
    }
    void execute() override {
        if (_step) _step(_engine);
    }

private:
    std::function<void(IOEngine*)> _step;
    bool* _destroyed;
};

class IOEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        iocore::Time::reset();
        _world = engine::Node::create();
        _world->retain();
    }
    void TearDown() override {
        // The engine goes before the world it was built on, and the world before the pool is
        // drained. A test that already deleted its engine leaves instance null, and deleting null
        // does nothing.
        delete IOEngine::instance;
        IOEngine::instance = nullptr;
        _world->release();
        engine::AutoreleasePool::shared().drain();
    }

    engine::Node* _world = nullptr;
};

} // namespace

TEST_F(IOEngineTest, PopsReturnTheQueuedCountInPushOrder) {
    auto* engine = new IOEngine(_world);
    for (int id : {7, 8, 9}) engine->pushCommand(DropBomb(id));
    engine->pushCommand(FoodSpawnGroup(5, {1, 2}, 3, 0.5f));

    struct Pop {
        int returned, playerId;
    };
    // The return value counts the records queued before the pop, the one handed out included, so a
    // drain loop can run while it is above zero. The popped record belongs to the caller, who
    // deletes it.
    for (Pop expected : {Pop{3, 7}, Pop{2, 8}, Pop{1, 9}}) {
        DropBomb* record = nullptr;
        ASSERT_EQ(engine->popCommand(&record), expected.returned);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->playerId, expected.playerId);
        delete record;
    }
    DropBomb sentinel;
    DropBomb* out = &sentinel;
    EXPECT_EQ(engine->popCommand(&out), 0);
    EXPECT_EQ(out, &sentinel) << "an empty pop leaves the output alone";

    // Each record type has its own queue: a derived record is not in its base's queue.
    KillPlayer killSentinel;
    KillPlayer* kill = &killSentinel;
    EXPECT_EQ(engine->popCommand(&kill), 0);
    EXPECT_EQ(kill, &killSentinel);
    SpawnGroup* group = nullptr;
    EXPECT_EQ(engine->popCommand(&group), 0);
    FoodSpawnGroup* food = nullptr;
    ASSERT_EQ(engine->popCommand(&food), 1);
    EXPECT_EQ(food->count, 5);
    EXPECT_EQ(food->center, engine::Vec2(1, 2));
    EXPECT_EQ(food->radius, 3);
    EXPECT_EQ(food->angle, 0.5f);
    delete food;
}

TEST_F(IOEngineTest, RecordsReachLaterSystemsThisStepAndEarlierOnesNext) {
    auto* engine = new IOEngine(_world);
    std::vector<std::string> log;
    auto drain = [&log](const char* name) {
        return [&log, name](IOEngine* e) {
            DropBomb* record;
            while (e->popCommand(&record) > 0) {
                log.push_back(std::string(name) + ":" + std::to_string(record->playerId));
                delete record;
            }
        };
    };
    int step = 0;
    engine->addSystem(new ScriptedSystem(engine, drain("first")));
    engine->addSystem(new ScriptedSystem(engine, [&](IOEngine* e) {
        log.push_back("producer");
        // The first system has already run when this bomb is queued, so it picks it up one update
        // later, as first:1.
        if (step == 0) e->pushCommand(DropBomb(1));
    }));
    engine->addSystem(new ScriptedSystem(engine, [&](IOEngine* e) {
        KillPlayer* record;
        // This system drains its queue before it pushes, so the KillPlayer of step 0 cannot be
        // popped in the same update and waits for its next turn.
        while (e->popCommand(&record) > 0) {
            log.push_back("kill:" + std::to_string(record->victimId));
            delete record;
        }
        if (step == 0) e->pushCommand(KillPlayer(4, 0, {}, 0));
    }));

    engine->update(0.25f);
    EXPECT_EQ(log, (std::vector<std::string>{"producer"}));
    log.clear();
    step = 1;
    engine->update(0.5f);
    EXPECT_EQ(log, (std::vector<std::string>{"first:1", "producer", "kill:4"}));
    EXPECT_FLOAT_EQ(iocore::Time::_time, 0.75f);
    EXPECT_FLOAT_EQ(iocore::Time::_delta, 0.5f);
}

TEST_F(IOEngineTest, SystemAddedDuringAStepRunsInThatStep) {
    auto* engine = new IOEngine(_world);
    std::vector<std::string> log;
    bool added = false;
    engine->addSystem(new ScriptedSystem(engine, [&](IOEngine* e) {
        log.push_back("first");
        if (!added) {
            added = true;
            // The new system joins the list while the engine is walking it, and must still be
            // reached in this update. The added flag keeps a further update from adding another.
            e->addSystem(new ScriptedSystem(e, [&](IOEngine*) { log.push_back("late"); }));
        }
    }));
    engine->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "late"}));
    EXPECT_EQ(engine->getSystemCount(), 2u);
}

TEST_F(IOEngineTest, NewEngineDisposesOfThePreviousOne) {
    auto* first = new IOEngine(_world);
    EXPECT_EQ(IOEngine::instance, first);
    bool systemDestroyed = false;
    // The first engine gets a system, queued records, an end-game callback and a bot entry, so it
    // is disposed of with all of these still in place.
    first->addSystem(new ScriptedSystem(first, nullptr, &systemDestroyed));
    first->pushCommand(DropBomb(1));
    first->pushCommand(FoodSpawnRect(3, engine::Rect(0, 0, 10, -10)));

    first->_onEndGame = [] {};
    BotControllers::of(*first, 1)._traits = 2;

    // From here first dangles: constructing the second engine has deleted it.
    auto* second = new IOEngine(_world);
    EXPECT_EQ(IOEngine::instance, second);
    EXPECT_TRUE(systemDestroyed);
    EXPECT_TRUE(second->_players.empty());
    EXPECT_TRUE(BotControllers::of(*second).empty());
    DropBomb* leftover = nullptr;
    EXPECT_EQ(second->popCommand(&leftover), 0) << "queues are not shared between engines";

    // Deleting the current engine also clears the pointer, so nothing can delete it twice.
    delete second;
    EXPECT_EQ(IOEngine::instance, nullptr);
}

TEST_F(IOEngineTest, AddChildLeavesParentedNodesWhereTheyAre) {
    auto* engine = new IOEngine(_world);
    engine::Node* elsewhere = engine::Node::create();
    engine::Node* parented = engine::Node::create();
    elsewhere->addChild(parented);
    engine->addChild(parented);
    EXPECT_EQ(parented->getParent(), elsewhere);

    engine::Node* loose = engine::Node::create();
    engine->addChild(loose);
    EXPECT_EQ(loose->getParent(), _world);

    engine::Node* ordered = engine::Node::create();
    engine->addChild(ordered, 5);
    EXPECT_EQ(ordered->getParent(), _world);
    EXPECT_EQ(ordered->getLocalZOrder(), 5);
    engine->addChild(nullptr);
    _world->removeAllChildren();
}

TEST_F(IOEngineTest, EndGameRunsTheMatchCallbackWhenSet) {
    auto* engine = new IOEngine(_world);
    engine->endGame(); // no callback yet: nothing happens
    int calls = 0;
    engine->_onEndGame = [&calls] { ++calls; };
    engine->endGame();
    EXPECT_EQ(calls, 1);
}

// Deferred work names its match by handle: it reaches the engine while it lives, and nothing
// once it is gone, even when a newer engine takes the old one's place.
TEST_F(IOEngineTest, HandlesResolveOnlyWhileTheirEngineLives) {
    auto* first = new IOEngine(_world);
    const iocore::MatchHandle old = first->handle();
    EXPECT_EQ(old.get(), first);
    auto* second = new IOEngine(_world); // disposes of the first
    EXPECT_EQ(old.get(), nullptr);
    EXPECT_EQ(second->handle().get(), second);
    // This one can live on the stack because a detached engine is not put in instance, which
    // TearDown deletes; it ends with the test body, before the world is released.
    IOEngine detached(_world, IOEngine::Role::Detached);
    EXPECT_EQ(detached.handle().get(), &detached);
    EXPECT_NE(detached.handle().slot, second->handle().slot);
    EXPECT_EQ(iocore::MatchHandle{}.get(), nullptr);
}

// A detached engine (a server room) keeps its own clock and random source and leaves the
// client's current match and clock alone.
TEST_F(IOEngineTest, ADetachedEngineKeepsItsOwnClockAndDraws) {
    auto* current = new IOEngine(_world);
    IOEngine room(_world, IOEngine::Role::Detached);
    iocore::RandomStream draws(9);
    room.setRandom(&draws);

    room.update(0.5f);
    EXPECT_FLOAT_EQ(room.time(), 0.5f);
    EXPECT_FLOAT_EQ(room.delta(), 0.5f);
    // The room advanced by 0.5, yet the shared clock still reads 0; after the current engine's
    // 0.25 below it reads 0.25, not 0.75.
    EXPECT_FLOAT_EQ(iocore::Time::_time, 0.0f);
    EXPECT_EQ(IOEngine::instance, current);

    current->update(0.25f);
    EXPECT_FLOAT_EQ(iocore::Time::_time, 0.25f) << "the current match is the client's clock";
    EXPECT_FLOAT_EQ(current->time(), 0.25f);
    EXPECT_FLOAT_EQ(room.time(), 0.5f);

    iocore::RandomStream same(9);
    EXPECT_EQ(room.draw(), same.next());
    // draws is declared after room and destroyed before it, so the pointer is taken back here.
    room.setRandom(nullptr);
    std::srand(3);
    // The first number after seeding with 3 is kept, then the seed is set again, so an engine that
    // forwards to std::rand must draw the same number.
    const int c = std::rand();
    std::srand(3);
    EXPECT_EQ(room.draw(), c) << "without a source of its own it forwards to the C library";
}
