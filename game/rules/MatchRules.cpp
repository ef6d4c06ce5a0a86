/*
 * Turns the tuning values and a policy into a running match. Assembly hands the engine its
 * catalogue and blast growth rate, then registers systems in the order they are to run, taking
 * either a short bomb-only list or the full offline and room list. The spawn search stands apart:
 * it keeps no state between calls and works only from the random source and players passed in.
 */
#include "game/rules/MatchRules.h"

#include "game/config/Config.h"
#include "game/rules/AISpawnSystem.h"
#include "game/rules/BombCoolDownSystem.h"
#include "game/rules/BombDetonateSystem.h"
#include "game/rules/BombDropSystem.h"
#include "game/rules/BombSlowSystem.h"
#include "game/rules/BoostDrainSystem.h"
#include "game/rules/FoodChunkSystem.h"
#include "game/rules/FoodSpawnSystem.h"
#include "game/rules/KillPlayerSystem.h"
#include "game/rules/MassDrainSystem.h"
#include "game/rules/OfflineBombDetonateSystem.h"
#include "game/rules/Player.h"
#include "game/simulation/Geometry.h"
#include "game/simulation/IOEngine.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// Boost lasts a second per drain step, mass drains every half second.
constexpr float BOOST_DRAIN_INTERVAL = 1.0f;
constexpr float MASS_DRAIN_INTERVAL = 0.5f;

} // namespace

float MatchRules::bombSpeed() {
    // Counted in tenths of the base speed, where the added 10 is one whole base speed. With a
    // boost of 5 and a reduction of 8 this gives 7, so 0.7 of the base speed is added below.
    const int64_t boostSteps = static_cast<int64_t>(Config::BOOST_MULT) -
                               static_cast<int64_t>(Config::BOMB_SPEED_REDUC) + 10;
    return Config::BOMB_DETONATION_SPEED +
           (static_cast<float>(boostSteps) / 10.0f) * static_cast<float>(Config::BASE_SPEED);
}

engine::Vec2 MatchRules::freeSpot(iocore::IRandom& random, const bin<Player>* players,
                                  uint16_t radius, bool* found,
                                  const std::function<bool(engine::Vec2)>& acceptable) {
    using engine::Vec2;
    const float area = static_cast<float>(Config::MAP_RADIUS) - static_cast<float>(radius);
    // Includes the newcomer's own radius, so the distance kept is measured from rim to rim.
    const float clearance =
        static_cast<float>(Config::PLAYER_SPAWN_MIN_DISTANCE) + static_cast<float>(radius);
    Vec2 best = Vec2::ZERO;
    float bestRoom = -std::numeric_limits<float>::infinity();
    bool haveFree = false;
    Vec2 firstFree = Vec2::ZERO;
    for (int attempt = 0; attempt < FREE_SPOT_ATTEMPTS; ++attempt) {
        const Vec2 spot = rand_inside_circle(random, Vec2::ZERO, area);
        bool free = true;
        float room = std::numeric_limits<float>::infinity();
        if (players) {
            for (const auto& entry : *players) {
                const Player* other = entry.second;
                const float otherRadius = static_cast<float>(other->getRadius());
                if (is_overlapping_circle(spot, clearance, other->getPosition(), otherRadius))
                    free = false;
                // The tightest gap to any player, negative on overlap: at distance 170, clearance
                // 150 and other radius 40 it is -20. The loop runs on after an overlap because a
                // later player may be closer still.
                room =
                    std::min(room, spot.distance(other->getPosition()) - clearance - otherRadius);
            }
        }
        if (free && acceptable && !acceptable(spot)) {
            // Remembered only as a fallback, since a later draw may also pass the caller's test.
            if (!haveFree) firstFree = spot;
            haveFree = true;
            continue;
        }
        if (free) {
            if (found) *found = true;
            return spot;
        }
        if (room > bestRoom) {
            bestRoom = room;
            best = spot;
        }
    }
    // Also true for a free spot that `acceptable` refused, so callers cannot tell that case apart.
    if (found) *found = haveFree;
    return haveFree ? firstFree : best;
}

void MatchRules::assemble(iocore::IOEngine& engine, const MissionManager& catalogue,
                          const Policy& policy) {
    iocore::IOEngine* e = &engine;
    engine.setCatalogue(&catalogue);
    engine.setBombSpeed(bombSpeed());

    if (policy.onlineBombDrop) {
        engine.addSystem(policy.onlineBombDrop(e));
        engine.addSystem(new BombDetonateSystem(e));
        engine.addSystem(new BombSlowSystem(e));
        return;
    }

    // Runs ahead of the bot spawner and the detonations, which gives deaths their timing.
    engine.addSystem(new KillPlayerSystem(e));
    engine.addSystem(new FoodSpawnSystem(e));
    if (policy.foodTopUp)
        engine.addSystem(policy.foodTopUp(e));
    else
        engine.addSystem(new FoodChunkSystem(e, policy.viewRect));
    engine.addSystem(new AISpawnSystem(e, catalogue, policy.bots));
    engine.addSystem(new OfflineBombDetonateSystem(e));
    engine.addSystem(new BombDropSystem(e));
    engine.addSystem(new BombSlowSystem(e));
    engine.addSystem(new BoostDrainSystem(e, BOOST_DRAIN_INTERVAL));
    engine.addSystem(new MassDrainSystem(e, MASS_DRAIN_INTERVAL));
    engine.addSystem(new BombCoolDownSystem(e));
}
