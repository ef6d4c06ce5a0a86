#pragma once

#include "engine/base/Math.h"

#include <cstdint>

namespace iocore {
class IOEngine;
}

// Where a creature may come into a match without dying before it has seen the arena: not in
// reach of a creature much bigger than itself (its bomb, or a body that fills the first view),
// and not inside the danger zone of a bomb that is not its own. This comes on top of the spawn
// distance every placement keeps from every creature.
class SpawnSafety {
public:
    // "Much bigger": this many times the newcomer's mass.
    static constexpr float BIG_MASS_RATIO = 2.0f;
    // A bigger creature is kept at least this far beyond its own bomb reach: about a view's
    // half width, so that a new player does not open its eyes on a giant.
    static constexpr float VIEW_MARGIN = 640.0f;

    // How far from a much bigger creature (centres) a newcomer of `radius` must start.
    static float distanceFromBigger(float radius, float biggerRadius, float biggerBombRadius);
    // How far from a foreign bomb (centres) a newcomer of `radius` must start.
    static float distanceFromBomb(float radius, float bombRadius);

    // Whether a newcomer of `radius` and `mass` (player id `selfId`, whose own bombs do not
    // count) is safe at `spot` among the arena's creatures and bombs.
    static bool isSafe(const iocore::IOEngine& arena, engine::Vec2 spot, float radius,
                       uint32_t mass, int32_t selfId);
    // Whether a bot of `mass` placed at `spot` leaves the local player safe: a bot much bigger
    // than the local player keeps the distance a new local player would keep from it. True
    // without a local player.
    static bool sparesLocalPlayer(const iocore::IOEngine& arena, engine::Vec2 spot, uint32_t mass);
    // The body radius and the bomb radius a creature of the mass has.
    static float bodyRadiusFor(uint32_t mass);
    static float bombRadiusFor(uint32_t mass);
};
