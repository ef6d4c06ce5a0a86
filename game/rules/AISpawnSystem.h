#pragma once

#include "engine/base/Math.h"
#include "game/rules/NameLedger.h"
#include "game/simulation/ISystem.h"
#include "game/simulation/SpatialIndex.h"

#include <cstdint>
#include <functional>
#include <string>

class MissionManager;
class Player;
struct Skin;

namespace iocore {
class IRandom;
}

// Places the bots: the whole field at match start (random masses) and one replacement for each
// bot killed, as AISpawnGroup requests ask. A bot whose random spot lies too close to another
// player (or that gets no id) is not placed this step; the shortfall is asked for again, so the
// count catches up as soon as there is room. An arena where the shortfall has found no spot at
// all for FULL_AFTER seconds on end counts as full: from then on the shortfall (and whatever
// else is asked for) is tried only every FULL_RETRY_PERIOD, until a bot is placed again. The
// bots' controllers are made elsewhere, on their first decision.
class AISpawnSystem : public iocore::ISystem {
public:
    static constexpr float FULL_AFTER = 2.0f;
    static constexpr float FULL_RETRY_PERIOD = 0.5f;
    // Spots judged by walking the players in one step before an index of them is built.
    static constexpr int32_t WALKED_ATTEMPTS = 4;
    // The side of the cells the players are binned into while room is looked for.
    static constexpr float CELL_SIZE = 1024.0f;

    // Where a shared arena differs from the offline match (a server room).
    struct Policy {
        // A free id, 0 when there is none (default: 1, 2, 3, ... as the local player is 0).
        std::function<int32_t()> takeId;
        // An id taken for a bot that could not be made.
        std::function<void(int32_t)> giveId;
        // How many more bots the arena wants right now; a request lapses at 0 (default: every
        // bot asked for is wanted).
        std::function<int()> demand;
        // Told of every bot placed.
        std::function<void(Player*)> placed;
    };

    // The catalogue supplies the bots' skins.
    AISpawnSystem(iocore::IOEngine* engine, const MissionManager& catalogue, Policy policy = {});

    void execute() override;

    // Creates, dresses, registers and attaches one bot at p with the given mass; the last
    // value is accepted and ignored. Returns the bot, or null when it could not be created
    // (its id is used up either way).
    Player* spawn(engine::Vec2 position, uint32_t mass, uint8_t unused);

    // The mass a bot of a group starts with; draws once when the group asks for random masses.
    static uint32_t drawMass(iocore::IRandom& random, bool randomMass);

    // The pieces of placing a bot that the server's spawner shares, in the same order of rand()
    // draws so that a seed gives the same bots in both.
    //
    // Whether a bot of this mass at position keeps the spawn distance from every player.
    static bool hasRoom(iocore::IOEngine& arena, engine::Vec2 position, uint32_t mass);
    // The same test over an index of the players, each listed over its radius.
    static bool hasRoom(const iocore::IOEngine& arena, const iocore::SpatialIndex& players,
                        engine::Vec2 position, uint32_t mass);
    // A bot name: one draw discarded, one draw from the names (none without names). A name
    // some registered creature already carries passes to the next free one in the list, and
    // when every name is taken the drawn one gets a number: no two creatures in the arena
    // share a name. The draws are the same either way.
    static std::string drawName(iocore::IRandom& random, const iocore::IOEngine& arena);
    // The same draw, judging the names by a ledger kept over the players from draw to draw.
    static std::string drawName(iocore::IRandom& random, const bin<Player>& players,
                                NameLedger& inUse);
    // The skin a bot wears for a draw from the weighted pool: the first mission carrying the
    // drawn id, else the first mission of the first tab. Null only for a catalogue without
    // missions.
    static const Skin* skinForDraw(const MissionManager& catalogue, int draw);
    // Places, dresses (skin, mass, angle, streak) and registers a created bot under id.
    static void dress(iocore::IOEngine& arena, Player* bot, int32_t id, engine::Vec2 position,
                      uint32_t mass, const MissionManager& catalogue);

    int32_t getNextBotId() const { return _nextBotId; }
    // Whether the arena counts as full (see above).
    bool isArenaFull() const;

private:
    int32_t _nextBotId = 1; // the local player is 0
    const MissionManager* _catalogue;
    Policy _policy;
    iocore::SpatialIndex _players; // built for each step that has bots to place
    NameLedger _names;             // the names the arena's creatures carry
    float _fullSince = -1.0f;      // clock time of the first of the steps placing nothing
    float _nextTryWhenFull = 0.0f;
};
