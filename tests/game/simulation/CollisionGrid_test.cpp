#include "game/simulation/CollisionGrid.h"

#include <gtest/gtest.h>

#include <vector>

using iocore::CollisionGrid;
using iocore::Leaf;

namespace {

// 4 x 4 cells of 50 units over [-100, 100]: cell (c, r) spans x from 50c - 100 and, with r
// the 1-based row, y from 50(r - 1) - 100.
CollisionGrid smallGrid() {
    return CollisionGrid(100, 4);
}

// A point in the middle of the cell of column c and 1-based row r of smallGrid().
Leaf leafIn(int id, int c, int r) {
    return {id, 50 * c - 75, 50 * (r - 1) - 75};
}

std::vector<int> idsOf(const std::vector<Leaf>* cell) {
    std::vector<int> ids;
    for (const Leaf& leaf : *cell) ids.push_back(leaf.id);
    return ids;
}

} // namespace

TEST(CollisionGrid, ArenaSizedGridMatchesTheChunkLayout) {
    CollisionGrid grid(10000, 10000 / 640);
    EXPECT_EQ(grid.getCellsPerSide(), 15);
    EXPECT_EQ(grid.getCellSize(), 1333);
}

TEST(CollisionGrid, CellCoordinatesClampAtBothEdges) {
    CollisionGrid grid(10000, 15);
    struct Case {
        int x, column, y, row;
    };
    const Case cases[] = {
        {10000, 14, 10000, 15}, // the right and top edges belong to the last cell
        {-10005, 0, -10005, 1}, // just outside the left and bottom edges
        {-10000, 0, -10000, 1}, // rows are 1-based
        {0, 7, 0, 8},           // 10000 / 1333 = 7.5
        {-8667, 1, -8667, 2},   // exactly one cell in
        {-8668, 0, -8668, 1},   // one unit short of it
        {40000, 14, -40000, 1}, // far outside
        {INT32_MAX, 14, INT32_MIN, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(grid.getColumn(c.x), c.column) << "x=" << c.x;
        EXPECT_EQ(grid.getRow(c.y), c.row) << "y=" << c.y;
    }
}

TEST(CollisionGrid, InsertLandsOutsidersInBorderCells) {
    CollisionGrid grid = smallGrid();
    grid.insert({1, 100, 100});   // top right corner
    grid.insert({2, -105, -300}); // beyond the bottom left corner
    grid.insert({3, -75, 25});
    EXPECT_EQ(idsOf(grid.getCell({3, 4})), std::vector<int>{1});
    EXPECT_EQ(idsOf(grid.getCell({0, 1})), std::vector<int>{2});
    EXPECT_EQ(idsOf(grid.getCell({0, 3})), std::vector<int>{3});
    EXPECT_EQ(grid.getCell({4, 1}), nullptr);
    EXPECT_EQ(grid.getCell({0, 0}), nullptr);
    // A box far to the left still reaches column 0 of its rows, and only those rows.
    std::vector<int> seen;
    grid.query({-5000, -200, 10}, [&](const Leaf& leaf) {
        seen.push_back(leaf.id);
        return false;
    });
    EXPECT_EQ(seen, std::vector<int>{2});
}

TEST(CollisionGrid, BoxIsVisitedColumnByColumnThenRowByRow) {
    CollisionGrid grid = smallGrid();
    grid.insert(leafIn(11, 2, 2));
    grid.insert(leafIn(10, 2, 1));
    grid.insert(leafIn(1, 1, 2));
    grid.insert(leafIn(0, 1, 1));
    grid.insert(leafIn(2, 1, 1));
    grid.insert(leafIn(99, 3, 1)); // outside the box
    // The bounding square of this circle covers columns 1-2 and 1-based rows 1-2.
    CRBounds box{0, -50, 20};
    std::vector<int> seen;
    EXPECT_FALSE(grid.query(box, [&](const Leaf& leaf) {
        seen.push_back(leaf.id);
        return false;
    }));
    EXPECT_EQ(seen, (std::vector<int>{0, 2, 1, 10, 11}));

    seen.clear();
    EXPECT_TRUE(grid.query(box, [&](const Leaf& leaf) {
        seen.push_back(leaf.id);
        return leaf.id == 1;
    }));
    EXPECT_EQ(seen, (std::vector<int>{0, 2, 1})) << "query stops at the first accepted leaf";
}

TEST(CollisionGrid, CollideRemovesAcceptedLeavesAndOffersEachOnce) {
    CollisionGrid grid = smallGrid();
    for (int id = 0; id < 6; ++id) grid.insert(leafIn(id, 1, 1));
    grid.insert(leafIn(6, 2, 1));
    grid.insert(leafIn(7, 0, 1)); // outside the box
    CRBounds box{-10, -60, 10};   // columns 1-2, row 1

    std::vector<int> offered;
    grid.collide(box, [&](int id) {
        offered.push_back(id);
        return id % 2 == 0;
    });
    EXPECT_EQ(offered, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(idsOf(grid.getCell({1, 1})), (std::vector<int>{1, 3, 5}));
    EXPECT_TRUE(grid.getCell({2, 1})->empty());

    // Accepting everything offers the leaf that slides into each freed slot too.
    offered.clear();
    grid.collide(box, [&](int id) {
        offered.push_back(id);
        return true;
    });
    EXPECT_EQ(offered, (std::vector<int>{1, 3, 5}));
    EXPECT_TRUE(grid.getCell({1, 1})->empty());
    EXPECT_EQ(idsOf(grid.getCell({0, 1})), std::vector<int>{7});
}

TEST(CollisionGrid, GetDensestKeepsTheFirstOfTheFullestCells) {
    CollisionGrid grid = smallGrid();
    // Column 0 holds 2, column 1 holds 5 (first leaf id 100), column 2 holds 5 (id 200).
    auto fill = [&](int c, int n, int firstId) {
        for (int i = 0; i < n; ++i) {
            Leaf leaf = leafIn(firstId + i, c, 1);
            leaf.x += i;
            grid.insert(leaf);
        }
    };
    fill(0, 2, 0);
    fill(1, 5, 100);
    fill(2, 5, 200);
    CRBounds box{-25, -75, 60}; // columns 0-2, row 1

    struct Case {
        uint32_t initial, after;
        int2 expected;
    };
    for (Case c : {Case{3, 5, int2{leafIn(100, 1, 1).x, leafIn(100, 1, 1).y}},
                   Case{0, 5, int2{leafIn(100, 1, 1).x, leafIn(100, 1, 1).y}},
                   Case{9, 9, int2{0, 0}}, Case{5, 5, int2{0, 0}}}) {
        uint32_t count = c.initial;
        EXPECT_EQ(grid.getDensest(box, &count), c.expected) << "initial " << c.initial;
        EXPECT_EQ(count, c.after) << "initial " << c.initial;
    }
}

TEST(CollisionGrid, ClearEmptiesOneCellFrontToBack) {
    CollisionGrid grid = smallGrid();
    for (int id = 0; id < 3; ++id) grid.insert(leafIn(id, 2, 3));
    grid.insert(leafIn(9, 2, 2));

    std::vector<int> calls;
    std::vector<size_t> sizeAtCall;
    grid.clear({2, 3}, [&](int id) {
        calls.push_back(id);
        sizeAtCall.push_back(grid.getCell({2, 3})->size());
    });
    EXPECT_EQ(calls, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(sizeAtCall, (std::vector<size_t>{3, 2, 1})) << "called before each removal";
    EXPECT_TRUE(grid.getCell({2, 3})->empty());
    EXPECT_EQ(grid.getLeafCount(), 1u);

    calls.clear();
    grid.clear({2, 3}, [&](int id) { calls.push_back(id); });
    grid.clear({7, 1}, [&](int id) { calls.push_back(id); });
    grid.clear({0, 0}, [&](int id) { calls.push_back(id); });
    EXPECT_TRUE(calls.empty()) << "empty and out-of-grid cells call nothing";
}

TEST(CollisionGrid, TooSmallArenaStillHasACell) {
    // Radius / 640 is 0 below a radius of 640; a zero radius leaves no width either.
    struct Case {
        int halfSize, cells;
    };
    for (Case c : {Case{500, 500 / 640}, Case{0, 0}, Case{3, 10}, Case{100, -2}}) {
        CollisionGrid grid(c.halfSize, c.cells);
        EXPECT_GE(grid.getCellsPerSide(), 1);
        EXPECT_GE(grid.getCellSize(), 1);
        grid.insert({1, 0, 0});
        grid.insert({2, 600, -600});
        std::vector<int> seen;
        grid.collide({0, 0, 1000}, [&](int id) {
            seen.push_back(id);
            return true;
        });
        EXPECT_EQ(seen, (std::vector<int>{1, 2})) << "half size " << c.halfSize;
        EXPECT_EQ(grid.getLeafCount(), 0u);
    }
}
