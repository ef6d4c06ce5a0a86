#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace engine {

class Action;
class Node;
class Ref;

// Runs every node's actions once per frame. It holds a reference on each action and on each
// target that has actions. Nothing is freed while the actions are being stepped: an action
// stopped from inside a callback (even by removing its own node) is only marked, and the
// references are dropped after the pass.
class ActionManager {
public:
    ActionManager() = default;
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    // Starts the action on the target. A paused target keeps it paused until resumed. False
    // (nothing changes) for a null argument or an action that is already running.
    bool addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeAllActionsFromTarget(Node* target);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsByTag(int tag, Node* target);
    void removeAllActions();
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    size_t getNumberOfRunningActions() const;

    // Hands the target's running actions to the other manager, progress and pause state
    // included; does nothing while either manager is stepping.
    void moveTarget(Node* target, ActionManager& to);

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    bool isTargetPaused(const Node* target) const;

    // Starts a new frame: actions added from now on first tick in the next frame.
    void beginFrame() { ++_frame; }
    void update(float dt);

private:
    struct Slot {
        Action* action;
        uint64_t frameAdded;
        bool removed;
    };
    struct Entry {
        Node* target;
        std::vector<Slot> slots;
        size_t live = 0;
        bool paused = false;
        size_t index = 0; // where it stands in _entries
    };

    Entry* find(const Node* target) const;
    void markRemoved(Entry& entry, Slot& slot);
    // Drops the entry's removed slots, handing their actions to be released.
    static void compactSlots(Entry& entry, std::vector<Ref*>& toRelease);
    // Frees what was removed from every entry and closes the holes; once per frame.
    void sweep();
    // Frees what was removed from one entry, leaving a hole in _entries when it empties, so that
    // a removal between frames costs what that target holds, not what the whole scene holds.
    void sweepEntry(Entry* entry);

    std::unordered_map<const Node*, Entry*> _byTarget;
    // In the order targets first received an action; null where an entry emptied between
    // frames (closed by the next sweep).
    std::vector<Entry*> _entries;
    size_t _holes = 0;
    uint64_t _frame = 0;
    bool _updating = false;
    bool _dirty = false;
};

} // namespace engine
