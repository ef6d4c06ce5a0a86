/*
 * Calls per-frame updates and timed callbacks for registered targets. Each target has one Entry,
 * found by pointer through _byTarget and run in order from _entries. Callbacks may schedule and
 * unschedule while update() walks these lists, so removal then only sets flags, and sweep() frees
 * the flagged records once _updating is false. beginFrame() has to come before update(): work
 * stamped with the current _frame is skipped, which holds new schedules back until the next frame.
 */
#include "engine/director/Scheduler.h"

#include "engine/actions/Action.h"
#include "engine/base/Ref.h"
#include "engine/scene/Node.h"

#include <algorithm>

namespace engine {

namespace {

// Keeps the target alive across a callback that might drop its last other reference; the
// final release waits until the pass is over.
class Hold {
public:
    explicit Hold(Ref* target, std::vector<Ref*>& deferred) : _target(target), _deferred(deferred) {
        if (_target) _target->retain();
    }
    ~Hold() {
        if (!_target) return;
        // A count of 1 means this hold has the last reference. It passes to the deferred list, so
        // the destructor runs after the pass and not between two callbacks.
        if (_target->getReferenceCount() == 1)
            _deferred.push_back(_target);
        else
            _target->release();
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    Ref* _target;
    std::vector<Ref*>& _deferred;
};

} // namespace

Scheduler::~Scheduler() {
    unscheduleAll();
}

Scheduler::Entry* Scheduler::find(const Ref* target) const {
    auto it = _byTarget.find(target);
    return it == _byTarget.end() || it->second->dead ? nullptr : it->second;
}

// The paused argument applies to a new or revived entry only; a live one keeps the state that
// pauseTarget() or resumeTarget() gave it.
Scheduler::Entry& Scheduler::obtain(Ref* target, bool paused) {
    if (Entry* entry = find(target)) return *entry;
    auto it = _byTarget.find(target);
    if (it != _byTarget.end()) {
        // A dead entry waiting for the sweep comes back to life.
        Entry* entry = it->second;
        // Reuse is needed because the dead record is still in _entries, and _byTarget can hold one
        // entry per target. Its old timers stay flagged as removed, so they do not come back with
        // it.
        entry->dead = false;
        entry->paused = paused;
        return *entry;
    }
    auto* entry = new Entry();
    entry->target = target;
    entry->paused = paused;
    _byTarget.emplace(target, entry);
    _entries.push_back(entry);
    return *entry;
}

void Scheduler::scheduleUpdate(Node* target, bool paused) {
    if (!target) return;
    Entry& entry = obtain(target, paused);
    if (entry.updateNode) return;
    entry.updateNode = target;
    entry.updateFrame = _frame;
}

void Scheduler::unscheduleUpdate(Node* target) {
    Entry* entry = find(target);
    if (!entry) return;
    entry->updateNode = nullptr;
    if (!_updating) sweep();
}

bool Scheduler::isUpdateScheduled(const Node* target) const {
    Entry* entry = find(target);
    return entry && entry->updateNode;
}

void Scheduler::schedule(std::function<void(float)> callback, Ref* target, float interval,
                         unsigned repeat, float delay, bool paused, const std::string& key) {
    if (!callback) return;
    Entry& entry = obtain(target, paused);
    for (auto& timer : entry.timers) {
        // Marked, not erased: the old callback may be the one running right now.
        if (!timer->removed && timer->key == key) timer->removed = true;
    }
    auto timer = std::make_unique<Timer>();
    timer->callback = std::move(callback);
    timer->key = key;
    timer->interval = std::max(0.0f, interval);
    // The delay replaces the first interval instead of adding to it: delay 2 and interval 0.5 fire
    // at 2, 2.5 and 3 seconds.
    timer->untilNext = delay > 0.0f ? delay : timer->interval;
    timer->remaining = repeat;
    timer->frameAdded = _frame;
    entry.timers.push_back(std::move(timer));
}

void Scheduler::unschedule(const std::string& key, const Ref* target) {
    Entry* entry = find(target);
    if (!entry) return;
    for (auto& timer : entry->timers)
        if (timer->key == key) timer->removed = true;
    if (!_updating) sweep();
}

bool Scheduler::isScheduled(const std::string& key, const Ref* target) const {
    Entry* entry = find(target);
    if (!entry) return false;
    for (const auto& timer : entry->timers)
        if (!timer->removed && timer->key == key) return true;
    return false;
}

void Scheduler::unscheduleAllForTarget(const Ref* target) {
    auto it = _byTarget.find(target);
    if (it == _byTarget.end()) return;
    Entry* entry = it->second;
    entry->updateNode = nullptr;
    for (auto& timer : entry->timers) timer->removed = true;
    entry->dead = true;
    if (!_updating) sweep();
}

void Scheduler::unscheduleAll() {
    for (Entry* entry : _entries) {
        entry->updateNode = nullptr;
        for (auto& timer : entry->timers) timer->removed = true;
        entry->dead = true;
    }
    if (!_updating) sweep();
}

void Scheduler::moveTarget(Ref* target, Scheduler& to) {
    if (&to == this || _updating || to._updating) return;
    Entry* entry = find(target);
    if (!entry) return;
    Entry& dest = to.obtain(target, entry->paused);
    if (entry->updateNode && !dest.updateNode) {
        dest.updateNode = entry->updateNode;
        dest.updateFrame = to._frame;
    }
    for (auto& timer : entry->timers) {
        if (timer->removed) continue;
        for (auto& other : dest.timers)
            if (!other->removed && other->key == timer->key) other->removed = true;
        // Frame counters of two schedulers are unrelated: a stamp of 500 carried into one at frame
        // 20 would keep the timer idle until that counter passed 500.
        timer->frameAdded = to._frame;
        dest.timers.push_back(std::move(timer));
    }
    // The timers moved out left null pointers behind, which the removal test in sweep() would
    // dereference.
    entry->timers.clear();
    entry->updateNode = nullptr;
    entry->dead = true;
    sweep();
}

void Scheduler::pauseTarget(const Ref* target) {
    if (Entry* entry = find(target)) entry->paused = true;
}

void Scheduler::resumeTarget(const Ref* target) {
    if (Entry* entry = find(target)) entry->paused = false;
}

bool Scheduler::isTargetPaused(const Ref* target) const {
    Entry* entry = find(target);
    return entry && entry->paused;
}

void Scheduler::update(float dt) {
    if (_updating) return;
    _updating = true;
    std::vector<Ref*> deferred;
    // Entries added by callbacks land beyond this count; indices below it stay valid because
    // sweep() does nothing during the pass.
    const size_t count = _entries.size();

    // Per-frame updates first, in the order they were scheduled.
    for (size_t e = 0; e < count; ++e) {
        Entry* entry = _entries[e];
        if (entry->dead || entry->paused || !entry->updateNode || entry->updateFrame >= _frame)
            continue;
        Hold hold(entry->target, deferred);
        entry->updateNode->update(dt);
    }

    // Then the timed callbacks.
    for (size_t e = 0; e < count; ++e) {
        Entry* entry = _entries[e];
        if (entry->dead || entry->paused || entry->timers.empty()) continue;
        Hold hold(entry->target, deferred);
        runTimers(*entry, dt);
    }

    // Must be lowered first, since sweep() returns at once while it is set. The deferred releases
    // follow the sweep, so a destructor that unschedules its target can sweep straight away.
    _updating = false;
    sweep();
    for (Ref* r : deferred) r->release();
}

void Scheduler::runTimers(Entry& entry, float dt) {
    // Index loop over stable pointers: callbacks may schedule more (appended, first run next
    // frame) or unschedule (marked).
    for (size_t i = 0; i < entry.timers.size(); ++i) {
        Timer* timer = entry.timers[i].get();
        if (timer->removed || timer->frameAdded >= _frame) continue;
        if (timer->untilNext <= 0.0f) {
            // Every frame.
            timer->callback(dt);
            // The callback may have unscheduled this timer or its whole target; the repeat count
            // no longer matters then.
            if (timer->removed || entry.dead) continue;
            if (timer->remaining == 0) {
                timer->removed = true;
            } else if (timer->remaining != REPEAT_FOREVER) {
                --timer->remaining;
            }
            continue;
        }
        timer->accumulated += dt;
        while (!timer->removed && !entry.dead && !entry.paused &&
               timer->accumulated + ACTION_TIME_EPSILON >= timer->untilNext) {
            // The callback is given the time it covers, not the frame's dt: with interval 0.3, a
            // 0.7 second frame calls it twice with 0.3 and carries about 0.1 over.
            const float covered = timer->untilNext;
            // The epsilon lets a call fire slightly early, where the plain difference would be
            // negative.
            timer->accumulated = std::max(0.0f, timer->accumulated - covered);
            timer->untilNext = timer->interval;
            const bool last = timer->remaining == 0;
            if (!last && timer->remaining != REPEAT_FOREVER) --timer->remaining;
            // Flagged before the call, so isScheduled() is already false inside the last callback
            // unless the key is scheduled again there.
            if (last) timer->removed = true;
            timer->callback(covered);
            // After the delay an every-frame timer fires once per frame from the next one.
            if (timer->untilNext <= 0.0f) {
                timer->accumulated = 0.0f;
                break;
            }
        }
    }
}

void Scheduler::sweep() {
    if (_updating) return;
    size_t keep = 0;
    for (size_t e = 0; e < _entries.size(); ++e) {
        Entry* entry = _entries[e];
        auto& timers = entry->timers;
        timers.erase(std::remove_if(timers.begin(), timers.end(),
                                    [](const std::unique_ptr<Timer>& t) { return t->removed; }),
                     timers.end());
        if (entry->dead || (!entry->updateNode && timers.empty())) {
            _byTarget.erase(entry->target);
            delete entry;
        } else {
            // Survivors slide down in place, which keeps the order in which targets were added and
            // so the order of the calls.
            _entries[keep++] = entry;
        }
    }
    _entries.resize(keep);
}

} // namespace engine
