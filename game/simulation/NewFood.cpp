/*
 * Keeps an arena's pellets as records by id, leaves in a collision grid and circles on two draw
 * layers. Spawning adds all three; eating turns a record into a flight, which animate moves and
 * shrinks frame by frame until it is gone. During a grid pass the callback's return value decides
 * whether the leaf is dropped, so eatFood leaves the grid alone. A removed pellet's circle stays
 * on the static layer until redrawStatic rebuilds it from the records.
 */
#include "game/simulation/NewFood.h"

#include "engine/scene/DrawNode.h"
#include "engine/scene/Node.h"
#include "game/config/Config.h"
#include "game/simulation/Entity.h"
#include "game/simulation/Geometry.h"
#include "game/simulation/IOEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

using engine::Vec2;

namespace {

constexpr float LAYER_LINE_WIDTH = 2.0f;
constexpr size_t EATEN_RESERVE = 256;
constexpr uint32_t MAX_VERTICES = 10;
// Must stay below MAX_VERTICES, or the unsigned subtraction in refreshVerticeCount wraps; 10 - 7
// leaves 3, the fewest corners a polygon can have.
constexpr int32_t MAX_COARSENING = 7;

// (i16)(int)v: the whole-unit form positions are stored and drawn in.
short2 toShort2(Vec2 v) {
    // Coordinates must fit in 16 bits: 40000 would wrap to -25536.
    return {static_cast<int16_t>(truncateToInt(v.x)), static_cast<int16_t>(truncateToInt(v.y))};
}

Vec2 toVec2(short2 p) {
    return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

// The engine's header only declares NewFood, so the deletion has to happen here, where the type is
// complete.
void destroyField(NewFood* food) {
    delete food;
}

} // namespace

NewFood::NewFood(iocore::IOEngine* engine, engine::Node* parent, uint32_t eatRadius,
                 uint32_t halfSize, uint32_t /*largestMapValue*/)
    : _engine(engine),
      _grid(static_cast<int32_t>(std::min<uint32_t>(halfSize, std::numeric_limits<int32_t>::max())),
            static_cast<int32_t>(halfSize / UNITS_PER_CELL)),
      _eatRadius(eatRadius) {
    _eaten.reserve(EATEN_RESERVE);
    _staticLayer = engine::DrawNode::create(LAYER_LINE_WIDTH);
    _animatedLayer = engine::DrawNode::create(LAYER_LINE_WIDTH);
    for (engine::DrawNode* layer : {_staticLayer, _animatedLayer}) {
        if (!layer) continue;
        layer->retain();
        if (parent) parent->addChild(layer);
    }
}

NewFood::~NewFood() {
    for (engine::DrawNode* layer : {_animatedLayer, _staticLayer}) {
        if (!layer) continue;
        // The reference taken in the constructor keeps the layer alive through its removal from
        // the parent, so release comes last.
        layer->removeFromParent();
        layer->release();
    }
}

NewFood* NewFood::install(iocore::IOEngine& engine) {
    auto* food = new NewFood(&engine, engine.getWorld(), EAT_RADIUS, Config::MAP_RADIUS,
                             Config::FOOD_MAP_MAX_VALUE);
    engine._food = iocore::IOEngine::FoodFieldPtr(food, &destroyField);
    return food;
}

int32_t NewFood::colourOf(short2 position) {
    int32_t sum = static_cast<int32_t>(position.x) + static_cast<int32_t>(position.y);
    // abs comes before the mask, so a sum and its negative share a colour: -3 gives 3, where -3 &
    // 3 alone would give 1.
    return std::abs(sum) & 3;
}

float NewFood::drawnRadiusOf(int32_t mass) {
    return Config::FOOD_RENDER_MULT * std::sqrt(static_cast<float>(mass) / PI_F);
}

void NewFood::drawPellet(engine::DrawNode* layer, const UneatenFood& pellet) const {
    if (!layer) return;
    layer->drawSolidCircle(toVec2(pellet.position), drawnRadiusOf(pellet.mass), 0.0f, _vertexCount,
                           COLORS[colourOf(pellet.position)]);
}

int32_t NewFood::idAt(short2 position) {
    return static_cast<int32_t>(packPosition(position.x, position.y));
}

void NewFood::spawnFood(int32_t id, UneatenFood pellet) {
    if (_keyedByPosition) {
        // The spot is the pellet's name: a second pellet there would take the first one's.
        id = idAt(pellet.position);
        if (_pellets.count(id) != 0) return;
    }
    // try_emplace leaves an existing record untouched, so its old position can still be read to
    // find the leaf.
    auto [it, inserted] = _pellets.try_emplace(id, pellet);
    if (!inserted) {
        // A second leaf under the same id would let the old spot eat the new pellet and leave
        // a leaf without a record behind; the old pellet goes entirely.
        short2 old = it->second.position;
        _grid.collide(CRBounds{old.x, old.y, 0}, [id](int32_t leafId) { return leafId == id; });
        it->second = pellet;
        _grid.insert(iocore::Leaf{id, pellet.position.x, pellet.position.y});
        redrawStatic();
        if (_spawnedObserver) _spawnedObserver(id, pellet);
        return;
    }
    drawPellet(_staticLayer, pellet);
    _grid.insert(iocore::Leaf{id, pellet.position.x, pellet.position.y});
    if (_spawnedObserver) _spawnedObserver(id, pellet);
}

void NewFood::removeFood(int32_t id) {
    _pellets.erase(id);
}

void NewFood::eatFood(int32_t id, short2 eaterPosition) {
    UneatenFood pellet;
    // Copied out, because the flight and the drawing still need the values once the record is
    // erased.
    if (auto it = _pellets.find(id); it != _pellets.end()) pellet = it->second;
    _eaten.push_back(EatenFood{pellet.position, eaterPosition, drawnRadiusOf(pellet.mass),
                               colourOf(pellet.position)});
    _pellets.erase(id);
    drawPellet(_animatedLayer, pellet);
}

bool NewFood::eraseFood(int32_t id) {
    auto it = _pellets.find(id);
    if (it == _pellets.end()) return false;
    const short2 at = it->second.position;
    _pellets.erase(it);
    _grid.collide(CRBounds{at.x, at.y, 0}, [id](int32_t leafId) { return leafId == id; });
    return true;
}

bool NewFood::takeFood(int32_t id, short2 eaterPosition) {
    auto it = _pellets.find(id);
    if (it == _pellets.end()) return false;
    const short2 at = it->second.position;
    eatFood(id, eaterPosition);
    _grid.collide(CRBounds{at.x, at.y, 0}, [id](int32_t leafId) { return leafId == id; });
    return true;
}

bool NewFood::eatTouching(Entity& eater, const std::function<void(float mass)>& onEat) {
    const Vec2 position = eater.getPosition();
    // Position and radius are read once before the pass, so growth caused by onEat does not extend
    // the reach until the next call.
    const uint16_t radius = eater.getRadius();
    const short2 eaterPosition = toShort2(position);
    const float eatRadius = static_cast<float>(_eatRadius);
    bool ateAny = false;
    _grid.collide(CRBounds{truncateToInt(position.x), truncateToInt(position.y), radius},
                  [&](int32_t id) {
                      auto it = _pellets.find(id);
                      // Its record went on its own: nothing left to eat, so the leaf goes too.
                      if (it == _pellets.end()) return true;
                      if (!is_overlapping_circle(position, static_cast<float>(radius),
                                                 toVec2(it->second.position), eatRadius)) {
                          return false;
                      }
                      // Both callbacks run while the record exists; onEat must not remove this
                      // pellet, as the iterator is read again after it.
                      if (onEat) onEat(static_cast<float>(it->second.mass));
                      if (_eatenObserver) _eatenObserver(&eater, id, it->second);
                      eatFood(id, eaterPosition);
                      ateAny = true;
                      return true;
                  });
    if (ateAny) redrawStatic();
    return ateAny;
}

void NewFood::animate(float dt) {
    if (_animatedLayer) _animatedLayer->clear();
    const float step = dt * EATEN_SPEED;
    const float shrink = dt * EATEN_SHRINK;
    // Survivors are packed to the front in place: kept never passes i, so no unread entry is
    // overwritten.
    size_t kept = 0;
    for (size_t i = 0; i < _eaten.size(); ++i) {
        EatenFood food = _eaten[i];
        food.position = toShort2(moveTowards(toVec2(food.position), toVec2(food.target), step));
        food.radius -= shrink;
        // The radius ends a flight, not arrival at the target: a radius of 20 lasts 0.2 seconds at
        // 100 units per second. The negated test drops NaN too.
        if (!(food.radius > 0.0f)) continue;
        if (_animatedLayer) {
            _animatedLayer->drawSolidCircle(toVec2(food.position), food.radius, 0.0f, _vertexCount,
                                            COLORS[food.colour & 3]);
        }
        _eaten[kept++] = food;
    }
    _eaten.resize(kept);
}

void NewFood::redrawStatic() {
    if (!_staticLayer) return;
    _staticLayer->clear();
    for (const auto& [id, pellet] : _pellets) drawPellet(_staticLayer, pellet);
}

// Affects circles drawn from now on; those on the static layer keep their old segment count until
// redrawStatic.
void NewFood::refreshVerticeCount(float zoom) {
    // (int)zoom clamped to [0, 7], decided on the float so that no zoom can overflow the cast.
    int32_t coarsening = 0;
    if (zoom >= static_cast<float>(MAX_COARSENING)) {
        coarsening = MAX_COARSENING;
    } else if (zoom >= 1.0f) {
        coarsening = static_cast<int32_t>(zoom);
    }
    // Zoom 2.9 gives 10 - 2 = 8 segments; NaN fails both tests and keeps all 10.
    _vertexCount = MAX_VERTICES - static_cast<uint32_t>(coarsening);
}

int2 NewFood::getId(int2 point) const {
    return _grid.getCellId(point.x, point.y);
}

// Rows count from 1, so with half size 6400 and cell size 1280, chunk (0, 1) starts at (-6400,
// -5120) and its negative height reaches down to -6400. Nothing is spawned here: the request waits
// in the engine's queue until it is popped.
void NewFood::fill(int2 chunk, int32_t value) {
    if (!_engine) return;
    const float cellSize = static_cast<float>(_grid.getCellSize());
    const float halfSize = static_cast<float>(_grid.getHalfSize());
    // The chunk's area, from its top-left corner downwards.
    engine::Rect area(static_cast<float>(chunk.x) * cellSize - halfSize,
                      static_cast<float>(chunk.y) * cellSize - halfSize, cellSize, -cellSize);
    _engine->pushCommand(FoodSpawnRect(value, area));
}

void NewFood::clear(int2 chunk) {
    // The eaten observer is not told of these pellets, and those already in flight carry on.
    _grid.clear(chunk, [this](int32_t id) { removeFood(id); });
    redrawStatic();
}

int2 NewFood::getDensest(const CRBounds& bounds, uint32_t* count) const {
    return _grid.getDensest(bounds, count);
}
