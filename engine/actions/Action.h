#pragma once

#include "engine/base/Ref.h"

namespace engine {

class Node;

// A timed change applied to a node. The action manager starts it on its target, steps it by
// each frame's time until it is done, then stops it. Time is exact: an interval completes in
// the first step whose accumulated time reaches its duration, and the part of that step past
// the end (the leftover) goes to whatever follows it in a sequence or repeat.
class Action : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    virtual void startWithTarget(Node* target) { _target = target; }
    // Detaches from the target; composites stop their running children. Called once when the
    // action finishes or is removed.
    virtual void stop() { _target = nullptr; }
    // Advances by dt seconds.
    virtual void step(float dt) = 0;
    virtual bool isDone() const = 0;
    // Time of the last step that lay past the action's end (0 while running).
    virtual float getLeftover() const { return 0.0f; }

    Node* getTarget() const { return _target; }
    int getTag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }

protected:
    Action() = default;

    Node* _target = nullptr; // not retained: the action manager keeps the target alive
    int _tag = INVALID_TAG;
};

// An action with a known duration (instants have 0).
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return _duration; }
    void setDuration(float duration) { _duration = duration < 0.0f ? 0.0f : duration; }

protected:
    FiniteTimeAction() = default;
    float _duration = 0.0f;
};

// Comparisons of accumulated time against a duration allow this much float rounding, so that
// ten steps of 0.1 s complete a 1 s interval.
inline constexpr float ACTION_TIME_EPSILON = 1e-6f;

// Base of everything that runs over time. A custom action derives from it, passes its
// duration to the constructor and overrides update(t), which receives the progress t in
// [0, 1] (exactly 1 on the final step); startWithTarget may be overridden to read the
// target's starting state (call the base first).
class ActionInterval : public FiniteTimeAction {
public:
    explicit ActionInterval(float duration = 0.0f) { setDuration(duration); }

    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return _done; }
    float getLeftover() const override;
    // Progress in [0, 1].
    virtual void update(float t) {}

    float getElapsed() const { return _elapsed; }

protected:
    float _elapsed = 0.0f;
    bool _done = false;
};

// Happens at once when first stepped; the whole step's time is its leftover.
class ActionInstant : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return _done; }
    float getLeftover() const override { return _leftover; }
    // What the action does.
    virtual void execute() {}

protected:
    ActionInstant() = default;
    bool _done = false;
    float _leftover = 0.0f;
};

} // namespace engine
