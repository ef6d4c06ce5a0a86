#pragma once

#include "engine/base/Math.h"
#include "game/simulation/ISystem.h"
#include "game/simulation/Types.h"

#include <cstdint>
#include <functional>
#include <vector>

class MissionManager;
class Player;

namespace server {

class IdPool;

// The systems a room's rules take in place of the offline match's camera-bound ones (see
// MatchRules). The rules themselves (kills, bombs, drains, food spawning) are the offline
// match's own systems.

// Places bots as AISpawnGroup records ask, as the offline spawner does (random spot at least
// the spawn distance away from every player, retried in the next step when there is no room;
// name from the bot names; skin from the catalogue's pool), with two differences a shared
// arena needs: ids come from the room's pool, shared with the players and kept within the 16
// bits they travel in, and a bot is only placed while the room has fewer creatures than it
// should hold (a dead player's replacement is a bot only if the room is short of creatures).
class RoomBotSpawnSystem : public iocore::ISystem {
public:
    // How many more bots the room wants right now.
    using Demand = std::function<int()>;
    // Called with each bot placed.
    using Placed = std::function<void(Player*)>;

    RoomBotSpawnSystem(iocore::IOEngine* engine, IdPool& ids, const MissionManager& catalogue,
                       Demand demand, Placed placed);
    void execute() override;

    // Creates, dresses, registers and attaches one bot; null when no id or no node could be
    // had.
    Player* spawn(engine::Vec2 position, uint32_t mass);

private:
    IdPool& _ids;
    const MissionManager& _catalogue;
    Demand _demand;
    Placed _placed;
};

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
