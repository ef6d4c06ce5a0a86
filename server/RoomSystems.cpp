/*
 * Works out which food chunks lie over the round arena and keeps them supplied. The first run that
 * finds a food field fills them in one go; later runs wait on the engine's clock, then weigh the
 * pellets in each chunk and add food where the mass falls short.
 */
#include "server/RoomSystems.h"

#include "game/config/Config.h"
#include "game/simulation/Commands.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/NewFood.h"

#include <algorithm>
#include <cmath>

using engine::Vec2;

namespace server {

// ---- ArenaFoodSystem ----

std::vector<int2> ArenaFoodSystem::arenaChunks() const {
    std::vector<int2> chunks;
    if (!_engine->_food) return chunks;
    const iocore::CollisionGrid& grid = _engine->_food->getGrid();
    const float cell = static_cast<float>(grid.getCellSize());
    const float half = static_cast<float>(grid.getHalfSize());
    const float radius = static_cast<float>(Config::MAP_RADIUS);
    for (int32_t c = 0; c < grid.getCellsPerSide(); ++c) {
        for (int32_t r = 1; r <= grid.getCellsPerSide(); ++r) {
            // The chunk's square: columns from the left edge, 1-based rows from the bottom.
            const float x0 = static_cast<float>(c) * cell - half;
            const float y0 = static_cast<float>(r - 1) * cell - half;
            // The point of the square nearest the arena's centre, one axis at a time: with cells
            // of 100, a column from 200 to 300 gives 200, and one from -50 to 50 gives 0. A square
            // that only touches the rim fails the strict test below.
            const float nx = std::clamp(0.0f, x0, x0 + cell);
            const float ny = std::clamp(0.0f, y0, y0 + cell);
            if (nx * nx + ny * ny < radius * radius) chunks.push_back(int2{c, r});
        }
    }
    return chunks;
}

void ArenaFoodSystem::execute() {
    NewFood* food = _engine->_food.get();
    if (!food) return;
    // Camera fills are not asked for on a server; whatever asks is answered by the stock.
    FillFoodViewport* request = nullptr;
    while (_engine->popCommand(&request) > 0) delete request;

    if (!_stocked) {
        for (const int2& chunk : arenaChunks())
            food->fill(chunk, static_cast<int32_t>(Config::FOOD_PER_CHUNK));
        _stocked = true;
        _nextTopUp = _engine->time() + Config::FOOD_SPAWN_TIMER;
        return;
    }
    if (_engine->time() <= _nextTopUp) return;
    // Counted from now, so a late run is not followed by a burst of top-ups.
    _nextTopUp = _engine->time() + Config::FOOD_SPAWN_TIMER;

    const uint32_t unit = Config::FOOD_BASE_MASS > 0 ? Config::FOOD_BASE_MASS : 1;
    // In mass, as the pellets are weighed: 20 units of mass 5 would make a stock of 100.
    const int64_t stock = static_cast<int64_t>(Config::FOOD_PER_CHUNK) * unit;
    const auto& pellets = food->getPellets();
    for (const int2& chunk : arenaChunks()) {
        const std::vector<iocore::Leaf>* leaves = food->getGrid().getCell(chunk);
        int64_t held = 0;
        if (leaves) {
            for (const iocore::Leaf& leaf : *leaves) {
                auto it = pellets.find(leaf.id);
                // A leaf whose pellet is not in the map weighs nothing.
                if (it != pellets.end()) held += it->second.mass;
            }
        }
        if (held < stock) food->fill(chunk, static_cast<int32_t>(Config::FOOD_SPAWN_AMOUNT));
    }
}

} // namespace server
