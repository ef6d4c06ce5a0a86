#pragma once

#include "engine/base/Math.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class Entity;

namespace iocore {

// The entities of one registry binned into square cells by where they stand, so that a look-up
// that used to walk the whole registry ("which bombs touch this player", "who is near this
// bot") visits only the cells around its circle. Each entity keeps its place in the registry's
// walk (`order`), so a caller that must settle ties as the walk did (the first found wins) can
// still do so. The index holds no references: it is rebuilt from its registry whenever that
// may have changed, and the entities it lists must live until then.
//
// Cells cover the square [-halfSize, halfSize] on both axes; an entity or a query outside it
// lands in the border cells, so nothing is ever missed, only visited in a fuller cell.
class SpatialIndex {
public:
    struct Item {
        Entity* entity;
        uint32_t order; // the entity's place in its registry's walk
    };

    // At most this many cells on a side; a larger arena gets wider cells.
    static constexpr int32_t MAX_CELLS_PER_SIDE = 256;

    SpatialIndex() = default;

    // Empties the index and lays cells of about cellSize over the square of the half size.
    void reset(float halfSize, float cellSize);
    // A cell size for entities listed over their reach: twice their mean reach (at least
    // `least`), so that each spans about two cells a side and a query meets few of them.
    static float cellSizeFor(double totalReach, size_t count, float least);
    // Lists the entity in every cell that the square of half side `reach` around its position
    // meets; reach 0 lists its centre only (and only such entries can be moved).
    void add(Entity* entity, uint32_t order, float reach = 0.0f);
    // Moves an entity listed by its centre to the cell of its current position.
    void moved(Entity* entity, uint32_t order);

    // Calls back every item listed in a cell that the square of half side `reach` around the
    // centre meets: a superset of those within reach, which callers test exactly. An entity
    // listed over several cells may be called back more than once. The order of the calls
    // means nothing: callers that settle ties do so by `order`.
    template <typename Callback>
    void forEachNear(engine::Vec2 centre, float reach, Callback&& callback) const;

    // How many entities were added (one listed over several cells counts once).
    size_t size() const { return _count; }

private:
    static constexpr int32_t NONE = -1;

    int32_t cellOf(float coordinate) const;
    size_t indexOf(int32_t column, int32_t row) const {
        return static_cast<size_t>(row) * static_cast<size_t>(_cellsPerSide) +
               static_cast<size_t>(column);
    }
    // Puts a listing of the item at the front of the cell's chain; returns its slot.
    uint32_t link(size_t cell, Entity* entity, uint32_t order);
    // Takes the listing in `slot` out of the cell's chain; false when it is not in it.
    bool unlink(size_t cell, uint32_t slot);

    float _halfSize = 0.0f;
    float _inverseCellSize = 1.0f;
    int32_t _cellsPerSide = 1;
    size_t _count = 0;
    // The listings sit side by side in one array, each cell chaining its own from its head: a build
    // appends to one array instead of to one small array per cell (a cache miss or two per entity
    // in a large arena), and a query walks listings that lie close together. Between builds every
    // head is NONE but those of the cells in `_used`.
    struct Listing {
        Entity* entity;
        uint32_t order;
        int32_t next; // the next listing of the same cell, NONE at the end
    };
    std::vector<int32_t> _head = std::vector<int32_t>(1, NONE);
    std::vector<Listing> _listings;
    std::vector<uint32_t> _used;         // cells holding items, to empty them quickly
    std::vector<uint32_t> _cellOfCentre; // by order: the cell of an entity listed by its centre
    std::vector<uint32_t> _slotOfCentre; // by order: the slot of that listing
};

template <typename Callback>
void SpatialIndex::forEachNear(engine::Vec2 centre, float reach, Callback&& callback) const {
    const int32_t c0 = cellOf(centre.x - reach), c1 = cellOf(centre.x + reach);
    const int32_t r0 = cellOf(centre.y - reach), r1 = cellOf(centre.y + reach);
    for (int32_t r = r0; r <= r1; ++r) {
        for (int32_t c = c0; c <= c1; ++c) {
            for (int32_t slot = _head[indexOf(c, r)]; slot != NONE;) {
                const Listing& listing = _listings[static_cast<size_t>(slot)];
                slot = listing.next;
                callback(Item{listing.entity, listing.order});
            }
        }
    }
}

} // namespace iocore
