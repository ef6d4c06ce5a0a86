#pragma once

#include "engine/base/Math.h"
#include "game/online/protocol.h"

#include <cstdint>
#include <deque>
#include <unordered_map>

namespace server {

class Room;

// What one client has been told about its surroundings: the creatures and bombs it knows to
// be in view and the pellets it has been told are gone, each with the time of its last change.
struct InterestState {
    struct SeenPlayer {
        bool inView = false;
        float changedAt = 0.0f;
    };
    struct SeenBomb {
        protocol::BombRecord last; // as last described
        float changedAt = 0.0f;
        bool gone = false;
    };
    struct GoneFood {
        uint32_t id;
        float at;
    };
    std::unordered_map<uint16_t, SeenPlayer> players;
    std::unordered_map<uint32_t, SeenBomb> bombs;
    std::deque<GoneFood> food;
    uint64_t foodCursor = 0; // absolute index into the room's food log
    engine::Vec2 centre;     // where the view was last (kept while the player is dead)
    uint16_t viewRadius = 0; // the bomb radius the view was sized by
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
// Clients apply an update at the end of their interpolation window and may drop a waiting one
// unapplied when a newer one arrives, and datagrams get lost. So every change is repeated in
// each update for REPEAT_SECONDS after it happened (coming into view, leaving it, a bomb laid,
// grown or gone, a pellet eaten); all the records are idempotent, so a repeat changes nothing
// on a client that already applied it. Creatures staying in view are described each time
// (kind 2, with position and mass), starting with the client's own creature.
class Interest {
public:
    static constexpr float REPEAT_SECONDS = 0.5f;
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
