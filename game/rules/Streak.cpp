/*
 * Draws a ribbon trail whose fade rate can glide to a new value: transitionFadeRate records the
 * two ends and restarts the progress, and update blends between them.
 */
#include "game/rules/Streak.h"

#include "engine/render/TextureCache.h"
#include "game/app/Res.h"
#include "game/simulation/Geometry.h"

#include <cmath>

namespace iocore {

Streak* Streak::create(float stroke, const engine::Color3B& color) {
    return engine::createNode<Streak>(stroke, color);
}

bool Streak::init(float stroke, const engine::Color3B& color) {
    // A missing texture still leaves a plain ribbon rather than no trail at all.
    engine::Texture2D* texture = engine::TextureCache::shared().addImage(Res::WHITE_32X32);
    if (!initWithFade(FADE_TIME, MIN_SEGMENT, stroke, color, texture)) return false;
    setAutoUpdate(false);
    // Equal ends keep the rate unchanged until a transition is requested.
    _startFadeRate = getFadeRate();
    _targetFadeRate = getFadeRate();
    return true;
}

void Streak::transitionFadeRate(float target, float duration) {
    if (std::isnan(target)) return;
    // Starting from the current rate avoids a jump when a running transition is replaced.
    _startFadeRate = getFadeRate();
    _targetFadeRate = target;
    _duration = duration;
    _progress = 0.0f;
}

void Streak::update(float dt) {
    engine::MotionStreak::update(dt);
    if (_progress <= 1.0f) {
        // A duration of zero or less finishes in one update.
        float step = _duration > 0.0f ? dt / _duration : 1.0f;
        _progress = clamp(_progress + step, 0.0f, 1.0f);
        setFadeRate(float_lerp(_startFadeRate, _targetFadeRate, _progress));
    }
}

} // namespace iocore
