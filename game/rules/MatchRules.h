#pragma once

#include "engine/base/Math.h"
#include "game/rules/AISpawnSystem.h"
#include "game/simulation/Bin.h"

#include <cstdint>
#include <functional>

namespace iocore {
class IOEngine;
class IRandom;
class ISystem;
} // namespace iocore
class MissionManager;
class Player;

// The rules of a match, assembled in one place for the offline match, the online client and a
// server room. The order of the systems is the order of the rules in every step: a detonation's
// victims die at the start of the next step, and a killed bot is replaced in the step it died.
//
// What differs between the kinds of match is the policy: where food is topped up (around the
// view, or over the whole arena), who places bots (with which ids), and, for the online client,
// that only the bomb rules run (kills, food and scores come from the server).
class MatchRules {
public:
    using SystemFactory = std::function<iocore::ISystem*(iocore::IOEngine*)>;

    // The player pass of every match: each creature gets a tick (bots decide, the local player
    // steers) this often, and eats this often.
    static constexpr float TICK_PERIOD = 0.125f;
    static constexpr float FOOD_CHECK_PERIOD = 0.25f;
    // Draws of a free spot before settling for the least crowded one drawn.
    static constexpr int FREE_SPOT_ATTEMPTS = 1000;

    struct Policy {
        // The view the food is topped up around (the offline match's camera).
        std::function<engine::Rect()> viewRect;
        // Replaces the view's top-up (a room stocks the whole arena).
        SystemFactory foodTopUp;
        // How bots are placed (a room's take ids from its pool and only fill it up).
        AISpawnSystem::Policy bots;
        // The online client: the bomb rules only, with its own drop system (it reports drops).
        SystemFactory onlineBombDrop;
    };

    // Creatures slowed by a foreign bomb must still outrun the blast: the zone grows at the
    // detonation speed plus the boost left after the slow-down. The difference is taken signed,
    // so a slow-down above the boost cannot wrap to a huge rate.
    static float bombSpeed();

    // A random spot in the arena at which a creature of the radius keeps the spawn distance
    // (PLAYER_SPAWN_MIN_DISTANCE) from every player given. A crowded arena (a small map, many or
    // huge creatures) may have no free spot at all: after FREE_SPOT_ATTEMPTS draws the drawn spot
    // with the least overlap is taken, and `found` (when given) tells which it was.
    // When `acceptable` is given, a free spot must also pass it; without such a spot in the
    // draws, the first free one drawn is taken.
    static engine::Vec2 freeSpot(iocore::IRandom& random, const bin<Player>* players,
                                 uint16_t radius, bool* found = nullptr,
                                 const std::function<bool(engine::Vec2)>& acceptable = {});

    // Sets the engine's bomb speed and catalogue and adds the systems in their order.
    static void assemble(iocore::IOEngine& engine, const MissionManager& catalogue,
                         const Policy& policy);
};
