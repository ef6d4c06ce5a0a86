/*
 * Runs a wrapped interval action on a curved clock. A step turns elapsed time into progress, bends
 * it through the subclass's ease(), and hands the wrapped action only the eased time gained since
 * the previous step. Start and stop are passed on to the wrapped action as well.
 */
#include "engine/actions/ActionEase.h"

#include <algorithm>
#include <cmath>

namespace engine {

ActionEase::ActionEase(ActionInterval* inner, float rate)
    : ActionInterval(inner ? inner->getDuration() : 0.0f), _inner(inner),
      _rate(rate > 0.0f ? rate : 1.0f) {
    if (_inner) _inner->retain();
}

ActionEase::~ActionEase() {
    if (_inner) _inner->release();
}

void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _innerTime = 0.0f;
    if (_inner) _inner->startWithTarget(target);
}

void ActionEase::stop() {
    if (_inner && _target) _inner->stop();
    ActionInterval::stop();
}

void ActionEase::step(float dt) {
    if (_done || !_target) return;
    _elapsed += dt;
    const bool finished = _elapsed + ACTION_TIME_EPSILON >= _duration;
    const float t = finished ? 1.0f : std::clamp(_elapsed / _duration, 0.0f, 1.0f);
    // The wrapped action moves along the eased clock, by steps of eased time.
    const float innerTime = finished ? _duration : ease(t) * _duration;
    if (_inner) {
        _inner->step(std::max(0.0f, innerTime - _innerTime));
        // Stepping the wrapped action can run code that stops this one, so the target is checked
        // again.
        if (!_target) return;
        // Rounding in the summed steps can leave the wrapped action just short of its end; a
        // further full duration pushes it over.
        if (finished && !_inner->isDone()) _inner->step(_duration);
    }
    _innerTime = innerTime;
    _done = finished;
}

EaseIn* EaseIn::create(ActionInterval* action, float rate) {
    return action ? autoreleased(new EaseIn(action, rate)) : nullptr;
}

float EaseIn::ease(float t) const {
    return std::pow(t, _rate);
}

EaseOut* EaseOut::create(ActionInterval* action, float rate) {
    return action ? autoreleased(new EaseOut(action, rate)) : nullptr;
}

float EaseOut::ease(float t) const {
    return std::pow(t, 1.0f / _rate);
}

EaseInOut* EaseInOut::create(ActionInterval* action, float rate) {
    return action ? autoreleased(new EaseInOut(action, rate)) : nullptr;
}

float EaseInOut::ease(float t) const {
    t *= 2.0f;
    if (t < 1.0f) return 0.5f * std::pow(t, _rate);
    // The second half mirrors the first: at rate 2, t = 0.75 doubles to 1.5 and gives 1 - 0.5 *
    // 0.25 = 0.875.
    return 1.0f - 0.5f * std::pow(2.0f - t, _rate);
}

} // namespace engine
