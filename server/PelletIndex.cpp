#include "server/PelletIndex.h"

#include <algorithm>
#include <cmath>

namespace server {

PelletIndex::PelletIndex(int32_t halfSize)
    : _half(std::max(halfSize, 1)), _side((2 * _half + CELL - 1) / CELL + 1),
      _cells(static_cast<size_t>(_side) * static_cast<size_t>(_side)) {}

int32_t PelletIndex::indexOf(float v) const {
    if (!std::isfinite(v)) return 0;
    const float at = std::floor((v + static_cast<float>(_half)) / static_cast<float>(CELL));
    return static_cast<int32_t>(std::clamp(at, 0.0f, static_cast<float>(_side - 1)));
}

std::vector<PelletIndex::Pellet>& PelletIndex::cellAt(int16_t x, int16_t y) {
    const int32_t c = indexOf(static_cast<float>(x));
    const int32_t r = indexOf(static_cast<float>(y));
    return _cells[static_cast<size_t>(r) * static_cast<size_t>(_side) + static_cast<size_t>(c)];
}

void PelletIndex::add(int16_t x, int16_t y, uint8_t value) {
    std::vector<Pellet>& cell = cellAt(x, y);
    for (Pellet& p : cell) {
        if (p.x == x && p.y == y) {
            p.value = value;
            return;
        }
    }
    cell.push_back(Pellet{x, y, value});
    ++_count;
}

void PelletIndex::remove(int16_t x, int16_t y) {
    std::vector<Pellet>& cell = cellAt(x, y);
    for (size_t i = 0; i < cell.size(); ++i) {
        if (cell[i].x != x || cell[i].y != y) continue;
        cell[i] = cell.back();
        cell.pop_back();
        --_count;
        return;
    }
}

PelletIndex::Cells PelletIndex::cover(float cx, float cy, float hx, float hy) const {
    Cells cells;
    cells.c0 = indexOf(cx - hx);
    cells.c1 = indexOf(cx + hx);
    cells.r0 = indexOf(cy - hy);
    cells.r1 = indexOf(cy + hy);
    return cells;
}

} // namespace server
