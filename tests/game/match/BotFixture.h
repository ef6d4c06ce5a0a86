#pragma once

#include "engine/base/Ref.h"
#include "engine/scene/Node.h"
#include "game/config/Config.h"
#include "game/match/AI.h"
#include "game/match/IBehaviour.h"
#include "game/rules/Bomb.h"
#include "game/rules/Player.h"
#include "game/rules/RuleHooks.h"
#include "game/simulation/Commands.h"
#include "game/simulation/Geometry.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/Time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

// The match's near view as the case sets it, remembering what it was asked.
class FakeMatchView : public IMatchView {
public:
    bool isVisible(const CRBounds& bounds) const override {
        queries.push_back(bounds);
        return visible;
    }
    void updateScoreboard() override {}

    bool visible = false;
    mutable std::vector<CRBounds> queries;
};

// An engine on a bare world node (null back end, no scene), with helpers that put players and
// bombs into its registries and a near-view test the case controls.
class BotTest : public ::testing::Test {
protected:
    static constexpr uint8_t BOOST = static_cast<uint8_t>(Config::FLAG_SPEED_BOOST);

    void SetUp() override {
        Config::resetToDefaults();
        iocore::Time::reset();
        world = engine::Node::create();
        world->retain();
        engine = new iocore::IOEngine(world);
        context.engine = engine;
        context.view = &view;
    }
    void TearDown() override {
        delete iocore::IOEngine::instance;
        iocore::IOEngine::instance = nullptr;
        world->release();
        engine::AutoreleasePool::shared().drain();
        Config::resetToDefaults();
        iocore::Time::reset();
    }

    // A registered player standing still at p, facing `heading` degrees.
    Player* addPlayer(int32_t id, engine::Vec2 p, uint32_t mass = Config::BASE_MASS,
                      int16_t heading = 0) {
        Player* player = Player::create(static_cast<uint32_t>(id), "P");
        EXPECT_NE(player, nullptr);
        player->setMass(mass);
        player->setPosition(p);
        player->setAngle(heading);
        engine->_players.insert(id, player);
        return player;
    }

    Bomb* addBomb(int32_t id, engine::Vec2 p, int32_t radius, int32_t owner) {
        Bomb* bomb = Bomb::create(id, p, radius, owner, false, 1.0f, iocore::Time::_time, 0,
                                  Config::BOMB_RPS);
        EXPECT_NE(bomb, nullptr);
        engine->_bombs.insert(id, bomb);
        return bomb;
    }

    // A controller with its character fixed by hand: turning rates 1, no wander angle, no
    // traits, one second since its last decision.
    static void makePlain(AI& ai) {
        ai._foodLerp = ai._evadeLerp = ai._attackLerp = 1.0f;
        ai._wanderAngle = 0.0f;
        ai._traits = 0;
        ai._sinceLastDecision = 1.0f;
    }

    int countDrops(std::vector<int32_t>* ids = nullptr) {
        int n = 0;
        DropBomb* drop = nullptr;
        while (engine->popCommand(&drop) > 0) {
            if (ids) ids->push_back(drop->playerId);
            delete drop;
            ++n;
        }
        return n;
    }

    static int16_t heading(const Player* p) { return static_cast<int16_t>(p->getAngle()); }

    // The registry's iteration order, which the first-found rules follow.
    template <typename T> static std::vector<int32_t> order(const bin<T>& registry) {
        std::vector<int32_t> ids;
        for (const auto& entry : registry) ids.push_back(entry.first);
        return ids;
    }

    engine::Node* world = nullptr;
    iocore::IOEngine* engine = nullptr;
    FakeMatchView view;
    BotContext context;
};
