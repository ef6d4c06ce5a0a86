#pragma once

#include "engine/base/Math.h"
#include "game/simulation/ISystem.h"
#include "game/simulation/Types.h"

#include <cstdint>
#include <vector>

namespace server {

// The systems a room's rules take in place of the offline match's camera-bound ones (see
// MatchRules). The rules themselves (kills, bombs, drains, food spawning) are the offline
// match's own systems.

// Keeps the whole arena stocked, since a server has no camera to follow: at the start every
// chunk that touches the arena is filled with Config::FOOD_PER_CHUNK food units, and every
// Config::FOOD_SPAWN_TIMER seconds each chunk holding less than that gets
// Config::FOOD_SPAWN_AMOUNT more. Filling goes through FoodSpawnRect records as everywhere.
// Unlike the view's top-up this one stops at the stock, so the field cannot grow without end.
class ArenaFoodSystem : public iocore::ISystem {
public:
    explicit ArenaFoodSystem(iocore::IOEngine* engine) : ISystem(engine) {}
    void execute() override;

private:
    // Chunks whose square overlaps the arena.
    std::vector<int2> arenaChunks() const;

    bool _stocked = false;
    float _nextTopUp = 0.0f;
};

} // namespace server
