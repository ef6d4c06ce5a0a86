/*
 * Animates a node's position, scale and rotation. create() stores the goal, startWithTarget()
 * reads the node's current state, and update() sets the value that belongs to progress t. Because
 * the starting state is read at start and not at creation, an action later in a sequence begins
 * from wherever the earlier ones left the node.
 */
#include "engine/actions/ActionTransform.h"

#include "engine/scene/Node.h"

#include <cmath>

namespace engine {

namespace {
float lerp(float a, float b, float t) {
    // Returns b itself at the end, since a + (b - a) can miss it by a rounding error.
    return t >= 1.0f ? b : a + (b - a) * t;
}
} // namespace

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    auto* action = new MoveTo(duration);
    action->_end = position;
    return autoreleased(action);
}

void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getPosition();
}

void MoveTo::update(float t) {
    if (_target) _target->setPosition(lerp(_start.x, _end.x, t), lerp(_start.y, _end.y, t));
}

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
    auto* action = new MoveBy(duration);
    action->_delta = delta;
    return autoreleased(action);
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = _previous = target->getPosition();
}

void MoveBy::update(float t) {
    if (!_target) return;
    // Keep whatever moved the node since our last step (another action, game code).
    const Vec2 current = _target->getPosition();
    // With a delta of 100 from 0, the half-way step leaves the node at 50; if other code then
    // moves it to 60, the start becomes 10 and the move ends at 110.
    _start += current - _previous;
    const Vec2 next = _start + _delta * t;
    _target->setPosition(next);
    _previous = next;
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    auto* action = new ScaleTo(duration);
    action->_endX = scaleX;
    action->_endY = scaleY;
    return autoreleased(action);
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _startX = target->getScaleX();
    _startY = target->getScaleY();
}

void ScaleTo::update(float t) {
    if (_target) _target->setScale(lerp(_startX, _endX, t), lerp(_startY, _endY, t));
}

ScaleBy* ScaleBy::create(float duration, float factorX, float factorY) {
    auto* action = new ScaleBy(duration);
    action->_factorX = factorX;
    action->_factorY = factorY;
    return autoreleased(action);
}

void ScaleBy::startWithTarget(Node* target) {
    ScaleTo::startWithTarget(target);
    // The end depends on the scale the base class has just read, so that call must come first;
    // ScaleTo::update() then does the scaling.
    _endX = _startX * _factorX;
    _endY = _startY * _factorY;
}

RotateTo* RotateTo::create(float duration, float degrees) {
    auto* action = new RotateTo(duration);
    action->_angle = degrees;
    return autoreleased(action);
}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = std::fmod(target->getRotation(), 360.0f);
    _diff = std::fmod(_angle - _start, 360.0f);
    // From 350 to 10 the difference is -340, which becomes +20 here, so the node turns on to 370
    // instead of nearly a full turn back.
    if (_diff > 180.0f) _diff -= 360.0f;
    if (_diff < -180.0f) _diff += 360.0f;
}

void RotateTo::update(float t) {
    if (_target) _target->setRotation(_start + _diff * t);
}

RotateBy* RotateBy::create(float duration, float degrees) {
    auto* action = new RotateBy(duration);
    action->_delta = degrees;
    return autoreleased(action);
}

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getRotation();
}

void RotateBy::update(float t) {
    if (_target) _target->setRotation(_start + _delta * t);
}

} // namespace engine
