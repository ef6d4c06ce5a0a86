#pragma once

#include "engine/base/Math.h"
#include "game/simulation/CollisionGrid.h"
#include "game/simulation/FoodPellet.h"
#include "game/simulation/Types.h"

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace engine {
class DrawNode;
class Node;
} // namespace engine

class Entity;

namespace iocore {
class IOEngine;
}

// Every food pellet of the arena: the records by id, one leaf per pellet in a collision grid
// and the drawing. Records and leaves always come and go together, so a pass over the grid
// never meets a pellet that is gone (a leaf whose record was removed on its own is treated as
// absent and dropped when an eater reaches it).
//
// Two draw layers: the static one holds every uneaten pellet and is only rebuilt when pellets
// leave (new pellets are added to it incrementally); the animated one, drawn over it, holds
// the few pellets flying into their eaters and is rebuilt every frame.
//
// The grid's cells double as the chunks the arena is stocked in: a chunk is named by its
// 0-based column and 1-based row.
class NewFood {
public:
    static constexpr engine::Color4F COLORS[4] = {
        {53 / 255.0f, 168 / 255.0f, 37 / 255.0f, 1.0f},
        {37 / 255.0f, 128 / 255.0f, 151 / 255.0f, 1.0f},
        {223 / 255.0f, 39 / 255.0f, 61 / 255.0f, 1.0f},
        {226 / 255.0f, 193 / 255.0f, 41 / 255.0f, 1.0f},
    };
    // Every pellet is reachable within this distance, whatever it is worth or however small
    // it is drawn.
    static constexpr uint32_t EAT_RADIUS = 70;
    // The grid gets one cell per this many units of half size.
    static constexpr uint32_t UNITS_PER_CELL = 640;
    // An eaten pellet flies at this many units per second and shrinks its radius this fast.
    static constexpr float EATEN_SPEED = 200.0f;
    static constexpr float EATEN_SHRINK = 100.0f;

    // The layers are created and attached to the parent (when there is one), the animated one
    // after the static one. Fill requests are queued on the engine; without one they are
    // dropped. The largest pellet value is accepted for the spawner's sake and not used here.
    NewFood(iocore::IOEngine* engine, engine::Node* parent, uint32_t eatRadius, uint32_t halfSize,
            uint32_t largestMapValue);
    ~NewFood();
    NewFood(const NewFood&) = delete;
    NewFood& operator=(const NewFood&) = delete;

    // Builds the field every match uses (on the engine's world, with the standard eat radius,
    // the configured map radius and largest map pellet value) and gives it to the engine,
    // replacing any field it had. Returns the new field.
    static NewFood* install(iocore::IOEngine& engine);

    // Stores the pellet under the id, draws it and puts its leaf in the grid. A pellet already
    // stored under the id is replaced completely: its leaf and its drawing go too. A field keyed
    // by position stores it under idAt(its position) whatever id is given, and drops a pellet
    // for a spot that already holds one.
    void spawnFood(int32_t id, UneatenFood pellet);
    // The id a pellet has in a field keyed by position: x in the high half, y in the low half,
    // as bomb ids are made, so that the id alone names the pellet on every side of a network.
    static int32_t idAt(short2 position);
    // Keys the pellets spawned from now on by their position (see spawnFood).
    void keyByPosition(bool on) { _keyedByPosition = on; }
    bool isKeyedByPosition() const { return _keyedByPosition; }
    // Removes the pellet's record and its leaf; the drawing stays until the static layer is
    // next rebuilt. False when the field holds no such pellet.
    bool eraseFood(int32_t id);
    // Eats one pellet: its flight into the eater starts and its record and leaf go. The static
    // drawing is the caller's to rebuild. False when the field holds no such pellet.
    bool takeFood(int32_t id, short2 eaterPosition);
    // Called with every pellet colAllRem eats (before the pellet leaves the field), so that a
    // caller can tell which pellets went; unset, nobody is told.
    using EatenObserver = std::function<void(Entity* eater, int32_t id, const UneatenFood& pellet)>;
    void setEatenObserver(EatenObserver observer) { _eatenObserver = std::move(observer); }
    // Called with every pellet spawnFood stores (under the id it is stored by), so that a
    // caller can tell which pellets came; unset, nobody is told.
    using SpawnedObserver = std::function<void(int32_t id, const UneatenFood& pellet)>;
    void setSpawnedObserver(SpawnedObserver observer) { _spawnedObserver = std::move(observer); }
    // Erases the record only; the leaf is dropped when an eater next reaches it and the
    // drawing stays until the static layer is next rebuilt.
    void removeFood(int32_t id);
    bool exists(int32_t id) const { return _pellets.count(id) != 0; }
    // Starts the pellet's flight into the eater and erases its record. The leaf and the static
    // drawing are the caller's to remove.
    void eatFood(int32_t id, short2 eaterPosition);
    // Eats every pellet whose circle touches the eater's, calling onEat(eater, mass) once per
    // pellet, and rebuilds the static layer when something was eaten. Returns whether anything
    // was. The eater is any entity (a creature); the callback gets it back as it was given.
    template <typename Eater, typename OnEat> bool colAllRem(Eater* eater, const OnEat& onEat) {
        if (!eater) return false;
        return eatTouching(*eater, [&](float mass) { onEat(eater, mass); });
    }
    bool eatTouching(Entity& eater, const std::function<void(float mass)>& onEat);

    // Moves and shrinks the pellets being eaten and redraws them; called once per frame.
    void animate(float dt);
    void redrawStatic();
    // Coarser pellet circles as the view widens: 10 segments up to zoom 1, down to 3.
    void refreshVerticeCount(float zoom);

    // The chunk a point lies in (points off the grid give the nearest border chunk).
    int2 getId(int2 point) const;
    // Asks the spawner for `value` food units spread over the chunk.
    void fill(int2 chunk, int32_t value);
    // Removes every pellet of the chunk at once and rebuilds the static layer.
    void clear(int2 chunk);
    // The most crowded cell around the bounds (see the grid); used by the bots.
    int2 getDensest(const CRBounds& bounds, uint32_t* count) const;

    // A pellet's colour index, from its coordinates.
    static int32_t colourOf(short2 position);
    // The drawn radius of a pellet of this mass.
    static float drawnRadiusOf(int32_t mass);

    const std::map<int32_t, UneatenFood>& getPellets() const { return _pellets; }
    const std::vector<EatenFood>& getEaten() const { return _eaten; }
    const iocore::CollisionGrid& getGrid() const { return _grid; }
    uint32_t getEatRadius() const { return _eatRadius; }
    uint32_t getVertexCount() const { return _vertexCount; }
    engine::DrawNode* getStaticLayer() const { return _staticLayer; }
    engine::DrawNode* getAnimatedLayer() const { return _animatedLayer; }

private:
    void drawPellet(engine::DrawNode* layer, const UneatenFood& pellet) const;

    iocore::IOEngine* _engine; // not owned
    iocore::CollisionGrid _grid;
    uint32_t _eatRadius;
    uint32_t _vertexCount = 10;
    bool _keyedByPosition = false;
    EatenObserver _eatenObserver;
    SpawnedObserver _spawnedObserver;
    std::map<int32_t, UneatenFood> _pellets;
    std::vector<EatenFood> _eaten;
    // One reference held on each, so that the field never draws into a layer its parent has
    // already freed.
    engine::DrawNode* _staticLayer = nullptr;
    engine::DrawNode* _animatedLayer = nullptr;
};
