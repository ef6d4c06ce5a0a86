/*
 * Keeps pellets in a square grid of cells, so that a search by area need only visit the cells
 * cover() names. Each cell fills its fixed slots first and spills into a vector, and add and
 * remove keep this so: the vector holds pellets only while the slots are full. A spot holds one
 * pellet at most.
 */
#include "server/PelletIndex.h"

#include <algorithm>
#include <cmath>

namespace server {

// The extra cell takes in the far edge: were CELL 100 and _half 100, _side is 3 and v = 100 falls
// at index 2.
PelletIndex::PelletIndex(int32_t halfSize)
    : _half(std::max(halfSize, 1)), _side((2 * _half + CELL - 1) / CELL + 1),
      _cells(static_cast<size_t>(_side) * static_cast<size_t>(_side)) {}

int32_t PelletIndex::indexOf(float v) const {
    if (!std::isfinite(v)) return 0;
    const float at = std::floor((v + static_cast<float>(_half)) / static_cast<float>(CELL));
    // Clamped while still a float, as casting one out of int32_t's range is undefined; positions
    // outside land in the edge cells.
    return static_cast<int32_t>(std::clamp(at, 0.0f, static_cast<float>(_side - 1)));
}

PelletIndex::Cell& PelletIndex::cellAt(int16_t x, int16_t y) {
    const int32_t c = indexOf(static_cast<float>(x));
    const int32_t r = indexOf(static_cast<float>(y));
    return _cells[static_cast<size_t>(r) * static_cast<size_t>(_side) + static_cast<size_t>(c)];
}

void PelletIndex::add(int16_t x, int16_t y, uint8_t value) {
    Cell& cell = cellAt(x, y);
    auto same = [x, y](const Pellet& p) { return p.x == x && p.y == y; };
    for (size_t i = 0; i < cell.held; ++i) {
        if (!same(cell.pellets[i])) continue;
        // A second pellet on a spot only replaces the value, leaving _count as it was.
        cell.pellets[i].value = value;
        return;
    }
    for (Pellet& p : cell.more) {
        if (!same(p)) continue;
        p.value = value;
        return;
    }
    if (cell.held < IN_PLACE)
        cell.pellets[cell.held++] = Pellet{x, y, value};
    else
        cell.more.push_back(Pellet{x, y, value});
    ++_count;
}

void PelletIndex::remove(int16_t x, int16_t y) {
    Cell& cell = cellAt(x, y);
    auto same = [x, y](const Pellet& p) { return p.x == x && p.y == y; };
    for (size_t i = 0; i < cell.more.size(); ++i) {
        if (!same(cell.more[i])) continue;
        // The last one fills the gap, so removal does not keep the order within a cell.
        cell.more[i] = cell.more.back();
        cell.more.pop_back();
        --_count;
        return;
    }
    for (size_t i = 0; i < cell.held; ++i) {
        if (!same(cell.pellets[i])) continue;
        // The gap in place is filled from the rest first, else from the last one in place.
        if (!cell.more.empty()) {
            cell.pellets[i] = cell.more.back();
            cell.more.pop_back();
        } else {
            cell.pellets[i] = cell.pellets[--cell.held];
        }
        --_count;
        return;
    }
}

// Both ends of each range are inclusive, and the cells can reach beyond the box itself.
PelletIndex::Cells PelletIndex::cover(float cx, float cy, float hx, float hy) const {
    Cells cells;
    cells.c0 = indexOf(cx - hx);
    cells.c1 = indexOf(cx + hx);
    cells.r0 = indexOf(cy - hy);
    cells.r1 = indexOf(cy + hy);
    return cells;
}

} // namespace server
