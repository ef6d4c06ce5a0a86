#pragma once

#include "game/online/protocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace server {

// The room's pellets filed by small square cells, for the clients' views: a view that moved a
// little looks only at the cells along its edges instead of every pellet it covers. The food
// field's own grid is far coarser (its cells are the arena's stocking chunks).
//
// A view query reads every pellet of the cells along its edges, and the rooms' pellets together
// outgrow the processor's caches; so a cell holds its first pellets in place (a cell is a cache
// line or two, and a row of cells lies in one block) and only a crowded cell keeps the rest
// apart.
class PelletIndex {
public:
    static constexpr int32_t CELL = 256; // units per side of a cell

    // Six bytes. A pellet's id is its spot.
    struct Pellet {
        int16_t x, y;
        uint8_t value; // food units
        uint32_t id() const { return protocol::foodId(x, y); }
    };
    // A range of cells, columns c0..c1 and rows r0..r1 (empty when c0 > c1).
    struct Cells {
        int32_t c0 = 0, c1 = -1, r0 = 0, r1 = -1;
    };

    // Covers [-halfSize, halfSize] on both axes; positions outside land in the border cells.
    explicit PelletIndex(int32_t halfSize);

    // A pellet added on a spot already filed replaces the one there.
    void add(int16_t x, int16_t y, uint8_t value);
    void remove(int16_t x, int16_t y);
    size_t size() const { return _count; }

    // The cells the box centre +- half touches.
    Cells cover(float cx, float cy, float hx, float hy) const;
    // Calls back with each pellet of the cell, in no particular order.
    template <typename Callback>
    void forEachIn(int32_t column, int32_t row, Callback&& callback) const {
        const Cell& cell = _cells[static_cast<size_t>(row) * static_cast<size_t>(_side) +
                                  static_cast<size_t>(column)];
        const size_t held = cell.held < IN_PLACE ? cell.held : IN_PLACE;
        for (size_t i = 0; i < held; ++i) callback(cell.pellets[i]);
        for (const Pellet& p : cell.more) callback(p);
    }

private:
    static constexpr size_t IN_PLACE = 8;
    struct Cell {
        std::array<Pellet, IN_PLACE> pellets; // the first `held` of the cell's pellets
        uint16_t held = 0;                    // pellets in place (at most IN_PLACE)
        std::vector<Pellet> more;             // the rest of a crowded cell
    };

    int32_t indexOf(float v) const;
    Cell& cellAt(int16_t x, int16_t y);

    int32_t _half;
    int32_t _side;
    size_t _count = 0;
    std::vector<Cell> _cells;
};

} // namespace server
