#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class Node;
class Ref;

// Per-frame updates and keyed timed callbacks, grouped by target. Each frame runs the updates
// (in the order they were scheduled), then the callbacks. A target keeps its schedules while
// paused; they simply do not tick. Schedules made during a frame first tick in the next one.
// Interval callbacks carry time over: a 0.3 s callback fires at 0.3, 0.6, 0.9 s of accumulated
// frame time, several times in one long frame if need be.
class Scheduler {
public:
    static constexpr unsigned REPEAT_FOREVER = std::numeric_limits<unsigned>::max();

    Scheduler() = default;
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Calls target->update(dt) every frame.
    void scheduleUpdate(Node* target, bool paused);
    void unscheduleUpdate(Node* target);
    bool isUpdateScheduled(const Node* target) const;

    // Calls `callback` every `interval` seconds (0: every frame) after an initial `delay`;
    // `repeat` extra times after the first (REPEAT_FOREVER: until unscheduled). The target
    // (may be null) groups the schedules for pausing and removal and is kept alive during its
    // callbacks. The same key on the same target replaces the earlier schedule.
    void schedule(std::function<void(float)> callback, Ref* target, float interval, unsigned repeat,
                  float delay, bool paused, const std::string& key);
    void unschedule(const std::string& key, const Ref* target);
    bool isScheduled(const std::string& key, const Ref* target) const;
    void unscheduleAllForTarget(const Ref* target);
    void unscheduleAll();

    // Hands the target's update and callbacks to the other scheduler, with the time they have
    // accumulated; does nothing while either scheduler is stepping.
    void moveTarget(Ref* target, Scheduler& to);

    void pauseTarget(const Ref* target);
    void resumeTarget(const Ref* target);
    bool isTargetPaused(const Ref* target) const;

    void beginFrame() { ++_frame; }
    void update(float dt);

private:
    struct Timer {
        std::function<void(float)> callback;
        std::string key;
        float interval;
        float untilNext; // time left to the next call
        float accumulated = 0.0f;
        unsigned remaining; // calls left after the next one
        uint64_t frameAdded;
        bool removed = false;
    };
    struct Entry {
        Ref* target = nullptr;
        Node* updateNode = nullptr; // set while update is scheduled
        uint64_t updateFrame = 0;
        std::vector<std::unique_ptr<Timer>> timers;
        bool paused = false;
        bool dead = false;
    };

    Entry* find(const Ref* target) const;
    Entry& obtain(Ref* target, bool paused);
    void runTimers(Entry& entry, float dt);
    void sweep();

    std::unordered_map<const Ref*, Entry*> _byTarget;
    std::vector<Entry*> _entries;
    uint64_t _frame = 0;
    bool _updating = false;
};

} // namespace engine
