#pragma once

#include "engine/base/Math.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace iocore {
class IRandom;
}

// Free geometry, interpolation, random and byte-decoding helpers of the rule code.
//
// The arithmetic is deliberately exact: which sums are f32 and which are widened to f64, the
// strict or inclusive comparisons and the order of the C library's rand() draws are all relied
// on by callers (spawn positions replayed from a seed, boundary contact in the blast test).
// Every random draw uses the shared C generator, never the engine's Mersenne Twister.

// The game's pi and two pi as f32 literals.
inline constexpr float PI_F = 3.1415927f;
inline constexpr float TWO_PI_F = 6.2831855f;

// Exact radian/degree factors for turning screen directions into node rotations; the rules'
// rad_to_deg / deg_to_rad keep their own rounded factors.
inline constexpr float RAD_TO_DEG = 57.29577951308232f;
inline constexpr float DEG_TO_RAD = 0.017453292519943295f;

// A spot of the arena as one 32-bit id: x in the high half, y in the low half, each as 16 bits.
// Bombs and pellets are named by where they lie this way, on the wire and in the food field.
inline constexpr uint32_t packPosition(int16_t x, int16_t y) {
    return (static_cast<uint32_t>(static_cast<uint16_t>(x)) << 16) | static_cast<uint16_t>(y);
}

// (int32_t)f for arena coordinates, saturating at the int range instead of converting a float
// an int cannot hold; NaN gives the minimum.
inline int32_t truncateToInt(float f) {
    constexpr float lo = static_cast<float>(std::numeric_limits<int32_t>::min());
    constexpr float hi = static_cast<float>(std::numeric_limits<int32_t>::max());
    if (!(f > lo)) return std::numeric_limits<int32_t>::min();
    if (f >= hi) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(f);
}

// (uint32_t)f without the undefined behaviour of out-of-range conversions: NaN and negative
// values give 0, values past the range saturate.
inline uint32_t toU32(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 4294967296.0f) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(value);
}

// (cos(angle) * length, sin(angle) * length); the angle in radians, counter-clockwise from +x.
engine::Vec2 polar_to_cart(float angle, float length);
// Uses the rounded f32 factors the rules were tuned with, not pi / 180.
float deg_to_rad(float degrees);
float rad_to_deg(float radians);
// Each component rounded to the nearest integer, halves away from zero.
engine::Vec2 roundVec2(engine::Vec2 v);

// a + (b - a) * t in f32 (named apart from the C library's lerp, which <math.h> makes global).
float float_lerp(float a, float b, float t);
// `to` when it is within maxStep (or on top of `from`), else one step of maxStep towards it.
engine::Vec2 moveTowards(engine::Vec2 from, engine::Vec2 to, float maxStep);
// Wraps an angle in radians into [-pi, pi).
float wrap_angle(float radians);
// Turns from `from` towards `to` by the fraction t of the shorter way round; radians.
float angle_lerp(float from, float to, float t);

// The smaller of value and limit.
float upper_clamp(float value, float limit);
// The larger of value and limit.
float lower_clamp(float value, float limit);
// Tests hi first: with lo > hi a value above hi gives hi.
float clamp(float value, float lo, float hi);
// Tests lo first: with lo > hi a value below lo gives lo.
int32_t clamp(int32_t value, int32_t lo, int32_t hi);

// Circle b lies within circle a; touching the rim from inside counts.
bool is_inside_circle(engine::Vec2 a, float ra, engine::Vec2 b, float rb);
// The circles overlap or touch.
bool is_overlapping_circle(engine::Vec2 a, float ra, engine::Vec2 b, float rb);
// The point lies strictly inside the circle.
bool is_overlapping_point(engine::Vec2 centre, float radius, engine::Vec2 p);
// The point clamped into the box centre +- halfExtents; `clamped` tells whether it had to move.
engine::Vec2 point_in_rect(engine::Vec2 p, engine::Vec2 centre, engine::Vec2 halfExtents,
                           bool& clamped);
// Intersection of the two infinite lines p1-p2 and p3-p4. Returns false, leaving *out as it
// was, when they are parallel or coincident.
bool are_lines_intersecting(engine::Vec2 p1, engine::Vec2 p2, engine::Vec2 p3, engine::Vec2 p4,
                            engine::Vec2* out);

// The random helpers draw from the match's source, each draw in the C library's rand() range.
// lo + (hi - lo) * u with u = rand() * 2^-31.
float random_range_f32(iocore::IRandom& random, float lo, float hi);
// lo + rand() % (hi - lo); an empty range (lo == hi) gives lo without drawing.
int32_t random_range_i32(iocore::IRandom& random, int32_t lo, int32_t hi);
// A chance of a in b: rand() % b < a; b == 0 gives false without drawing.
bool random_chance(iocore::IRandom& random, int32_t a, int32_t b);
// Uniform over the rectangle as given by origin and size (a negative size extends the other
// way); x is drawn before y.
engine::Vec2 rand_inside_rect(iocore::IRandom& random, const engine::Rect& rect);
// A random angle and a distance uniform in [0, radius): points crowd towards the centre.
engine::Vec2 rand_inside_circle(iocore::IRandom& random, engine::Vec2 centre, float radius);
// A point in the band [minDistance, minDistance + distanceSpan) around centre, within
// halfWidth radians either side of angle; the angle is drawn first.
engine::Vec2 rand_on_arc(iocore::IRandom& random, engine::Vec2 centre, float minDistance,
                         float distanceSpan, float angle, float halfWidth);

// Big-endian fold of the first min(length, 4) bytes; 0 for length 0.
int32_t bytes_to_i32(const uint8_t* bytes, size_t length);
// Big-endian fold of all `length` bytes, kept as a signed 16-bit value.
int16_t bytes_to_i16(const uint8_t* bytes, size_t length);
