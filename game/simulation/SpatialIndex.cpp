#include "game/simulation/SpatialIndex.h"

#include "game/simulation/Entity.h"

#include <algorithm>
#include <cmath>

namespace iocore {

void SpatialIndex::reset(float halfSize, float cellSize) {
    for (uint32_t cell : _used) _cells[cell].clear();
    _used.clear();
    _count = 0;

    halfSize = std::isfinite(halfSize) ? std::max(halfSize, 1.0f) : 1.0f;
    cellSize = std::isfinite(cellSize) ? std::max(cellSize, 1.0f) : halfSize;
    const float side = std::ceil(2.0f * halfSize / cellSize);
    const int32_t cells =
        static_cast<int32_t>(std::clamp(side, 1.0f, static_cast<float>(MAX_CELLS_PER_SIDE)));
    _halfSize = halfSize;
    _inverseCellSize = static_cast<float>(cells) / (2.0f * halfSize);
    if (cells != _cellsPerSide) {
        // Every cell is empty by now; resizing keeps the room the cells had grown, where
        // assigning would free it all and make every add allocate again. A bomb index's cells
        // follow the bombs' mean reach, so their number changes from one step to the next.
        _cellsPerSide = cells;
        _cells.resize(static_cast<size_t>(cells) * static_cast<size_t>(cells));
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

void SpatialIndex::add(Entity* entity, uint32_t order, float reach) {
    if (!entity) return;
    const engine::Vec2 p = entity->getPosition();
    const int32_t c0 = cellOf(p.x - reach), c1 = cellOf(p.x + reach);
    const int32_t r0 = cellOf(p.y - reach), r1 = cellOf(p.y + reach);
    for (int32_t r = r0; r <= r1; ++r) {
        for (int32_t c = c0; c <= c1; ++c) {
            const size_t index = indexOf(c, r);
            if (_cells[index].empty()) _used.push_back(static_cast<uint32_t>(index));
            _cells[index].push_back(Item{entity, order});
        }
    }
    if (c0 == c1 && r0 == r1) {
        if (_cellOfCentre.size() <= order) _cellOfCentre.resize(order + 1);
        _cellOfCentre[order] = static_cast<uint32_t>(indexOf(c0, r0));
    }
    ++_count;
}

void SpatialIndex::moved(Entity* entity, uint32_t order) {
    if (!entity || order >= _cellOfCentre.size()) return;
    const engine::Vec2 p = entity->getPosition();
    const uint32_t to = static_cast<uint32_t>(indexOf(cellOf(p.x), cellOf(p.y)));
    const uint32_t from = _cellOfCentre[order];
    if (to == from) return;
    std::vector<Item>& old = _cells[from];
    auto it = std::find_if(old.begin(), old.end(),
                           [&](const Item& item) { return item.entity == entity; });
    if (it == old.end()) return; // not listed by its centre
    // The order within a cell means nothing (callers settle ties by `order`).
    *it = old.back();
    old.pop_back();
    if (_cells[to].empty()) _used.push_back(to);
    _cells[to].push_back(Item{entity, order});
    _cellOfCentre[order] = to;
}

} // namespace iocore
