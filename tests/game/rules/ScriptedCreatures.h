#pragma once

#include "engine/scene/Node.h"
#include "game/config/Config.h"
#include "game/rules/Player.h"
#include "game/simulation/Commands.h"
#include "game/simulation/Geometry.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/Random.h"

#include <cstdint>
#include <cstdlib>

namespace rulestest {

// Creatures played by a script instead of a brain, for the long runs of the rules (the soak and
// the engine step's benchmark). Their draws come from std::rand and the shared random source,
// so a seeded run plays the same scene every time.

// A creature of the spawn group at a random point of the group's circle, in the world and
// registered under `id`; a group with random masses gives it one of the first wave's.
inline Player* spawnScripted(iocore::IOEngine& engine, engine::Node* world, int32_t id,
                             const AISpawnGroup& group) {
    Player* p = Player::create(static_cast<uint32_t>(id), "bot");
    p->setMass(group.randomMass ? Config::BASE_MASS * (1 + std::rand() % 6) : Config::BASE_MASS);
    const float room = static_cast<float>(group.radius) - p->getRadius();
    p->setPosition(roundVec2(rand_inside_circle(iocore::CRandom::shared(), group.center, room)));
    p->setAngle(static_cast<int16_t>(std::rand() % 360 - 180));
    world->addChild(p);
    engine._players.insert(id, p);
    return p;
}

// One scripted decision: turn now and then, boost in bursts, drop bombs often.
inline void steerScripted(iocore::IOEngine& engine, Player* p) {
    const auto boost = static_cast<uint8_t>(Config::FLAG_SPEED_BOOST);
    if (std::rand() % 4 == 0) {
        const int16_t turn = static_cast<int16_t>(std::rand() % 91 - 45);
        p->setAngle(static_cast<int16_t>(static_cast<int16_t>(p->getAngle()) + turn));
    }
    if (std::rand() % 10 == 0) {
        if (p->hasFlag(boost))
            p->clearFlag(boost);
        else
            p->setFlag(boost);
    }
    if (std::rand() % 6 == 0) engine.pushCommand(DropBomb(p->getId()));
}

} // namespace rulestest
