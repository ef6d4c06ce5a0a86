#pragma once

#include "engine/base/Math.h"
#include "game/online/protocol.h"
#include "server/IdMap.h"

#include <cstdint>
#include <deque>
#include <unordered_map>

class Player;

namespace server {

class Room;

// What one client has been told about its surroundings: the creatures and bombs it knows to
// be in view and the pellets it knows of, each with the time of its last change.
struct InterestState {
    struct SeenPlayer {
        bool inView = false;
        float changedAt = 0.0f;
        // The creature as the update numbered `sightedIn` found it in the room; when that is not
        // the update being built, the room no longer has it.
        uint32_t sightedIn = 0;
        bool dead = false;
        const Player* player = nullptr;
    };
    struct SeenBomb {
        protocol::BombRecord last; // as last described
        float changedAt = 0.0f;
        bool gone = false;
        uint32_t sightedIn = 0; // the last update that found it in the room
    };
    struct KnownFood {
        uint8_t value = 0;   // food units, as placed
        bool gone = false;   // told (or being told) it went; forgotten once that is not fresh
        uint64_t change = 0; // the entry of foodChanges that speaks for it
    };
    // A change of a known pellet, repeated while fresh; a later change of the same pellet
    // makes an earlier entry void. Entries are numbered by consecutive serials, so the entry of
    // a serial is found by its distance from the first one's.
    struct FoodChange {
        uint32_t id;
        float at;
        uint64_t serial;
        uint8_t value; // as placed; 0 for a pellet gone
        bool gone;
        bool superseded = false;
    };
    IdMap<SeenPlayer> players;
    IdMap<SeenBomb> bombs;
    IdMap<KnownFood> food;
    std::deque<FoodChange> foodChanges;
    uint64_t foodSerial = 0;
    uint64_t foodCursor = 0;  // absolute index into the room's food log
    uint64_t spawnCursor = 0; // absolute index into the room's spawn log
    // The view of the last update: while `complete`, every pellet then lying in the box
    // shownCentre +- shownHalf was known to the client and every known one lay in the box grown
    // to keptHalf, so the next update need only look at the cells along the edges of the two
    // boxes (and at the pellets that came since). Otherwise the whole view is looked at.
    bool complete = false;
    engine::Vec2 shownCentre, shownHalf, keptHalf;
    engine::Vec2 centre;     // where the view was last (kept while the player is dead)
    uint16_t viewRadius = 0; // the bomb radius the view was sized by
    // Updates built for the client since it joined. The first tells it where its creature is:
    // before that it cannot know.
    uint32_t updatesBuilt = 0;
};

// Builds each client's STATE_UPDATE from the room: the records of what is in its view, as the
// client draws it, and of what changed there.
//
// The view is the client's near-view area: the camera's screen (the design size, zoomed out as
// the client zooms for the creature's bomb) and one more screen to every side, centred on the
// creature. A creature counts as in view while its bomb circle touches that area; once in, it
// stays until it is clear of the area grown by LEAVE_MARGIN, so that one on the edge does not
// flicker in and out.
//
// Pellets: what a client knows is kept in proportion to what changed: the room's logs tell which
// pellets went and came, and a view that moved looks only at the cells (PelletIndex) it entered
// or left. Each pellet that lies in the view is placed on the client once (kind 3, its id
// being its spot, its value in food units) and is known to the client until it goes (eaten)
// or is clear of the view grown by LEAVE_MARGIN; either way the client is told it is gone
// (kind 4) and both sides forget it. When more pellets come into view at once than fit (the
// datagram, or PLACED_PER_UPDATE), the nearest go first and the rest follow in the next
// updates.
//
// Clients apply an update at the end of their interpolation window and may drop a waiting one
// unapplied when a newer one arrives, and datagrams get lost. So every change is repeated in
// each update for REPEAT_SECONDS after it happened (coming into view, leaving it, a bomb laid,
// grown or gone, a pellet placed or gone); all the records are idempotent, so a repeat changes
// nothing on a client that already applied it. Creatures staying in view are described each
// time (kind 2, with position and mass), starting with the client's own creature.
class Interest {
public:
    static constexpr float REPEAT_SECONDS = 0.5f;
    // New pellets placed in one update at most: a view full of pellets fills in over a few
    // updates rather than in one datagram of many fragments.
    static constexpr size_t PLACED_PER_UPDATE = 200;
    static constexpr float DESIGN_WIDTH = 1280.0f;
    static constexpr float DESIGN_HEIGHT = 720.0f;
    static constexpr float LEAVE_MARGIN = 1.15f;

    // Half the width and height of the view of a creature with this bomb radius.
    static engine::Vec2 halfExtents(uint16_t bombRadius);
    // Whether the circle touches the box centre +- half.
    static bool touches(engine::Vec2 centre, engine::Vec2 half, engine::Vec2 position,
                        float radius);

    // The next update for the player's client; advances what the state says it was told.
    static protocol::StateUpdate build(const Room& room, uint16_t playerId, InterestState& state,
                                       uint32_t sequence);
};

} // namespace server
