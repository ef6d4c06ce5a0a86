#include "engine/actions/ActionManager.h"

#include "engine/actions/Action.h"
#include "engine/scene/Node.h"

#include <algorithm>

namespace engine {

ActionManager::~ActionManager() {
    removeAllActions();
}

ActionManager::Entry* ActionManager::find(const Node* target) const {
    auto it = _byTarget.find(target);
    return it == _byTarget.end() ? nullptr : it->second;
}

bool ActionManager::addAction(Action* action, Node* target, bool paused) {
    // One action object drives one target at a time; a running one has its target set.
    if (!action || !target || action->getTarget()) return false;
    Entry* entry = find(target);
    if (!entry) {
        entry = new Entry{target, {}, 0, paused, _entries.size()};
        target->retain();
        _byTarget.emplace(target, entry);
        _entries.push_back(entry);
    }
    action->retain();
    entry->slots.push_back(Slot{action, _frame, false});
    ++entry->live;
    action->startWithTarget(target);
    return true;
}

void ActionManager::markRemoved(Entry& entry, Slot& slot) {
    if (slot.removed) return;
    slot.removed = true;
    --entry.live;
    _dirty = true;
    // Stopping may run code that reaches this manager again, so the entry is looked up anew.
    const Node* target = entry.target;
    // Stopping mid-step is how a composite learns that it must not go on.
    if (slot.action->getTarget()) slot.action->stop();
    if (!_updating) sweepEntry(find(target));
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    for (Entry* entry : _entries) {
        if (!entry) continue;
        for (Slot& slot : entry->slots) {
            if (slot.action == action && !slot.removed) {
                markRemoved(*entry, slot);
                return;
            }
        }
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    Entry* entry = find(target);
    if (!entry) return;
    // Hold the target: stopping an action can run code that drops the last other reference.
    const bool updating = _updating;
    _updating = true;
    for (size_t i = 0; i < entry->slots.size(); ++i) {
        if (!entry->slots[i].removed) markRemoved(*entry, entry->slots[i]);
    }
    _updating = updating;
    if (!_updating) sweepEntry(find(target));
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    Entry* entry = find(target);
    if (!entry) return;
    for (size_t i = 0; i < entry->slots.size(); ++i) {
        Slot& slot = entry->slots[i];
        if (!slot.removed && slot.action->getTag() == tag) {
            markRemoved(*entry, slot);
            return;
        }
    }
}

void ActionManager::removeAllActionsByTag(int tag, Node* target) {
    Entry* entry = find(target);
    if (!entry) return;
    const bool updating = _updating;
    _updating = true;
    for (size_t i = 0; i < entry->slots.size(); ++i) {
        Slot& slot = entry->slots[i];
        if (!slot.removed && slot.action->getTag() == tag) markRemoved(*entry, slot);
    }
    _updating = updating;
    if (!_updating) sweepEntry(find(target));
}

void ActionManager::removeAllActions() {
    const bool updating = _updating;
    _updating = true;
    for (size_t e = 0; e < _entries.size(); ++e) {
        Entry* entry = _entries[e];
        if (!entry) continue;
        for (size_t i = 0; i < entry->slots.size(); ++i) {
            if (!entry->slots[i].removed) markRemoved(*entry, entry->slots[i]);
        }
    }
    _updating = updating;
    if (!_updating) sweep();
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    Entry* entry = find(target);
    if (!entry) return nullptr;
    for (const Slot& slot : entry->slots)
        if (!slot.removed && slot.action->getTag() == tag) return slot.action;
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    Entry* entry = find(target);
    return entry ? entry->live : 0;
}

size_t ActionManager::getNumberOfRunningActions() const {
    size_t n = 0;
    for (const Entry* entry : _entries)
        if (entry) n += entry->live;
    return n;
}

void ActionManager::moveTarget(Node* target, ActionManager& to) {
    if (&to == this || _updating || to._updating) return;
    Entry* entry = find(target);
    if (!entry || entry->live == 0) return;
    Entry* dest = to.find(target);
    if (!dest) {
        dest = new Entry{target, {}, 0, entry->paused, to._entries.size()};
        target->retain();
        to._byTarget.emplace(target, dest);
        to._entries.push_back(dest);
    }
    for (Slot& slot : entry->slots) {
        if (slot.removed) continue;
        // The action keeps its target and progress; only the manager that steps it changes.
        slot.action->retain();
        dest->slots.push_back(Slot{slot.action, to._frame, false});
        ++dest->live;
        slot.removed = true;
        --entry->live;
    }
    _dirty = true;
    sweepEntry(entry);
}

void ActionManager::pauseTarget(Node* target) {
    if (Entry* entry = find(target)) entry->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (Entry* entry = find(target)) entry->paused = false;
}

bool ActionManager::isTargetPaused(const Node* target) const {
    Entry* entry = find(target);
    return entry && entry->paused;
}

void ActionManager::update(float dt) {
    if (_updating) return; // not re-entrant
    _updating = true;
    // Entries and slots appended during the pass belong to this frame and are skipped, so
    // indices stay valid and nothing is freed until the sweep.
    const size_t entryCount = _entries.size();
    for (size_t e = 0; e < entryCount; ++e) {
        Entry* entry = _entries[e];
        if (!entry || entry->paused || entry->live == 0) continue;
        for (size_t i = 0; i < entry->slots.size(); ++i) {
            if (entry->paused) break; // paused by an earlier action of this node
            Slot& slot = entry->slots[i];
            if (slot.removed || slot.frameAdded >= _frame) continue;
            Action* action = slot.action;
            action->step(dt);
            // `slot` may have moved if the step started another action on this node.
            Slot& after = entry->slots[i];
            if (!after.removed && action->isDone()) markRemoved(*entry, after);
        }
    }
    _updating = false;
    if (_dirty || _holes != 0) sweep();
}

void ActionManager::compactSlots(Entry& entry, std::vector<Ref*>& toRelease) {
    auto& slots = entry.slots;
    size_t k = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].removed)
            toRelease.push_back(slots[i].action);
        else
            slots[k++] = slots[i];
    }
    slots.resize(k);
}

