#pragma once

#include "engine/base/Math.h"
#include "engine/scene/MotionStreak.h"

#include <string>

namespace iocore {

// A player's boost trail: a motion streak whose fade rate glides from one value to another over
// a set time, so the trail can lengthen quickly when a boost starts and shrink away after it
// stops. Its owner advances it; the engine's own per-frame update is off.
class Streak : public engine::MotionStreak {
public:
    // Fade time 5 s, minimum segment 7.5, the given width and colour, the white texture.
    // Null when the streak cannot be made.
    static Streak* create(float stroke, const engine::Color3B& color);

    using engine::MotionStreak::init;
    bool init(float stroke, const engine::Color3B& color);

    // Starts a transition from the current fade rate to `target` over `duration` seconds. A
    // duration that is not positive arrives in the next advance; a target that is not a
    // number (a player with no size yet) is ignored.
    void transitionFadeRate(float target, float duration);

    // Advances the trail, then the fade-rate transition while it is not finished.
    void update(float dt) override;

    float getStartFadeRate() const { return _startFadeRate; }
    float getTargetFadeRate() const { return _targetFadeRate; }
    float getTransitionProgress() const { return _progress; }
    float getTransitionDuration() const { return _duration; }

    static constexpr float FADE_TIME = 5.0f;
    static constexpr float MIN_SEGMENT = 7.5f;

private:
    float _startFadeRate = 0.0f;
    float _targetFadeRate = 0.0f;
    // Starts past the end: a fresh trail keeps its creation rate until told otherwise.
    float _progress = 2.0f;
    float _duration = 1.0f;
};

} // namespace iocore
