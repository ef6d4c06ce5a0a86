#pragma once

#include "engine/scene/Node.h"

#include <cstdint>

// The common base of players and bombs: a scene node with an id (unique within its registry)
// and a collision radius in arena units. The position is the node's position.
class Entity : public engine::Node {
public:
    // A new auto-released entity, or null when initialisation fails.
    static Entity* create(int32_t id);

    using engine::Node::init;
    virtual bool init(int32_t id);

    void setId(int32_t id) { _id = id; }
    int32_t getId() const { return _id; }
    void setRadius(uint16_t radius) { _radius = radius; }
    uint16_t getRadius() const { return _radius; }

private:
    int32_t _id = 0;
    uint16_t _radius = 0;
};
