#pragma once

#include "engine/actions/Action.h"

#include <vector>

namespace engine {

// Waits.
class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    explicit DelayTime(float duration) : ActionInterval(duration) {}
};

// Runs its actions one after the other; each starts in the step in which the previous one
// ends and receives that step's leftover time.
class Sequence : public ActionInterval {
public:
    // Null entries are skipped, so a trailing nullptr is harmless.
    template <typename... Actions> static Sequence* create(Actions... actions) {
        return createWithVector({static_cast<FiniteTimeAction*>(actions)...});
    }
    static Sequence* createWithVector(const std::vector<FiniteTimeAction*>& actions);
    ~Sequence() override;

    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    float getLeftover() const override { return _leftover; }

private:
    Sequence() = default;
    std::vector<FiniteTimeAction*> _actions; // one reference each
    size_t _current = 0;
    bool _currentStarted = false;
    float _leftover = 0.0f;
};

// Runs its actions together; done when the longest is.
class Spawn : public ActionInterval {
public:
    template <typename... Actions> static Spawn* create(Actions... actions) {
        return createWithVector({static_cast<FiniteTimeAction*>(actions)...});
    }
    static Spawn* createWithVector(const std::vector<FiniteTimeAction*>& actions);
    ~Spawn() override;

    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    float getLeftover() const override { return _leftover; }

private:
    Spawn() = default;
    std::vector<FiniteTimeAction*> _actions;
    std::vector<bool> _finished;
    float _leftover = 0.0f;
};

// Runs an action `times` times back to back.
class Repeat : public ActionInterval {
public:
    static Repeat* create(FiniteTimeAction* action, unsigned times);
    ~Repeat() override;

    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    float getLeftover() const override { return _leftover; }
    unsigned getCompletedCount() const { return _count; }

private:
    Repeat() = default;
    FiniteTimeAction* _inner = nullptr;
    unsigned _times = 0;
    unsigned _count = 0;
    bool _innerRunning = false;
    float _leftover = 0.0f;
};

// Runs an action again and again until stopped. An action without duration runs once per
// frame.
class RepeatForever : public Action {
public:
    static RepeatForever* create(FiniteTimeAction* action);
    ~RepeatForever() override;

    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override { return false; }
    unsigned getCompletedCount() const { return _count; }

private:
    RepeatForever() = default;
    FiniteTimeAction* _inner = nullptr;
    unsigned _count = 0;
};

} // namespace engine
