/*
 * Pairs a scheduler with an action manager and steps them as one clock. step() opens the new frame
 * on both before it updates either, then runs callbacks ahead of actions. A per-thread default,
 * set and restored by ThreadScope, names the timeline to use in place of the Director's.
 */
#include "engine/director/Timeline.h"

#include "engine/actions/ActionManager.h"
#include "engine/director/Scheduler.h"
#include "engine/scene/Node.h"

#include <atomic>

namespace engine {

namespace {
// Atomic: worlds with their own timelines are made and stepped on several threads.
std::atomic<int> subtreeTimelines{0};
} // namespace

Timeline* Timeline::create() {
    auto* timeline = new Timeline();
    timeline->autorelease();
    return timeline;
}

Timeline::Timeline(bool subtree)
    : _scheduler(std::make_unique<Scheduler>()), _actionManager(std::make_unique<ActionManager>()),
      _subtree(subtree) {
    // The destructor makes the same test before it counts down, so the total stays balanced.
    if (_subtree) ++subtreeTimelines;
}

Timeline::~Timeline() {
    // Actions first: finishing them may release nodes whose destructors unschedule here.
    _actionManager->removeAllActions();
    _scheduler->unscheduleAll();
    if (_subtree) --subtreeTimelines;
}

void Timeline::step(float dt) {
    _scheduler->beginFrame();
    _actionManager->beginFrame();
    _scheduler->update(dt);
    _actionManager->update(dt);
}

void Timeline::moveTarget(Node* target, Timeline& to) {
    if (&to == this || !target) return;
    _actionManager->moveTarget(target, *to._actionManager);
    _scheduler->moveTarget(target, *to._scheduler);
}

namespace {
thread_local Timeline* t_threadDefault = nullptr;
} // namespace

// Scopes nest: each remembers the default it covered, so they must end in reverse order and on the
// thread that opened them.
Timeline::ThreadScope::ThreadScope(Timeline* timeline) : _previous(t_threadDefault) {
    t_threadDefault = timeline;
}

Timeline::ThreadScope::~ThreadScope() {
    t_threadDefault = _previous;
}

Timeline* Timeline::threadDefault() {
    return t_threadDefault;
}

int Timeline::countOfSubtreeTimelines() {
    return subtreeTimelines.load();
}

} // namespace engine
