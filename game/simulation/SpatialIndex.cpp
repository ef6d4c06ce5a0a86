#include "game/simulation/SpatialIndex.h"

#include "game/simulation/Entity.h"

#include <algorithm>
#include <cmath>

namespace iocore {

void SpatialIndex::reset(float halfSize, float cellSize) {
    for (uint32_t cell : _used) _head[cell] = NONE;
    _used.clear();
    _listings.clear();
    _count = 0;

    halfSize = std::isfinite(halfSize) ? std::max(halfSize, 1.0f) : 1.0f;
    cellSize = std::isfinite(cellSize) ? std::max(cellSize, 1.0f) : halfSize;
    const float side = std::ceil(2.0f * halfSize / cellSize);
    const int32_t cells =
        static_cast<int32_t>(std::clamp(side, 1.0f, static_cast<float>(MAX_CELLS_PER_SIDE)));
    _halfSize = halfSize;
    _inverseCellSize = static_cast<float>(cells) / (2.0f * halfSize);
    if (cells != _cellsPerSide) {
        // Every head is NONE by now, so the cells need no clearing, only as many heads: a bomb
        // index's cells follow the bombs' mean reach and change in number from step to step.
        _cellsPerSide = cells;
        _head.resize(static_cast<size_t>(cells) * static_cast<size_t>(cells), NONE);
    }
}

float SpatialIndex::cellSizeFor(double totalReach, size_t count, float least) {
    if (count == 0) return least;
    return std::max(least, static_cast<float>(2.0 * totalReach / static_cast<double>(count)));
}

int32_t SpatialIndex::cellOf(float coordinate) const {
    const float cell = (coordinate + _halfSize) * _inverseCellSize;
    // Written so that NaN lands in the first cell, as a coordinate below the square would.
    if (!(cell >= 0.0f)) return 0;
    if (cell >= static_cast<float>(_cellsPerSide - 1)) return _cellsPerSide - 1;
    return static_cast<int32_t>(cell);
}

uint32_t SpatialIndex::link(size_t cell, Entity* entity, uint32_t order) {
    const auto slot = static_cast<uint32_t>(_listings.size());
    int32_t& head = _head[cell];
    if (head == NONE) _used.push_back(static_cast<uint32_t>(cell));
    _listings.push_back(Listing{entity, order, head});
    head = static_cast<int32_t>(slot);
    return slot;
}

bool SpatialIndex::unlink(size_t cell, uint32_t slot) {
    int32_t* at = &_head[cell];
    while (*at != NONE && *at != static_cast<int32_t>(slot))
        at = &_listings[static_cast<size_t>(*at)].next;
    if (*at == NONE) return false;
    *at = _listings[slot].next;
    return true;
}

void SpatialIndex::add(Entity* entity, uint32_t order, float reach) {
    if (!entity) return;
    const engine::Vec2 p = entity->getPosition();
    const int32_t c0 = cellOf(p.x - reach), c1 = cellOf(p.x + reach);
    const int32_t r0 = cellOf(p.y - reach), r1 = cellOf(p.y + reach);
    uint32_t slot = 0;
    for (int32_t r = r0; r <= r1; ++r) {
        for (int32_t c = c0; c <= c1; ++c) slot = link(indexOf(c, r), entity, order);
    }
    if (c0 == c1 && r0 == r1) {
        if (_cellOfCentre.size() <= order) {
            _cellOfCentre.resize(order + 1);
            _slotOfCentre.resize(order + 1);
        }
        _cellOfCentre[order] = static_cast<uint32_t>(indexOf(c0, r0));
        _slotOfCentre[order] = slot;
    }
    ++_count;
}

void SpatialIndex::moved(Entity* entity, uint32_t order) {
    if (!entity || order >= _cellOfCentre.size()) return;
    const uint32_t slot = _slotOfCentre[order];
    // Left from an earlier build, or the order of an entity listed over several cells.
    if (slot >= _listings.size() || _listings[slot].entity != entity) return;
    const engine::Vec2 p = entity->getPosition();
    const uint32_t to = static_cast<uint32_t>(indexOf(cellOf(p.x), cellOf(p.y)));
    const uint32_t from = _cellOfCentre[order];
    if (to == from) return;
    if (!unlink(from, slot)) return; // not listed by its centre in this build
    if (_head[to] == NONE) _used.push_back(to);
    _listings[slot].next = _head[to];
    _head[to] = static_cast<int32_t>(slot);
    _cellOfCentre[order] = to;
}

} // namespace iocore
