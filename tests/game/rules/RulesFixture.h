#pragma once

#include "engine/base/Ref.h"
#include "engine/director/Timeline.h"
#include "engine/scene/Node.h"
#include "game/config/Config.h"
#include "game/rules/Player.h"
#include "game/rules/RuleHooks.h"
#include "game/simulation/IOEngine.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rulestest {

// The input flag of a held boost button.
inline constexpr uint8_t BOOST = static_cast<uint8_t>(Config::FLAG_SPEED_BOOST);

// The HUD as the rules see it: every call noted.
class FakeHud : public IMatchHud {
public:
    void setActiveBombs(float recharge, int32_t slot) override {
        activeBombs.emplace_back(recharge, slot);
    }
    void showKillToast(const LocalKill& kill) override { toasts.push_back(kill); }
    void removeTicks() override { ++removedTicks; }
    void removeDirectionArrow() override { ++removedArrows; }
    void disableUIButtons() override { ++disabledButtons; }

    std::vector<std::pair<float, int32_t>> activeBombs;
    std::vector<LocalKill> toasts;
    int removedTicks = 0;
    int removedArrows = 0;
    int disabledButtons = 0;
};

// A view that sees exactly what the predicate says (everything by default).
class FakeView : public IMatchView {
public:
    bool isVisible(const CRBounds& b) const override { return visible(b); }
    void updateScoreboard() override { ++scoreboardRebuilds; }

    std::function<bool(const CRBounds&)> visible = [](const CRBounds&) { return true; };
    int scoreboardRebuilds = 0;
};

// The rule events, noted in the order they came.
class FakeEvents : public IRuleEvents {
public:
    struct Kill {
        int32_t killerId;
        int32_t victimId;
        engine::Vec2 place;
    };
    void bombLaid(Bomb&, float fuse) override { laidFuses.push_back(fuse); }
    void bombFed(Bomb&, float fuse) override { fedFuses.push_back(fuse); }
    void bombDetonated(engine::Vec2, uint16_t radius) override { detonations.push_back(radius); }
    void creatureSlowed(const Player&, bool isLocal) override { slowedLocal.push_back(isLocal); }
    void killed(int32_t killerId, int32_t victimId, engine::Vec2 place) override {
        kills.push_back(Kill{killerId, victimId, place});
    }
    void localKills(const std::vector<LocalKill>& entries) override {
        localKillSteps.push_back(entries.size());
    }
    void localDeath(const Player&) override { ++localDeaths; }

    std::vector<float> laidFuses;
    std::vector<float> fedFuses;
    std::vector<uint16_t> detonations;
    std::vector<bool> slowedLocal;
    std::vector<Kill> kills;
    std::vector<size_t> localKillSteps;
    int localDeaths = 0;
};

// One match for the rules, on its own: a world with a timeline of its own and a detached engine
// over it, with its own clock and the fakes as its hooks. A frame runs the engine step from the
// world's scheduler and then the world's actions, as a match frame does, so a fuse started in a
// step first ticks in the next frame. Nothing of the process (the director, the clock mirror,
// the current match) is used, so there is nothing of it to reset; the tuning is put back.
class RulesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Config::resetToDefaults();
        world = engine::Node::create();
        world->retain();
        timeline = engine::Timeline::create();
        world->setTimeline(timeline);
        world->onEnter();
        engine = std::make_unique<iocore::IOEngine>(world, iocore::IOEngine::Role::Detached);
        engine->setHud(&hud);
        engine->setView(&view);
        engine->setEvents(&events);
        world->schedule([this](float dt) { engine->update(dt); }, "rules");
    }
    void TearDown() override {
        engine.reset();
        world->onExit();
        world->cleanup();
        world->removeAllChildrenWithCleanup(true);
        world->release();
        engine::AutoreleasePool::shared().drain();
        Config::resetToDefaults();
    }

    // A registered player in the world; id 0 is the local player.
    Player* addPlayer(int32_t id, engine::Vec2 position, uint32_t mass = Config::BASE_MASS) {
        Player* p = Player::create(static_cast<uint32_t>(id), "p" + std::to_string(id));
        EXPECT_NE(p, nullptr);
        p->setMass(mass);
        p->setPosition(position);
        world->addChild(p);
        engine->_players.insert(id, p);
        if (id == 0) engine->setLocalPlayer(p);
        return p;
    }

    void frames(int count, float dt) {
        for (int i = 0; i < count; ++i) {
            timeline->step(dt);
            engine::AutoreleasePool::shared().drain();
        }
    }
    float now() const { return engine->time(); }

    engine::Node* world = nullptr;
    engine::Timeline* timeline = nullptr; // held by the world
    std::unique_ptr<iocore::IOEngine> engine;
    FakeHud hud;
    FakeView view;
    FakeEvents events;
};

} // namespace rulestest
