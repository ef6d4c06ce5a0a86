/*
 * Compares the chunk bounds around the view with those kept in _last each step, and fills or
 * clears the edge rows and columns that differ. Queued fill requests are served before that and a
 * timed top-up after it, both through fillArea, which works out the bounds afresh. When there are
 * no bounds to be had, the step ends early and _last keeps its old value.
 */
#include "game/rules/FoodChunkSystem.h"

#include "game/config/Config.h"
#include "game/simulation/Commands.h"
#include "game/simulation/Geometry.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/NewFood.h"

#include <utility>

FoodChunkSystem::FoodChunkSystem(iocore::IOEngine* engine, ViewSource view)
    : ISystem(engine), _view(std::move(view)) {}

bool FoodChunkSystem::coveredBounds(ChunkBounds* out) const {
    // Calling an empty std::function throws, so the view source is tested before use. On false,
    // *out is left untouched.
    if (!_engine || !_engine->_food || !_view) return false;
    const engine::Rect view = _view();
    const NewFood& food = *_engine->_food;
    int2 high = food.getId({truncateToInt(view.getMaxX() + COVER_MARGIN),
                            truncateToInt(view.getMaxY() + COVER_MARGIN)});
    int2 low = food.getId({truncateToInt(view.getMinX() - COVER_MARGIN),
                           truncateToInt(view.getMinY() - COVER_MARGIN)});
    *out = ChunkBounds{low.x, low.y, high.x, high.y};
    return true;
}

void FoodChunkSystem::fillRow(int32_t row, int32_t fromColumn, int32_t toColumn, int32_t value) {
    for (int32_t c = fromColumn; c <= toColumn; ++c) _engine->_food->fill({c, row}, value);
}

void FoodChunkSystem::clearRow(int32_t row, int32_t fromColumn, int32_t toColumn) {
    for (int32_t c = fromColumn; c <= toColumn; ++c) _engine->_food->clear({c, row});
}

void FoodChunkSystem::fillColumn(int32_t column, int32_t fromRow, int32_t toRow, int32_t value) {
    for (int32_t r = fromRow; r <= toRow; ++r) _engine->_food->fill({column, r}, value);
}

void FoodChunkSystem::clearColumn(int32_t column, int32_t fromRow, int32_t toRow) {
    for (int32_t r = fromRow; r <= toRow; ++r) _engine->_food->clear({column, r});
}

void FoodChunkSystem::fillArea(int32_t value) {
    ChunkBounds area;
    if (!coveredBounds(&area)) return;
    // The upper bounds are left out: columns 2 to 5 and rows 3 to 6 fill columns 2 to 4 and rows 3
    // to 5.
    for (int32_t c = area.minColumn; c < area.maxColumn; ++c) {
        for (int32_t r = area.minRow; r < area.maxRow; ++r) _engine->_food->fill({c, r}, value);
    }
}

void FoodChunkSystem::execute() {
    if (!_engine) return;
    FillFoodViewport* request = nullptr;
    // A popped request belongs to this loop, which must delete it. The queue is drained before the
    // bounds are checked, so requests don't pile up while there is no view.
    while (_engine->popCommand(&request) > 0) {
        fillArea(request->foodPerChunk);
        delete request;
    }

    ChunkBounds now;
    if (!coveredBounds(&now)) return;
    const int32_t perChunk = static_cast<int32_t>(Config::FOOD_PER_CHUNK);

    // The edge rows, over the new column range.
    if (now.minColumn <= now.maxColumn) {
        // Only the outermost row is touched: if the highest row goes from 6 to 9, row 9 is filled
        // here, while 7 and 8 wait for the next fillArea. Going back from 9 to 6 clears row 9
        // alone.
        if (_last.maxRow < now.maxRow) {
            fillRow(now.maxRow, now.minColumn, now.maxColumn, perChunk);
        } else if (_last.maxRow > now.maxRow) {
            clearRow(_last.maxRow, now.minColumn, now.maxColumn);
        }
        if (_last.minRow < now.minRow) {
            clearRow(_last.minRow, now.minColumn, now.maxColumn);
        } else if (_last.minRow > now.minRow) {
            fillRow(now.minRow, now.minColumn, now.maxColumn, perChunk);
        }
    }
    // The edge columns, over the new row range.
    if (now.minRow <= now.maxRow) {
        if (_last.maxColumn < now.maxColumn) {
            fillColumn(now.maxColumn, now.minRow, now.maxRow, perChunk);
        } else if (_last.maxColumn > now.maxColumn) {
            clearColumn(_last.maxColumn, now.minRow, now.maxRow);
        }
        if (_last.minColumn < now.minColumn) {
            clearColumn(_last.minColumn, now.minRow, now.maxRow);
        } else if (_last.minColumn > now.minColumn) {
            fillColumn(now.minColumn, now.minRow, now.maxRow, perChunk);
        }
    }
    _last = now;

    if (_engine->time() > _nextRefillTime) {
        fillArea(static_cast<int32_t>(Config::FOOD_SPAWN_AMOUNT));
        // Counted from the current time, so a late step leads to one top-up, not several to catch
        // up.
        _nextRefillTime = _engine->time() + Config::FOOD_SPAWN_TIMER;
    }
}
