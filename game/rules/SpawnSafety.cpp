/*
 * Judges by distance between centres whether a creature may be placed at a spot. isSafe tests a
 * newcomer against the creatures and bombs in the arena, while sparesLocalPlayer turns the
 * question round for a bot that could threaten the local player. Both compare squared distances,
 * and a spot exactly at the required distance passes.
 */
#include "game/rules/SpawnSafety.h"

#include "game/config/Config.h"
#include "game/rules/Bomb.h"
#include "game/rules/Player.h"
#include "game/simulation/Geometry.h"
#include "game/simulation/IOEngine.h"

#include <algorithm>
#include <cmath>

using engine::Vec2;

namespace {

// The limit is inclusive: against a mass of 100, 200 counts and 199 does not.
bool isMuchBigger(uint32_t mass, uint32_t than) {
    return static_cast<double>(mass) >=
           static_cast<double>(SpawnSafety::BIG_MASS_RATIO) * static_cast<double>(than);
}

} // namespace

float SpawnSafety::distanceFromBigger(float radius, float biggerRadius, float biggerBombRadius) {
    // A bomb laid at the edge of the bigger body reaches its bomb radius beyond it.
    const float reach = biggerRadius + 2.0f * biggerBombRadius;
    // With radius 30, biggerRadius 100 and biggerBombRadius 50, reach is 200 and the view term 740
    // wins, giving 770 plus the spawn distance. The bomb term takes over once the bomb radius
    // exceeds 320.
    return radius + std::max(reach, biggerRadius + VIEW_MARGIN) +
           static_cast<float>(std::max(Config::PLAYER_SPAWN_MIN_DISTANCE, 0));
}

float SpawnSafety::distanceFromBomb(float radius, float bombRadius) {
    // Fed bombs grow: half the spawn distance of room on top of the zone.
    return radius + bombRadius +
           0.5f * static_cast<float>(std::max(Config::PLAYER_SPAWN_MIN_DISTANCE, 0));
}

bool SpawnSafety::isSafe(const iocore::IOEngine& arena, Vec2 spot, float radius, uint32_t mass,
                         int32_t selfId) {
    for (const auto& [id, other] : arena._players) {
        if (id == selfId || !other || other->isDead() || !isMuchBigger(other->getMass(), mass))
            continue;
        const float keep = distanceFromBigger(radius, static_cast<float>(other->getRadius()),
                                              static_cast<float>(other->getBombRadius()));
        if (spot.distanceSquared(other->getPosition()) < keep * keep) return false;
    }
    for (const auto& [id, bomb] : arena._bombs) {
        if (!bomb || bomb->getOwner() == selfId) continue;
        const float keep = distanceFromBomb(radius, static_cast<float>(bomb->getRadius()));
        if (spot.distanceSquared(bomb->getPosition()) < keep * keep) return false;
    }
    return true;
}

float SpawnSafety::bombRadiusFor(uint32_t mass) {
    // The radius of a circle whose area is the mass, cut to a whole number: mass 1000 gives 17.
    return static_cast<float>(static_cast<int>(std::sqrt(static_cast<float>(mass) / PI_F)));
}

float SpawnSafety::bodyRadiusFor(uint32_t mass) {
    // As Player::setMass sizes the body.
    const float growth = static_cast<float>(Config::SIZE_SCALE) / 100.0f *
                         (bombRadiusFor(mass) - bombRadiusFor(Config::BASE_MASS));
    const auto base = static_cast<float>(Config::BASE_SIZE);
    // A mass at or below BASE_MASS gets the base size, so bodies never shrink under it.
    return growth > 0.0f ? std::floor(growth + base) : base;
}

bool SpawnSafety::sparesLocalPlayer(const iocore::IOEngine& arena, Vec2 spot, uint32_t mass) {
    const Player* local = arena.getLocalPlayer();
    if (!local || local->isDead() || !isMuchBigger(mass, local->getMass())) return true;
    // The local player takes the newcomer's role here; the bot's radii are derived from its mass
    // alone.
    const float keep = distanceFromBigger(static_cast<float>(local->getRadius()),
                                          bodyRadiusFor(mass), bombRadiusFor(mass));
    return spot.distanceSquared(local->getPosition()) >= keep * keep;
}
