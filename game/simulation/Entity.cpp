/*
 * Builds entities by id through the node's fallible init.
 */
#include "game/simulation/Entity.h"

Entity* Entity::create(int32_t id) {
    return engine::createNode<Entity>(id);
}

bool Entity::init(int32_t id) {
    // On failure the id keeps its earlier value.
    if (!engine::Node::init()) return false;
    _id = id;
    return true;
}
