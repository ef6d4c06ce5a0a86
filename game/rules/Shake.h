#pragma once

#include "engine/actions/Action.h"

#include <cstdint>

namespace iocore {

// Jitters its target for a fixed time with two-dimensional simplex noise: the target keeps its
// own transform and gets an additional translation on top, at full strength for the first half
// of the duration and fading linearly to nothing at the end. The egg of a bomb shakes with it
// while the fuse burns.
class Shake : public engine::ActionInterval {
public:
    // Skew and unskew factors of the two-dimensional simplex grid, (sqrt(3) - 1) / 2 and
    // (3 - sqrt(3)) / 6 as f32.
    static constexpr float F2 = 0.3660254f;
    static constexpr float G2 = 0.21132487f;
    // The twelve gradient directions (the edges of a cube); the noise uses the first two
    // components.
    static const int8_t grad3[12][3];
    // The classic permutation of 0..255, stored twice so that lookups need no wrapping.
    static const uint8_t perm[512];

    // Autoreleased; null when the values cannot make an action.
    static Shake* create(float duration, float speed, float magnitude);
    bool initWithDuration(float duration, float speed, float magnitude);
    // A new, autoreleased shake with the same duration, speed and magnitude (not yet started).
    Shake* clone() const;

    // Draws the noise seed from the engine's shared generator.
    void startWithTarget(engine::Node* target) override;
    void update(float t) override;
    // A shake stopped early (the egg's animation restarted) leaves the target in place.
    void stop() override;

    // Two-dimensional simplex noise in [-1, 1]; noise(0, 0) is 0.
    static float noise(float x, float y);

    float getSpeed() const { return _speed; }
    float getMagnitude() const { return _magnitude; }
    float getSeed() const { return _seed; }

private:
    Shake() = default;

    float _speed = 0.0f;
    float _magnitude = 0.0f;
    float _seed = 0.0f;
};

} // namespace iocore
