#pragma once

#include "engine/actions/Action.h"

namespace engine {

// Runs an interval action along a curve of its own time: the wrapped action sees the eased
// clock, so sequences and other composites can be eased too.
class ActionEase : public ActionInterval {
public:
    ~ActionEase() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;

protected:
    ActionEase(ActionInterval* inner, float rate);
    // Maps progress in [0, 1] to eased progress in [0, 1]; must not decrease.
    virtual float ease(float t) const = 0;

    ActionInterval* _inner; // one reference
    float _rate;
    float _innerTime = 0.0f;
};

// Slow start: t^rate.
class EaseIn : public ActionEase {
public:
    static EaseIn* create(ActionInterval* action, float rate);

protected:
    using ActionEase::ActionEase;
    float ease(float t) const override;
};

// Slow end: t^(1/rate).
class EaseOut : public ActionEase {
public:
    static EaseOut* create(ActionInterval* action, float rate);

protected:
    using ActionEase::ActionEase;
    float ease(float t) const override;
};

// Slow start and end.
class EaseInOut : public ActionEase {
public:
    static EaseInOut* create(ActionInterval* action, float rate);

protected:
    using ActionEase::ActionEase;
    float ease(float t) const override;
};

} // namespace engine
