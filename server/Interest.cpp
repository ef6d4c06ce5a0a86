#include "server/Interest.h"

#include "game/config/Config.h"
#include "game/rules/Bomb.h"
#include "game/rules/Player.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/NewFood.h"
#include "server/PelletIndex.h"
#include "server/Room.h"

#include <algorithm>
#include <cmath>
#include <vector>

using engine::Vec2;

namespace server {

namespace {

constexpr size_t ROOM_FOR_RECORDS = protocol::MAX_DATAGRAM - protocol::STATE_UPDATE_HEAD_SIZE;

protocol::PlayerChange describe(const Player& player, uint8_t kind, uint8_t skinId) {
    protocol::PlayerChange change;
    change.kind = kind;
    change.id = static_cast<uint16_t>(player.getId());
    change.skinId = skinId;
    const Vec2 p = player.getPosition();
    change.snapshot = protocol::Snapshot::of(p.x, p.y, static_cast<int16_t>(player.getAngle()),
                                             player.getSpeedMultiplier(), player.getFlags());
    change.mass = player.getMass();
    return change;
}

protocol::BombRecord describe(const Bomb& bomb, uint8_t kind, float now) {
    protocol::BombRecord record;
    record.kind = kind;
    const auto id = static_cast<uint32_t>(bomb.getId());
    record.x = static_cast<int16_t>(static_cast<uint16_t>(id >> 16));
    record.y = static_cast<int16_t>(static_cast<uint16_t>(id & 0xFFFFu));
    record.radius = bomb.getRadius();
    record.count = static_cast<int16_t>(std::clamp(bomb.getMergeCount(), -32768, 32767));
    record.ownerId = static_cast<uint16_t>(bomb.getOwner());
    const float left = std::max(bomb.getDetonationTime() - now, 0.0f);
    record.fuseMs = static_cast<uint32_t>(std::min(left * 1000.0f, 4.0e9f));
    return record;
}

// Calls back with the pellets of the cells of the index holding spots of the box centre +- half
// that lie outside the box otherCentre +- otherHalf: the strips along the edges the first box
// reaches past the other (a cell may come twice where two strips cross).
template <class Callback>
void forCellsLeft(const PelletIndex& index, Vec2 centre, Vec2 half, Vec2 otherCentre,
                  Vec2 otherHalf, Callback&& callback) {
    const float x0 = centre.x - half.x, x1 = centre.x + half.x;
    const float y0 = centre.y - half.y, y1 = centre.y + half.y;
    const float ox0 = otherCentre.x - otherHalf.x, ox1 = otherCentre.x + otherHalf.x;
    const float oy0 = otherCentre.y - otherHalf.y, oy1 = otherCentre.y + otherHalf.y;
    auto strip = [&](float fromX, float toX, float fromY, float toY) {
        if (fromX > toX || fromY > toY) return;
        const PelletIndex::Cells cells = index.cover(0.5f * (fromX + toX), 0.5f * (fromY + toY),
                                                     0.5f * (toX - fromX), 0.5f * (toY - fromY));
        for (int32_t r = cells.r0; r <= cells.r1; ++r)
            for (int32_t c = cells.c0; c <= cells.c1; ++c) index.forEachIn(c, r, callback);
    };
    if (x1 < ox0 || x0 > ox1 || y1 < oy0 || y0 > oy1) {
        strip(x0, x1, y0, y1); // apart: the whole box
        return;
    }
    // Columns beyond the other box's sides, over the whole height; then rows beyond its top
    // and bottom, over the width the two share.
    if (x0 < ox0) strip(x0, ox0, y0, y1);
    if (x1 > ox1) strip(ox1, x1, y0, y1);
    const float sx0 = std::max(x0, ox0), sx1 = std::min(x1, ox1);
    if (y0 < oy0) strip(sx0, sx1, y0, oy0);
    if (y1 > oy1) strip(sx0, sx1, oy1, y1);
}

// Lists a query fills and empties again, kept per thread so that a query allocates nothing
// for them once the lists have grown.
// A pellet lying in view that the client does not know yet.
struct Entering {
    uint32_t id;
    uint8_t value;
    float distanceSq;
};

struct Scratch {
    std::vector<Entering> entering;
    std::vector<uint16_t> ids;
    std::vector<uint32_t> bombIds;
};
Scratch& scratch() {
    thread_local Scratch lists;
    return lists;
}

} // namespace

Vec2 Interest::halfExtents(uint16_t bombRadius) {
    // The client's zoom: the bomb's diameter fills CAMERA_PLAYER_AREA of the screen height,
    // never closer than CAMERA_MIN_SCALE. The near view is three screens wide and high.
    const float area = Config::CAMERA_PLAYER_AREA > 0.0f ? Config::CAMERA_PLAYER_AREA : 1.0f;
    float zoom = 2.0f * static_cast<float>(bombRadius) / area / DESIGN_HEIGHT;
    zoom = std::max(zoom, Config::CAMERA_MIN_SCALE);
    if (!std::isfinite(zoom)) zoom = 1.0f;
    return Vec2(1.5f * DESIGN_WIDTH * zoom, 1.5f * DESIGN_HEIGHT * zoom);
}

bool Interest::touches(Vec2 centre, Vec2 half, Vec2 position, float radius) {
    return std::fabs(position.x - centre.x) <= half.x + radius &&
           std::fabs(position.y - centre.y) <= half.y + radius;
}

protocol::StateUpdate Interest::build(const Room& room, uint16_t playerId, InterestState& state,
                                      uint32_t sequence) {
    protocol::StateUpdate update;
    update.sequence = sequence;
    ++state.updatesBuilt;
    const float now = room.now();
    const iocore::IOEngine& engine = room.engine();
    size_t budget = ROOM_FOR_RECORDS;
    auto fits = [&budget](size_t bytes) {
        if (budget < bytes) return false;
        budget -= bytes;
        return true;
    };

    // The view follows the client's own creature; a dead one's view stays where it died.
    if (const Player* self = room.player(playerId)) {
        state.centre = self->getPosition();
        state.viewRadius = self->getBombRadius();
        if (fits(protocol::PLAYER_CHANGE_SIZE))
            update.players.push_back(
                describe(*self, protocol::KIND_CHANGED, room.skinOf(playerId)));
    }
    const Vec2 half = halfExtents(state.viewRadius);
    const Vec2 wide = half * LEAVE_MARGIN;

    // ---- creatures ----
    for (const Room::CreatureSighting& creature : room.creatureSightings()) {
        const uint16_t id = creature.id;
        if (id == playerId) continue;
        InterestState::SeenPlayer* seen = state.players.find(id);
        const bool wasIn = seen && seen->inView;
        const bool in =
            !creature.dead && touches(state.centre, wasIn ? wide : half, creature.position,
                                      static_cast<float>(creature.bombRadius));
        if (in && !wasIn) {
            seen = &state.players[id];
            seen->inView = true;
            seen->changedAt = now;
        } else if (!in && wasIn) {
            seen->inView = false;
            seen->changedAt = now;
        }
        if (seen) {
            seen->sightedIn = state.updatesBuilt;
            seen->dead = creature.dead;
            seen->player = creature.player;
        }
    }
    std::vector<uint16_t>& forgotten = scratch().ids;
    forgotten.clear();
    state.players.forEach([&](uint32_t seenId, InterestState::SeenPlayer& seen) {
        const auto id = static_cast<uint16_t>(seenId);
        const bool present = seen.sightedIn == state.updatesBuilt;
        const Player* player = present ? seen.player : nullptr;
        if (seen.inView && (!player || seen.dead)) {
            seen.inView = false;
            seen.changedAt = now;
        }
        const bool fresh = now - seen.changedAt < REPEAT_SECONDS;
        if (!seen.inView && !fresh) {
            forgotten.push_back(id);
            return;
        }
        if (fits(protocol::PLAYER_CHANGE_SIZE)) {
            if (seen.inView) {
                update.players.push_back(
                    describe(*player, fresh ? protocol::KIND_ADDED : protocol::KIND_CHANGED,
                             room.skinOf(id)));
            } else {
                protocol::PlayerChange gone;
                gone.kind = protocol::KIND_REMOVED;
                gone.id = id;
                update.players.push_back(gone);
            }
        }
    });
    for (uint16_t id : forgotten) state.players.erase(id);

    // ---- bombs (a client simulates its own) ----
    for (const Room::BombSighting& sighting : room.bombSightings()) {
        if (sighting.owner == playerId) continue;
        const uint32_t id = sighting.id;
        InterestState::SeenBomb* seen = state.bombs.find(id);
        if (!seen) {
            if (!touches(state.centre, half, sighting.position,
                         static_cast<float>(sighting.radius)))
                continue;
            state.bombs[id] =
                InterestState::SeenBomb{describe(*sighting.bomb, protocol::KIND_ADDED, now), now,
                                        false, state.updatesBuilt};
            continue;
        }
        seen->sightedIn = state.updatesBuilt;
        protocol::BombRecord current = describe(*sighting.bomb, seen->last.kind, now);
        if (current.radius != seen->last.radius || current.count != seen->last.count) {
            current.kind = protocol::KIND_CHANGED;
            seen->last = current;
            seen->changedAt = now;
        } else {
            seen->last.fuseMs = current.fuseMs;
        }
    }
    std::vector<uint32_t>& spent = scratch().bombIds;
    spent.clear();
    state.bombs.forEach([&](uint32_t id, InterestState::SeenBomb& seen) {
        if (!seen.gone && seen.sightedIn != state.updatesBuilt) {
            seen.gone = true;
            seen.last.kind = protocol::KIND_REMOVED;
            seen.changedAt = now;
        }
        const bool fresh = now - seen.changedAt < REPEAT_SECONDS;
        if (seen.gone && !fresh) {
            spent.push_back(id);
            return;
        }
        if (fresh && fits(protocol::BOMB_RECORD_SIZE)) update.bombs.push_back(seen.last);
    });
    for (uint32_t id : spent) state.bombs.erase(id);

    // ---- pellets ----
    const NewFood* field = engine._food.get();
    const PelletIndex& index = room.pelletIndex();
    auto change = [&](uint32_t id, uint8_t value, bool gone) {
        const uint64_t serial = ++state.foodSerial;
        InterestState::KnownFood& known = state.food[id];
        // The pellet's earlier change, if still repeated, no longer speaks for it.
        auto& changes = state.foodChanges;
        if (known.change != 0 && !changes.empty() && known.change >= changes.front().serial &&
            known.change - changes.front().serial < changes.size())
            changes[known.change - changes.front().serial].superseded = true;
        known = InterestState::KnownFood{value, gone, serial};
        changes.push_back(InterestState::FoodChange{id, now, serial, value, gone});
    };
    auto knows = [&state](uint32_t id) {
        const InterestState::KnownFood* known = state.food.find(id);
        return known && !known->gone;
    };
    // Known pellets that went. A client whose requests stopped for longer than the room keeps
    // its logs is checked against the field instead, and its view looked at whole.
    const auto& log = room.foodLog();
    const uint64_t start = room.foodLogStart();
    if (state.foodCursor < start) {
        state.food.forEach([&](uint32_t id, const InterestState::KnownFood& known) {
            if (!known.gone && !(field && field->exists(static_cast<int32_t>(id))))
                change(id, 0, true);
        });
        state.foodCursor = start;
        state.complete = false;
    }
    // Every pellet known lay in the last update's kept box (those outside it were let go), so
    // only the removals there need looking up.
    for (uint64_t i = state.foodCursor - start; i < log.size(); ++i) {
        const Room::FoodRemoval& removal = log[i];
        if (touches(state.shownCentre, state.keptHalf,
                    Vec2(static_cast<float>(removal.x), static_cast<float>(removal.y)), 0.0f) &&
            knows(removal.id))
            change(removal.id, 0, true);
    }
    state.foodCursor = start + log.size();
    const auto& spawns = room.spawnLog();
    const uint64_t spawnStart = room.spawnLogStart();
    if (state.spawnCursor < spawnStart) state.complete = false;
    const uint64_t firstSpawn = std::max(state.spawnCursor, spawnStart) - spawnStart;

    const bool moved =
        state.centre != state.shownCentre || half != state.shownHalf || wide != state.keptHalf;
    auto at = [](int16_t x, int16_t y) {
        return Vec2(static_cast<float>(x), static_cast<float>(y));
    };

    // Known pellets well out of view are forgotten by both sides, so that a client holds only
    // the pellets around it however far it roams. They lay in the last update's kept box, so
    // only its cells not wholly inside the new one can hold any.
    if (!state.complete) {
        state.food.forEach([&](uint32_t id, const InterestState::KnownFood& known) {
            if (!known.gone &&
                !touches(state.centre, wide, at(protocol::foodX(id), protocol::foodY(id)), 0.0f))
                change(id, 0, true);
        });
    } else if (moved) {
        forCellsLeft(index, state.shownCentre, state.keptHalf, state.centre, wide,
                     [&](const PelletIndex::Pellet& p) {
                         const Vec2 spot = at(p.x, p.y);
                         // Only what lay in the old box can be known.
                         if (!touches(state.centre, wide, spot, 0.0f) &&
                             touches(state.shownCentre, state.keptHalf, spot, 0.0f) &&
                             knows(p.id()))
                             change(p.id(), 0, true);
                     });
    }

    // Pellets lying in view that the client does not know (or knows only as gone), nearest
    // first: those that came since the last update, and those of the cells the view entered
    // (the whole view when the last update left some out).
    std::vector<Entering>& entering = scratch().entering;
    entering.clear();
    auto consider = [&](uint32_t id, int16_t x, int16_t y, uint8_t value) {
        const Vec2 p = at(x, y);
        if (!touches(state.centre, half, p, 0.0f) || knows(id)) return;
        entering.push_back(Entering{id, value, p.distanceSquared(state.centre)});
    };
    if (!state.complete) {
        const PelletIndex::Cells cells =
            index.cover(state.centre.x, state.centre.y, half.x, half.y);
        for (int32_t r = cells.r0; r <= cells.r1; ++r)
            for (int32_t c = cells.c0; c <= cells.c1; ++c)
                index.forEachIn(c, r, [&](const PelletIndex::Pellet& p) {
                    consider(p.id(), p.x, p.y, p.value);
                });
    } else if (moved) {
        forCellsLeft(index, state.centre, half, state.shownCentre, state.shownHalf,
                     [&](const PelletIndex::Pellet& p) {
                         if (!touches(state.shownCentre, state.shownHalf, at(p.x, p.y), 0.0f))
                             consider(p.id(), p.x, p.y, p.value);
                     });
    }
    // A pellet that came since the last update may have gone again, or been found above.
    const size_t found = entering.size();
    for (uint64_t i = firstSpawn; i < spawns.size(); ++i) {
        const Room::FoodSpawn& spawn = spawns[i];
        // Most of the room's new pellets lie out of view: that is the cheapest test, so first.
        if (!touches(state.centre, half, at(spawn.x, spawn.y), 0.0f)) continue;
        if (!field || !field->exists(static_cast<int32_t>(spawn.id))) continue;
        if (std::any_of(entering.begin(), entering.begin() + static_cast<std::ptrdiff_t>(found),
                        [&](const Entering& e) { return e.id == spawn.id; }))
            continue;
        consider(spawn.id, spawn.x, spawn.y, spawn.value);
    }
    state.spawnCursor = spawnStart + spawns.size();
    std::sort(entering.begin(), entering.end(),
              [](const Entering& a, const Entering& b) { return a.distanceSq < b.distanceSq; });
    // Two spawns of one spot (eaten and stocked again) are one pellet.
    entering.erase(std::unique(entering.begin(), entering.end(),
                               [](const Entering& a, const Entering& b) {
                                   return a.id == b.id && a.distanceSq == b.distanceSq;
                               }),
                   entering.end());

    // The records: the changes still fresh (repeats included), then as many newcomers as fit.
    while (!state.foodChanges.empty() && now - state.foodChanges.front().at >= REPEAT_SECONDS) {
        const InterestState::FoodChange stale = state.foodChanges.front();
        state.foodChanges.pop_front();
        // A pellet told gone is forgotten once that is no longer repeated.
        if (stale.superseded || !stale.gone) continue;
        const InterestState::KnownFood* known = state.food.find(stale.id);
        if (known && known->gone && known->change == stale.serial) state.food.erase(stale.id);
    }
    for (const InterestState::FoodChange& c : state.foodChanges) {
        // Only a pellet's latest change speaks for it.
        if (c.superseded) continue;
        if (!fits(protocol::FOOD_RECORD_SIZE)) break;
        update.food.push_back(c.gone ? protocol::FoodRecord{protocol::KIND_REMOVED, c.id, 0}
                                     : protocol::FoodRecord{protocol::KIND_PLACED, c.id, c.value});
    }
    size_t placed = 0;
    for (const Entering& e : entering) {
        if (placed >= PLACED_PER_UPDATE || !fits(protocol::FOOD_RECORD_SIZE)) break;
        if (knows(e.id)) continue; // the same pellet found twice
        change(e.id, e.value, false);
        update.food.push_back(protocol::FoodRecord{protocol::KIND_PLACED, e.id, e.value});
        ++placed;
    }
    // What did not fit is looked for again over the whole view next time.
    state.complete =
        placed == entering.size() || std::all_of(entering.begin(), entering.end(),
                                                 [&](const Entering& e) { return knows(e.id); });
    state.shownCentre = state.centre;
    state.shownHalf = half;
    state.keptHalf = wide;
    return update;
}

} // namespace server
