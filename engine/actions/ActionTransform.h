#pragma once

#include "engine/actions/Action.h"
#include "engine/base/Math.h"

namespace engine {

// Moves to a point; the last step lands exactly on it.
class MoveTo : public ActionInterval {
public:
    static MoveTo* create(float duration, const Vec2& position);
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    using ActionInterval::ActionInterval;
    Vec2 _start, _end;
};

// Moves by an offset. Moves by stack: position changes made by others while it runs are kept.
class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, const Vec2& delta);
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    using ActionInterval::ActionInterval;
    Vec2 _delta, _start, _previous;
};

// Scales to a value; the last step lands exactly on it.
class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale) { return create(duration, scale, scale); }
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    using ActionInterval::ActionInterval;
    float _startX = 1, _startY = 1, _endX = 1, _endY = 1;
};

// Multiplies the scale at the start by a factor.
class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float duration, float factor) {
        return create(duration, factor, factor);
    }
    static ScaleBy* create(float duration, float factorX, float factorY);
    void startWithTarget(Node* target) override;

private:
    using ScaleTo::ScaleTo;
    float _factorX = 1, _factorY = 1;
};

// Rotates (clockwise degrees) to an angle the short way round.
class RotateTo : public ActionInterval {
public:
    static RotateTo* create(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    using ActionInterval::ActionInterval;
    float _angle = 0, _start = 0, _diff = 0;
};

// Rotates by an angle (clockwise degrees).
class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    using ActionInterval::ActionInterval;
    float _delta = 0, _start = 0;
};

} // namespace engine
