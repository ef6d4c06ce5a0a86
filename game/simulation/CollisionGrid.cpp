#include "game/simulation/CollisionGrid.h"

#include <algorithm>

namespace iocore {

namespace {

// (int)f clamped into [lo, hi], without converting floats that an int cannot hold.
int32_t truncateInto(float f, int32_t lo, int32_t hi) {
    if (f >= static_cast<float>(hi)) return hi;
    if (!(f >= static_cast<float>(lo))) return lo;
    return std::clamp(static_cast<int32_t>(f), lo, hi);
}

} // namespace

CollisionGrid::CollisionGrid(int32_t halfSize, int32_t cellsPerSide, engine::Node*)
    : _halfSize(halfSize) {
    _cellsPerSide = std::max<int32_t>(1, cellsPerSide);
    int64_t side = 2 * static_cast<int64_t>(halfSize);
    _cellSize = static_cast<int32_t>(std::max<int64_t>(1, side / _cellsPerSide));
    _inverseCellSize = 1.0f / static_cast<float>(_cellSize);
    _cells.resize(static_cast<size_t>(_cellsPerSide) * static_cast<size_t>(_cellsPerSide));
}

// The sums are taken in 64 bits so that query circles near the integer limits cannot
// overflow; within range they equal the 32-bit sums the cell formulas are defined on: an
// integer sum, then an f32 product, then truncation.
int32_t CollisionGrid::columnOf(int64_t x) const {
    int64_t sum = x + _halfSize;
    return truncateInto(static_cast<float>(sum) * _inverseCellSize, 0, _cellsPerSide - 1);
}

int32_t CollisionGrid::rowOf(int64_t y) const {
    int64_t sum = y + _halfSize + _cellSize;
    return truncateInto(static_cast<float>(sum) * _inverseCellSize, 1, _cellsPerSide);
}

CollisionGrid::Box CollisionGrid::boxOf(const CRBounds& bounds) const {
    int64_t x = bounds.x, y = bounds.y, r = bounds.radius;
    return {columnOf(x - r), columnOf(x + r), rowOf(y - r) - 1, rowOf(y + r) - 1};
}

void CollisionGrid::insert(const Leaf& leaf) {
    cellAt(getColumn(leaf.x), getRow(leaf.y) - 1).push_back(leaf);
}

int2 CollisionGrid::getDensest(const CRBounds& bounds, uint32_t* count) const {
    uint32_t best = count ? *count : 0;
    const std::vector<Leaf>* kept = nullptr;
    Box box = boxOf(bounds);
    if (!box.empty()) {
        for (int32_t c = box.colMin; c <= box.colMax; ++c) {
            for (int32_t r = box.rowMin; r <= box.rowMax; ++r) {
                const std::vector<Leaf>& cell = cellAt(c, r);
                if (cell.size() > best) {
                    kept = &cell;
                    best = static_cast<uint32_t>(cell.size());
                }
            }
        }
    }
    if (!kept) return {0, 0};
    if (count) *count = best;
    return {kept->front().x, kept->front().y};
}

int64_t CollisionGrid::indexOf(int2 cell) const {
    if (cell.x < 0 || cell.x >= _cellsPerSide || cell.y < 1 || cell.y > _cellsPerSide) return -1;
    return static_cast<int64_t>(cell.y - 1) * _cellsPerSide + cell.x;
}

const std::vector<Leaf>* CollisionGrid::getCell(int2 cell) const {
    int64_t index = indexOf(cell);
    return index < 0 ? nullptr : &_cells[static_cast<size_t>(index)];
}

size_t CollisionGrid::getLeafCount() const {
    size_t total = 0;
    for (const auto& cell : _cells) total += cell.size();
    return total;
}

} // namespace iocore
