/*
 * Builds a node that takes the director's visible size once, before Node::init() runs.
 */
#include "engine/scene/Layer.h"

#include "engine/director/Director.h"

namespace engine {

Layer* Layer::create() {
    return createNode<Layer>();
}

bool Layer::init() {
    setContentSize(Director::getInstance()->getVisibleSize());
    return Node::init();
}

} // namespace engine
