#pragma once

#include "engine/base/Math.h"

#include <functional>

namespace iocore {
class IOEngine;
class ISystem;
} // namespace iocore
class MissionManager;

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

    struct Policy {
        // The view the food is topped up around (the offline match's camera).
        std::function<engine::Rect()> viewRect;
        // Replaces the view's top-up (a room stocks the whole arena).
        SystemFactory foodTopUp;
        // Replaces the offline bot spawner (a room's bots take ids from its pool).
        SystemFactory botSpawner;
        // The online client: the bomb rules only, with its own drop system (it reports drops).
        SystemFactory onlineBombDrop;
    };

    // Creatures slowed by a foreign bomb must still outrun the blast: the zone grows at the
    // detonation speed plus the boost left after the slow-down. The difference is taken signed,
    // so a slow-down above the boost cannot wrap to a huge rate.
    static float bombSpeed();

    // Sets the engine's bomb speed and catalogue and adds the systems in their order.
    static void assemble(iocore::IOEngine& engine, const MissionManager& catalogue,
                         const Policy& policy);
};
