/*
 * Runs child actions in a row, side by side or repeatedly, handing each the target and the step's
 * time. A child is started, stepped until done, asked for its leftover and then stopped; in a row
 * or a repeat that leftover is the next run's step, so time carries over the joins. A child's step
 * may stop the composite itself, which clears _target, so _target is tested again after every
 * child step. The children stay retained until the composite is destroyed.
 */
#include "engine/actions/ActionComposite.h"

#include <algorithm>

namespace engine {

namespace {

// Skips null entries, so the result can be shorter than the input. The total is the sum for
// actions in a row and the longest for actions side by side: 1, 2 and 3 s give 6 or 3. Each entry
// holds one reference, given back by releaseAll().
std::vector<FiniteTimeAction*> retainAll(const std::vector<FiniteTimeAction*>& actions,
                                         float* totalDuration, bool sum) {
    std::vector<FiniteTimeAction*> kept;
    float total = 0.0f;
    for (FiniteTimeAction* a : actions) {
        if (!a) continue;
        a->retain();
        kept.push_back(a);
        total = sum ? total + a->getDuration() : std::max(total, a->getDuration());
    }
    *totalDuration = total;
    return kept;
}

void releaseAll(std::vector<FiniteTimeAction*>& actions) {
    for (FiniteTimeAction* a : actions) a->release();
    actions.clear();
}

} // namespace

DelayTime* DelayTime::create(float duration) {
    return autoreleased(new DelayTime(duration));
}

// ---- Sequence ----

Sequence* Sequence::createWithVector(const std::vector<FiniteTimeAction*>& actions) {
    auto* seq = new Sequence();
    float total = 0.0f;
    seq->_actions = retainAll(actions, &total, true);
    seq->setDuration(total);
    return autoreleased(seq);
}

Sequence::~Sequence() {
    releaseAll(_actions);
}

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _current = 0;
    _currentStarted = false;
    _leftover = 0.0f;
}

void Sequence::stop() {
    // Only a started child is stopped; one that step() has finished was stopped there already.
    if (_currentStarted && _current < _actions.size()) _actions[_current]->stop();
    _currentStarted = false;
    ActionInterval::stop();
}

void Sequence::step(float dt) {
    if (_done || !_target) return;
    _elapsed += dt;
    float slice = dt;
    // With children of 0.1 s and 0.5 s and a dt of 0.25, the first leaves about 0.15, which the
    // second receives within this same step.
    while (_current < _actions.size()) {
        FiniteTimeAction* action = _actions[_current];
        if (!_currentStarted) {
            action->startWithTarget(_target);
            _currentStarted = true;
        }
        action->step(slice);
        if (!_target) return; // stopped from inside the step
        if (!action->isDone()) return;
        slice = action->getLeftover();
        action->stop();
        _currentStarted = false;
        ++_current;
    }
    // An empty sequence comes straight here and passes on the whole dt.
    _done = true;
    _leftover = slice;
}

// ---- Spawn ----

Spawn* Spawn::createWithVector(const std::vector<FiniteTimeAction*>& actions) {
    auto* spawn = new Spawn();
    float total = 0.0f;
    spawn->_actions = retainAll(actions, &total, false);
    spawn->setDuration(total);
    return autoreleased(spawn);
}

Spawn::~Spawn() {
    releaseAll(_actions);
}

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _finished.assign(_actions.size(), false);
    _leftover = 0.0f;
    for (FiniteTimeAction* a : _actions) a->startWithTarget(target);
}

void Spawn::stop() {
    for (size_t i = 0; i < _actions.size(); ++i) {
        if (i < _finished.size() && !_finished[i]) {
            // Marked first, so that a stop() arriving again from within the child's own stop does
            // not stop it twice.
            _finished[i] = true;
            _actions[i]->stop();
        }
    }
    ActionInterval::stop();
}

void Spawn::step(float dt) {
    if (_done || !_target) return;
    _elapsed += dt;
    // Starts at the most that can be left, which is also the answer without members. Members of
    // 0.1 s and 0.2 s stepped by 0.25 leave about 0.15 and 0.05, and 0.05 is kept.
    float leftover = dt;
    bool allFinished = true;
    for (size_t i = 0; i < _actions.size(); ++i) {
        if (_finished[i]) continue;
        _actions[i]->step(dt);
        if (!_target) return;
        if (_actions[i]->isDone()) {
            // The member that ends last leaves the least time over.
            leftover = std::min(leftover, _actions[i]->getLeftover());
            _finished[i] = true;
            _actions[i]->stop();
        } else {
            allFinished = false;
        }
    }
    if (allFinished) {
        _done = true;
        _leftover = leftover;
    }
}

// ---- Repeat ----

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) {
    auto* repeat = new Repeat();
    repeat->_inner = action;
    if (action) action->retain();
    // Without an action the count becomes 0, which keeps startWithTarget() and step() away from
    // the null _inner.
    repeat->_times = action ? times : 0;
    repeat->setDuration(action ? action->getDuration() * static_cast<float>(times) : 0.0f);
    return autoreleased(repeat);
}

Repeat::~Repeat() {
    if (_inner) _inner->release();
}

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _count = 0;
    _leftover = 0.0f;
    _innerRunning = false;
    if (_times > 0) {
        _inner->startWithTarget(target);
        _innerRunning = true;
    }
}

void Repeat::stop() {
    if (_innerRunning) _inner->stop();
    _innerRunning = false;
    ActionInterval::stop();
}

void Repeat::step(float dt) {
    if (_done || !_target) return;
    _elapsed += dt;
    if (_times == 0) {
        _done = true;
        _leftover = dt;
        return;
    }
    float slice = dt;
    // One step can span several rounds: with an inner action of 0.1 s and a dt of 0.25, two rounds
    // finish and the third is started with about 0.05.
    for (;;) {
        if (!_innerRunning) {
            _inner->startWithTarget(_target);
            _innerRunning = true;
        }
        _inner->step(slice);
        if (!_target) return;
        if (!_inner->isDone()) return;
        slice = _inner->getLeftover();
        _inner->stop();
        _innerRunning = false;
        if (++_count >= _times) {
            _done = true;
            _leftover = slice;
            return;
        }
        // With nothing left of this step, the next round starts in the next one.
        if (slice <= 0.0f && _inner->getDuration() > 0.0f) return;
    }
}

// ---- RepeatForever ----

RepeatForever* RepeatForever::create(FiniteTimeAction* action) {
    // The other methods use _inner unchecked, so no object is made for a null action.
    if (!action) return nullptr;
    auto* repeat = new RepeatForever();
    repeat->_inner = action;
    action->retain();
    return autoreleased(repeat);
}

RepeatForever::~RepeatForever() {
    if (_inner) _inner->release();
}

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    _count = 0;
    _inner->startWithTarget(target);
}

void RepeatForever::stop() {
    // _target doubles as the running flag: the inner action is started along with it and, after
    // each round, restarted at once even when no time is left.
    if (_target) _inner->stop();
    Action::stop();
}

void RepeatForever::step(float dt) {
    if (!_target) return;
    float slice = dt;
    for (;;) {
        _inner->step(slice);
        if (!_target) return;
        if (!_inner->isDone()) return;
        slice = _inner->getLeftover();
        _inner->stop();
        ++_count;
        _inner->startWithTarget(_target);
        // A round without duration would loop for ever within one frame.
        if (_inner->getDuration() <= 0.0f || slice <= 0.0f) return;
    }
}

} // namespace engine
