#include "game/simulation/Geometry.h"

#include "game/simulation/Random.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using engine::Vec2;

namespace {

// rand() scaled into [0, 1) with the f32 factor the rules were tuned with (about 2^-31).
float unitDraw(iocore::IRandom& random) {
    return static_cast<float>(random.next()) * 4.656613e-10f;
}

} // namespace

Vec2 polar_to_cart(float angle, float length) {
    return {std::cos(angle) * length, std::sin(angle) * length};
}

float deg_to_rad(float degrees) {
    return degrees * 0.0174533f;
}

float rad_to_deg(float radians) {
    return radians * 57.29578f;
}

Vec2 roundVec2(Vec2 v) {
    return {std::round(v.x), std::round(v.y)};
}

float float_lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

Vec2 moveTowards(Vec2 from, Vec2 to, float maxStep) {
    Vec2 delta = to - from;
    float distance = delta.length();
    if (distance <= maxStep || distance == 0.0f) return to;
    return from + delta / distance * maxStep;
}

float wrap_angle(float radians) {
    float r = std::fmod(radians + PI_F, TWO_PI_F);
    if (r < 0.0f) r += TWO_PI_F;
    return r - PI_F;
}

float angle_lerp(float from, float to, float t) {
    float turn = wrap_angle(to - from);
    return wrap_angle(from + turn * t);
}

float upper_clamp(float value, float limit) {
    return value > limit ? limit : value;
}

float lower_clamp(float value, float limit) {
    return value < limit ? limit : value;
}

float clamp(float value, float lo, float hi) {
    if (value > hi) return hi;
    if (value < lo) return lo;
    return value;
}

int32_t clamp(int32_t value, int32_t lo, int32_t hi) {
    if (value < lo) return lo;
    if (value > hi) return hi;
    return value;
}

// The distance is summed in f32 while the radius term is squared in f64: boundary contact
// in the blast and spawn tests depends on exactly this mix.
namespace {

float squaredDistance(Vec2 a, Vec2 b) {
    float dx = b.x - a.x;
    float dy = b.y - a.y;
    return dx * dx + dy * dy;
}

double squared(float v) {
    double w = static_cast<double>(v);
    return w * w;
}

} // namespace

bool is_inside_circle(Vec2 a, float ra, Vec2 b, float rb) {
    // Squaring the difference loses its sign, which would report a larger circle as lying
    // within a smaller concentric one.
    if (rb > ra) return false;
    return squared(ra - rb) >= static_cast<double>(squaredDistance(a, b));
}

bool is_overlapping_circle(Vec2 a, float ra, Vec2 b, float rb) {
    return squared(ra + rb) >= static_cast<double>(squaredDistance(a, b));
}

bool is_overlapping_point(Vec2 centre, float radius, Vec2 p) {
    return squared(radius) > static_cast<double>(squaredDistance(centre, p));
}

Vec2 point_in_rect(Vec2 p, Vec2 centre, Vec2 halfExtents, bool& clamped) {
    clamped = false;
    auto axis = [&clamped](float value, float mid, float half) {
        float offset = value - mid;
        if (offset > half) {
            clamped = true;
            return mid + half;
        }
        if (offset < -half) {
            clamped = true;
            return mid - half;
        }
        return value;
    };
    float x = axis(p.x, centre.x, halfExtents.x);
    float y = axis(p.y, centre.y, halfExtents.y);
    return {x, y};
}

bool are_lines_intersecting(Vec2 p1, Vec2 p2, Vec2 p3, Vec2 p4, Vec2* out) {
    float d = (p1.x - p2.x) * (p3.y - p4.y) - (p1.y - p2.y) * (p3.x - p4.x);
    if (d == 0.0f) return false;
    float a = p1.x * p2.y - p1.y * p2.x;
    float b = p3.x * p4.y - p3.y * p4.x;
    if (out) {
        out->x = (a * (p3.x - p4.x) - (p1.x - p2.x) * b) / d;
        out->y = (a * (p3.y - p4.y) - (p1.y - p2.y) * b) / d;
    }
    return true;
}

float random_range_f32(iocore::IRandom& random, float lo, float hi) {
    return lo + (hi - lo) * unitDraw(random);
}

int32_t random_range_i32(iocore::IRandom& random, int32_t lo, int32_t hi) {
    // An empty range would divide by zero; the span is taken in 64 bits so that extreme
    // bounds cannot overflow, which leaves every ordinary range's result unchanged.
    if (lo == hi) return lo;
    int64_t span = static_cast<int64_t>(hi) - lo;
    return static_cast<int32_t>(lo + random.next() % span);
}

bool random_chance(iocore::IRandom& random, int32_t a, int32_t b) {
    if (b == 0) return false;
    return random.next() % b < a;
}

Vec2 rand_inside_rect(iocore::IRandom& random, const engine::Rect& rect) {
    // The rectangle's own min/max would swap the ends of a negative size; the draw instead
    // runs from the origin across the size, whichever its sign.
    float minX = rect.origin.x;
    float maxX = rect.origin.x + rect.size.width;
    float minY = rect.origin.y;
    float maxY = rect.origin.y + rect.size.height;
    float u1 = unitDraw(random);
    float u2 = unitDraw(random);
    return {minX + (maxX - minX) * u1, minY + (maxY - minY) * u2};
}

Vec2 rand_inside_circle(iocore::IRandom& random, Vec2 centre, float radius) {
    double r = static_cast<double>(radius);
    double d1 = std::fmod(static_cast<double>(random.next()), r);
    double d2 = std::fmod(static_cast<double>(random.next()), r);
    // A zero radius would make both remainders NaN; the point is then the centre itself.
    // Both values are still drawn so that the generator's sequence stays the same.
    if (!(r != 0.0)) return centre;
    double angle = d1 / r * static_cast<double>(PI_F) * 2.0;
    Vec2 direction{static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
    return centre + direction * static_cast<float>(d2);
}

Vec2 rand_on_arc(iocore::IRandom& random, Vec2 centre, float minDistance, float distanceSpan,
                 float angle, float halfWidth) {
    float lo = angle - halfWidth;
    float hi = angle + halfWidth;
    float a = lo + (hi - lo) * unitDraw(random);
    float d = minDistance + distanceSpan * unitDraw(random);
    return centre + Vec2{std::cos(a), std::sin(a)} * d;
}

int32_t bytes_to_i32(const uint8_t* bytes, size_t length) {
    if (!bytes) return 0;
    uint32_t value = 0;
    size_t n = std::min<size_t>(length, 4);
    for (size_t i = 0; i < n; ++i) value = (value << 8) | bytes[i];
    return static_cast<int32_t>(value);
}

int16_t bytes_to_i16(const uint8_t* bytes, size_t length) {
    if (!bytes) return 0;
    // Only the low 16 bits survive, so folding in 32 bits gives the same result as a wider
    // accumulator for any length.
    uint32_t value = 0;
    for (size_t i = 0; i < length; ++i) value = (value << 8) | bytes[i];
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}