void ActionManager::sweepEntry(Entry* entry) {
    if (_updating || !entry) return;
    std::vector<Ref*> toRelease;
    compactSlots(*entry, toRelease);
    if (entry->slots.empty()) {
        _byTarget.erase(entry->target);
        _entries[entry->index] = nullptr;
        ++_holes;
        toRelease.push_back(entry->target);
        delete entry;
    }
    // Holes are closed with the frame's sweep; a long run of removals without a frame closes
    // them once they outnumber the entries.
    if (_holes > 64 && _holes * 2 > _entries.size()) {
        _dirty = true;
        sweep();
    }
    // Releasing may destroy nodes, whose destructors call back into this manager; the lists
    // are consistent by now.
    for (Ref* r : toRelease) r->release();
}

void ActionManager::sweep() {
    if (_updating || (!_dirty && _holes == 0)) return;
    _dirty = false;
    _holes = 0;
    std::vector<Ref*> toRelease;
    size_t keep = 0;
    for (size_t e = 0; e < _entries.size(); ++e) {
        Entry* entry = _entries[e];
        if (!entry) continue;
        compactSlots(*entry, toRelease);
        if (entry->slots.empty()) {
            _byTarget.erase(entry->target);
            toRelease.push_back(entry->target);
            delete entry;
        } else {
            entry->index = keep;
            _entries[keep++] = entry;
        }
    }
    _entries.resize(keep);
    // Releasing may destroy nodes, whose destructors call back into this manager; the lists
    // are consistent by now, and such a call finds nothing left to remove.
    for (Ref* r : toRelease) r->release();
}

} // namespace engine
