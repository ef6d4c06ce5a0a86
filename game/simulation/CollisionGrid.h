#pragma once

#include "game/simulation/Leaf.h"
#include "game/simulation/Types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {
class Node;
}

namespace iocore {

// A uniform square grid of cells over [-halfSize, halfSize] on both axes holding the pellet
// leaves. Cells are row-major (index row * n + column, rows growing with y). Outside this class
// a cell is named by an int2 of its 0-based column and its 1-based row.
//
// Every box operation visits the cells overlapped by the query circle's bounding square,
// columns outermost, rows within a column, leaves in insertion order; callers test exact
// distances themselves. Predicates and callbacks must not insert into the grid.
class CollisionGrid {
public:
    // A cell count below 1, or a half size too small for a whole unit per cell, would leave the
    // grid without cells or divide by zero; the grid then keeps at least one cell per side and
    // cells at least one unit wide.
    CollisionGrid(int32_t halfSize, int32_t cellsPerSide, engine::Node* unused = nullptr);

    // Appends the leaf to its cell; positions outside the square land in the nearest border
    // cell.
    void insert(const Leaf& leaf);

    // Offers the leaves of the box to the predicate and stops at the first it accepts.
    template <typename Predicate> bool query(const CRBounds& bounds, Predicate&& predicate) const;

    // Offers the id of every leaf of the box once; each accepted leaf leaves its cell at once,
    // the others keep their order.
    template <typename Predicate> void collide(const CRBounds& bounds, Predicate&& predicate);

    // The first leaf's position in the first cell of the box holding more leaves than *count,
    // raising *count to each new best; (0, 0) and *count unchanged when no cell beats it.
    int2 getDensest(const CRBounds& bounds, uint32_t* count) const;

    // Removes the cell's leaves front to back, calling back with each id just before its leaf
    // goes. A cell outside the grid has nothing to clear.
    template <typename Callback> void clear(int2 cell, Callback&& callback);

    // Cell coordinates as the food chunks name them: 0-based column, 1-based row.
    int32_t getColumn(int32_t x) const { return columnOf(x); }
    int32_t getRow(int32_t y) const { return rowOf(y); }
    int2 getCellId(int32_t x, int32_t y) const { return {getColumn(x), getRow(y)}; }

    // The leaves of a cell named by column and 1-based row, or null outside the grid.
    const std::vector<Leaf>* getCell(int2 cell) const;
    size_t getLeafCount() const;

    int32_t getHalfSize() const { return _halfSize; }
    int32_t getCellSize() const { return _cellSize; }
    int32_t getCellsPerSide() const { return _cellsPerSide; }

private:
    struct Box {
        int32_t colMin, colMax, rowMin, rowMax; // rows 0-based
        bool empty() const { return colMin > colMax || rowMin > rowMax; }
    };
    Box boxOf(const CRBounds& bounds) const;
    int32_t columnOf(int64_t x) const;
    int32_t rowOf(int64_t y) const;
    std::vector<Leaf>& cellAt(int32_t column, int32_t row0) {
        return _cells[static_cast<size_t>(row0) * _cellsPerSide + column];
    }
    const std::vector<Leaf>& cellAt(int32_t column, int32_t row0) const {
        return _cells[static_cast<size_t>(row0) * _cellsPerSide + column];
    }
    // Index into the cells of a column and 1-based row, or -1 outside the grid.
    int64_t indexOf(int2 cell) const;

    int32_t _halfSize;
    int32_t _cellSize;
    float _inverseCellSize;
    int32_t _cellsPerSide;
    std::vector<std::vector<Leaf>> _cells;
};

template <typename Predicate>
bool CollisionGrid::query(const CRBounds& bounds, Predicate&& predicate) const {
    Box box = boxOf(bounds);
    if (box.empty()) return false;
    for (int32_t c = box.colMin; c <= box.colMax; ++c) {
        for (int32_t r = box.rowMin; r <= box.rowMax; ++r) {
            for (const Leaf& leaf : cellAt(c, r)) {
                if (predicate(leaf)) return true;
            }
        }
    }
    return false;
}

template <typename Predicate>
void CollisionGrid::collide(const CRBounds& bounds, Predicate&& predicate) {
    Box box = boxOf(bounds);
    if (box.empty()) return;
    for (int32_t c = box.colMin; c <= box.colMax; ++c) {
        for (int32_t r = box.rowMin; r <= box.rowMax; ++r) {
            std::vector<Leaf>& cell = cellAt(c, r);
            // Index-based so that the leaf sliding into an erased slot is offered next.
            for (size_t i = 0; i < cell.size();) {
                if (predicate(cell[i].id)) {
                    cell.erase(cell.begin() + static_cast<std::ptrdiff_t>(i));
                } else {
                    ++i;
                }
            }
        }
    }
}

template <typename Callback> void CollisionGrid::clear(int2 cell, Callback&& callback) {
    int64_t index = indexOf(cell);
    if (index < 0) return;
    std::vector<Leaf>& leaves = _cells[static_cast<size_t>(index)];
    while (!leaves.empty()) {
        callback(leaves.front().id);
        leaves.erase(leaves.begin());
    }
}

} // namespace iocore
