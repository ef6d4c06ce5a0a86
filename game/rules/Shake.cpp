/*
 * Displaces a node with smooth noise through its additional transform. Starting draws a random
 * seed, each update samples the noise at two points that drift with progress and sets the result
 * as a translation, and the final update or stop clears the transform again. The seed is set only
 * in startWithTarget, so that has to run before the updates.
 */
#include "game/rules/Shake.h"

#include "engine/base/Math.h"
#include "engine/base/Random.h"
#include "engine/scene/Node.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace iocore {

// clang-format off
const int8_t Shake::grad3[12][3] = {
    {1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0},
    {1, 0, 1}, {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1},
    {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1},
};

#define ZORVO_PERMUTATION                                                                       \
    151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140, 36, 103, 30,    \
    69, 142, 8, 99, 37, 240, 21, 10, 23, 190, 6, 148, 247, 120, 234, 75, 0, 26, 197, 62, 94,    \
    252, 219, 203, 117, 35, 11, 32, 57, 177, 33, 88, 237, 149, 56, 87, 174, 20, 125, 136, 171,  \
    168, 68, 175, 74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, 231, 83, 111, 229, 122, 60, \
    211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54, 65, 25, 63, 161, 1,    \
    216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169, 200, 196, 135, 130, 116, 188, 159, 86,    \
    164, 100, 109, 198, 173, 186, 3, 64, 52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, \
    255, 82, 85, 212, 207, 206, 59, 227, 47, 16, 58, 17, 182, 189, 28, 42, 223, 183, 170, 213,  \
    119, 248, 152, 2, 44, 154, 163, 70, 221, 153, 101, 155, 167, 43, 172, 9, 129, 22, 39, 253,  \
    19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104, 218, 246, 97, 228, 251, 34, 242,   \
    193, 238, 210, 144, 12, 191, 179, 162, 241, 81, 51, 145, 235, 249, 14, 239, 107, 49, 192,   \
    214, 31, 181, 199, 106, 157, 184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138,    \
    236, 205, 93, 222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180

// The largest index in noise is 255 + 1 + 255 = 511, which needs the second copy.
const uint8_t Shake::perm[512] = {ZORVO_PERMUTATION, ZORVO_PERMUTATION};
#undef ZORVO_PERMUTATION
// clang-format on

namespace {

// The largest f32 below 1000, so that the seed stays inside [-1000, 1000) even when the draw
// rounds up.
const float SEED_LIMIT = std::nextafter(1000.0f, 0.0f);

// The cast truncates towards zero, so negative fractions need one less: -1.5 becomes -1, then -2,
// while -2.0 stays -2.
int fastFloor(float x) {
    const int i = static_cast<int>(x);
    return x < static_cast<float>(i) ? i - 1 : i;
}

float corner(int gradient, float x, float y) {
    float t = 0.5f - x * x - y * y;
    // Beyond a squared distance of 0.5 the corner has no influence; without this return the
    // squaring below would turn a negative t into a positive weight.
    if (t < 0.0f) return 0.0f;
    t *= t;
    return t * t * (Shake::grad3[gradient][0] * x + Shake::grad3[gradient][1] * y);
}

} // namespace

Shake* Shake::create(float duration, float speed, float magnitude) {
    auto* shake = new Shake();
    if (!shake->initWithDuration(duration, speed, magnitude)) {
        shake->release();
        return nullptr;
    }
    shake->autorelease();
    return shake;
}

bool Shake::initWithDuration(float duration, float speed, float magnitude) {
    if (!std::isfinite(duration) || !std::isfinite(speed) || !std::isfinite(magnitude))
        return false;
    setDuration(duration);
    _speed = speed;
    _magnitude = magnitude;
    return true;
}

Shake* Shake::clone() const {
    return create(getDuration(), _speed, _magnitude);
}

void Shake::startWithTarget(engine::Node* target) {
    ActionInterval::startWithTarget(target);
    // One 32-bit draw scaled onto [-1000, 1000).
    const uint32_t draw = static_cast<uint32_t>(engine::sharedRandomEngine()());
    // Computed in double because a float cannot hold every 32-bit draw; a draw of 2147483648 gives
    // unit 0.5 and seed 0.
    const double unit = static_cast<double>(draw) * (1.0 / 4294967296.0);
    _seed = std::min(static_cast<float>(unit * 2000.0 - 1000.0), SEED_LIMIT);
}

void Shake::update(float t) {
    if (!_target) return;
    // The end is judged by elapsed time rather than t, and the transform is removed instead of
    // being left as a zero translation.
    if (_elapsed + engine::ACTION_TIME_EPSILON >= getDuration()) {
        _target->clearAdditionalTransform();
        return;
    }
    // Speed is the distance covered along each noise axis over the whole duration, not per second.
    // With seed 200, speed 10 and t 0.5 the samples lie at (205, 1205) and (1205, 205).
    const float b = _speed * t;
    const float nx = noise(_seed + b, _seed + 1000.0f + b);
    const float ny = noise(_seed + 1000.0f + b, _seed + b);
    const float fade = 2.0f * t - 1.0f;
    // At t 0.25 damping is 1, at t 0.75 it is 0.5; the cap keeps it from going negative if t
    // exceeds 1.
    const float damping = fade < 0.0f ? 1.0f : 1.0f - std::min(fade, 1.0f);
    const float k = damping * _magnitude;
    _target->setAdditionalTransform(engine::AffineTransform::translation(nx * k, ny * k));
}

void Shake::stop() {
    if (_target) _target->clearAdditionalTransform();
    ActionInterval::stop();
}

float Shake::noise(float xin, float yin) {
    // Which simplex cell the point is in: skew the input space onto the square grid.
    const float s = (xin + yin) * F2;
    const int i = fastFloor(xin + s);
    const int j = fastFloor(yin + s);
    const float t = static_cast<float>(i + j) * G2;
    // Offsets from the cell's first corner, unskewed back.
    const float x0 = xin - (static_cast<float>(i) - t);
    const float y0 = yin - (static_cast<float>(j) - t);
    // The middle corner: the lower triangle (x0 > y0) goes along x first.
    const int i1 = x0 > y0 ? 1 : 0;
    const int j1 = x0 > y0 ? 0 : 1;
    // Each grid step taken adds G2 back to both offsets: once for the middle corner, twice for the
    // far one.
    const float x1 = x0 - static_cast<float>(i1) + G2;
    const float y1 = y0 - static_cast<float>(j1) + G2;
    const float x2 = x0 - 1.0f + 2.0f * G2;
    const float y2 = y0 - 1.0f + 2.0f * G2;

    // The mask also brings negative cells into the table (-1 becomes 255), so the gradients repeat
    // every 256 cells.
    const int ii = i & 255;
    const int jj = j & 255;
    const int g0 = perm[ii + perm[jj]] % 12;
    const int g1 = perm[ii + i1 + perm[jj + j1]] % 12;
    const int g2 = perm[ii + 1 + perm[jj + 1]] % 12;

    // Scaled so that the result stays within [-1, 1].
    return 70.0f * (corner(g0, x0, y0) + corner(g1, x1, y1) + corner(g2, x2, y2));
}

} // namespace iocore
