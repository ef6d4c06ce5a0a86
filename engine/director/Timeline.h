#pragma once

#include "engine/base/Ref.h"

#include <memory>

namespace engine {

class ActionManager;
class Node;
class Scheduler;

// The clockwork of a part of the scene tree: the scheduler and the action manager its nodes
// register with. The Director has one for everything; a subtree that keeps its own time (a
// world stepped apart from the screen) is given another with Node::setTimeline, and whoever
// owns that subtree steps it.
class Timeline : public Ref {
public:
    static Timeline* create();

    // The Director's own one is made with `subtree` false.
    explicit Timeline(bool subtree = true);
    ~Timeline() override;
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;

    Scheduler* getScheduler() const { return _scheduler.get(); }
    ActionManager* getActionManager() const { return _actionManager.get(); }

    // One frame: the updates and timed callbacks, then the actions.
    void step(float dt);

    // Moves what the target registered here (actions, its update, keyed callbacks) to the other
    // timeline, keeping their progress. Nothing moves while either one is in the middle of its
    // own step; the registrations then stay where they are.
    void moveTarget(Node* target, Timeline& to);

    // How many timelines other than the Director's exist; while there are none no node can be
    // registered anywhere else, so the tree needs no re-binding when it changes.
    static int countOfSubtreeTimelines();

    // While one lives, nodes made or changed on this thread outside any subtree with a timeline
    // of its own use `timeline` instead of the Director's: the owner of a world stepped off the
    // screen thread (a game server's room) holds one whenever it works on that world, so that
    // the creatures it makes register with the world's timeline from the start and never with
    // the Director's, which other threads' worlds would share.
    class ThreadScope {
    public:
        explicit ThreadScope(Timeline* timeline);
        ~ThreadScope();
        ThreadScope(const ThreadScope&) = delete;
        ThreadScope& operator=(const ThreadScope&) = delete;

    private:
        Timeline* _previous;
    };
    // This thread's stand-in for the Director's timeline, or null.
    static Timeline* threadDefault();

private:
    std::unique_ptr<Scheduler> _scheduler;
    std::unique_ptr<ActionManager> _actionManager;
    bool _subtree;
};

} // namespace engine
