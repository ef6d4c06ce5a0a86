/*
 * Moves a node's opacity or colour away from the value it has when the action starts. The
 * factories store only the goal or the deltas; startWithTarget() reads the starting value, and
 * update() works out each value afresh from that start and the progress, so rounding does not
 * build up from step to step.
 */
#include "engine/actions/ActionColor.h"

#include "engine/scene/Node.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// Blends in float, so falling values need no special case: 200 to 100 at t = 0.25 gives 175.
uint8_t lerpByte(uint8_t from, uint8_t to, float t) {
    if (t >= 1.0f) return to;
    float v = static_cast<float>(from) + (static_cast<float>(to) - from) * t;
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}
} // namespace

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    auto* action = new FadeTo(duration);
    action->_to = opacity;
    return autoreleased(action);
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _from = target->getOpacity();
}

void FadeTo::update(float t) {
    if (_target) _target->setOpacity(lerpByte(_from, _to, t));
}

FadeIn* FadeIn::create(float duration) {
    // Only the goal is fixed: the fade starts from the node's current opacity, so a node already
    // at 255 shows no change.
    auto* action = new FadeIn(duration);
    action->_to = 255;
    return autoreleased(action);
}

FadeOut* FadeOut::create(float duration) {
    auto* action = new FadeOut(duration);
    action->_to = 0;
    return autoreleased(action);
}

TintTo* TintTo::create(float duration, const Color3B& color) {
    auto* action = new TintTo(duration);
    action->_to = color;
    return autoreleased(action);
}

void TintTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _from = target->getColor();
}

void TintTo::update(float t) {
    if (_target)
        _target->setColor({lerpByte(_from.r, _to.r, t), lerpByte(_from.g, _to.g, t),
                           lerpByte(_from.b, _to.b, t)});
}

TintBy* TintBy::create(float duration, int16_t dr, int16_t dg, int16_t db) {
    auto* action = new TintBy(duration);
    action->_dr = dr;
    action->_dg = dg;
    action->_db = db;
    return autoreleased(action);
}

void TintBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _from = target->getColor();
}

void TintBy::update(float t) {
    if (!_target) return;
    auto channel = [t](uint8_t from, int16_t delta) {
        // The sum is clamped, not the delta: from 200 with a delta of 100, t = 0.5 gives 250, and
        // t = 1 gives 300, held at 255.
        long v = std::lround(static_cast<float>(from) + static_cast<float>(delta) * t);
        return static_cast<uint8_t>(std::clamp(v, 0L, 255L));
    };
    _target->setColor({channel(_from.r, _dr), channel(_from.g, _dg), channel(_from.b, _db)});
}

} // namespace engine
