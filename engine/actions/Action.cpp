/*
 * Keeps the clock of timed actions: each step adds to the elapsed time and turns it into a
 * progress for update(), and starting again clears that state, so one object can run repeatedly.
 */
#include "engine/actions/Action.h"

#include <algorithm>

namespace engine {

void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    _elapsed = 0.0f;
    _done = false;
}

void ActionInterval::step(float dt) {
    if (_done) return;
    _elapsed += dt;
    if (_elapsed + ACTION_TIME_EPSILON >= _duration) {
        _done = true;
        update(1.0f);
    } else {
        update(std::clamp(_elapsed / _duration, 0.0f, 1.0f));
    }
}

float ActionInterval::getLeftover() const {
    // The epsilon can finish an interval slightly before its duration, which would make this
    // difference negative.
    return _done ? std::max(0.0f, _elapsed - _duration) : 0.0f;
}

void ActionInstant::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    _done = false;
    _leftover = 0.0f;
}

void ActionInstant::step(float dt) {
    if (_done) return;
    // Done before running: what it does may stop it (removing its own node).
    _done = true;
    _leftover = dt;
    execute();
}

} // namespace engine
