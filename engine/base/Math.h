/*
 * Plain value types for 2D points, sizes, rectangles, colours and affine transforms, with the
 * small numeric helpers that go with them. The y axis points up, angles are in radians unless a
 * name or comment says degrees, and float equality is exact throughout. Rectangles build on the
 * vector and size types, and the three colour types convert into one another. Named constants are
 * declared inside each type and defined after it, because a type is incomplete within its own
 * body. No function here keeps state.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    constexpr Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    // There is no check for zero, so the caller must rule out s == 0.
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2& operator+=(const Vec2& o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vec2& operator-=(const Vec2& o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    Vec2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    // Compares exactly, with no tolerance: results reached by different arithmetic can differ in
    // the last bit, and a vector holding NaN is unequal even to itself.
    constexpr bool operator==(const Vec2& o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(const Vec2& o) const { return !(*this == o); }

    float length() const { return std::sqrt(x * x + y * y); }
    // Saves the square root when lengths are only compared; the other side of the comparison must
    // then be squared too, so a radius of 5 is tested as 25.
    constexpr float lengthSquared() const { return x * x + y * y; }
    float distance(const Vec2& o) const { return (*this - o).length(); }
    constexpr float distanceSquared(const Vec2& o) const { return (*this - o).lengthSquared(); }
    constexpr float dot(const Vec2& o) const { return x * o.x + y * o.y; }
    // The z part of the 3D cross product: positive when o lies counter-clockwise from this vector,
    // zero when the two are parallel. (1, 0) with (0, 1) gives 1, and swapping them gives -1.
    constexpr float cross(const Vec2& o) const { return x * o.y - y * o.x; }
    // Angle of the vector in radians, counter-clockwise from +x.
    float getAngle() const { return std::atan2(y, x); }
    Vec2 getNormalized() const {
        float l = length();
        // A zero vector has no direction and comes back as zero instead of dividing by zero, so
        // the result is not guaranteed to have length 1.
        return l > 0.0f ? Vec2{x / l, y / l} : Vec2{};
    }
    void normalize() { *this = getNormalized(); }
    // Rotated counter-clockwise by an angle in radians.
    Vec2 rotateByAngle(float radians) const {
        float c = std::cos(radians), s = std::sin(radians);
        return {x * c - y * s, x * s + y * c};
    }
    static Vec2 forAngle(float radians) { return {std::cos(radians), std::sin(radians)}; }
    // t is not clamped: from x = 0 to x = 10, t = 0.5 gives 5 and t = 1.5 runs on to 15.
    constexpr Vec2 lerp(const Vec2& to, float t) const { return *this + (to - *this) * t; }

    static const Vec2 ZERO;
    static const Vec2 ONE;
    static const Vec2 ANCHOR_MIDDLE;
    static const Vec2 ANCHOR_BOTTOM_LEFT;
    static const Vec2 ANCHOR_TOP_LEFT;
    static const Vec2 ANCHOR_BOTTOM_RIGHT;
    static const Vec2 ANCHOR_TOP_RIGHT;
    static const Vec2 ANCHOR_MIDDLE_LEFT;
    static const Vec2 ANCHOR_MIDDLE_RIGHT;
    static const Vec2 ANCHOR_MIDDLE_TOP;
    static const Vec2 ANCHOR_MIDDLE_BOTTOM;
};

inline constexpr Vec2 operator*(float s, const Vec2& v) {
    return v * s;
}

// Being inline constexpr, these may sit in a header included many times and are ready before any
// dynamic initialisation. Anchors are fractions of width and height from the bottom left, so top
// means y = 1.
inline constexpr Vec2 Vec2::ZERO{0.0f, 0.0f};
inline constexpr Vec2 Vec2::ONE{1.0f, 1.0f};
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE{0.5f, 0.5f};
inline constexpr Vec2 Vec2::ANCHOR_BOTTOM_LEFT{0.0f, 0.0f};
inline constexpr Vec2 Vec2::ANCHOR_TOP_LEFT{0.0f, 1.0f};
inline constexpr Vec2 Vec2::ANCHOR_BOTTOM_RIGHT{1.0f, 0.0f};
inline constexpr Vec2 Vec2::ANCHOR_TOP_RIGHT{1.0f, 1.0f};
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE_LEFT{0.0f, 0.5f};
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE_RIGHT{1.0f, 0.5f};
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE_TOP{0.5f, 1.0f};
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE_BOTTOM{0.5f, 0.0f};

struct Size {
    float width = 0.0f;
    float height = 0.0f;

    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    constexpr Size operator*(float s) const { return {width * s, height * s}; }
    constexpr Size operator/(float s) const { return {width / s, height / s}; }
    constexpr bool operator==(const Size& o) const {
        return width == o.width && height == o.height;
    }
    constexpr bool operator!=(const Size& o) const { return !(*this == o); }
    // Explicit, so a size never passes for a position unnoticed.
    explicit constexpr operator Vec2() const { return {width, height}; }

    static const Size ZERO;
};
inline constexpr Size Size::ZERO{0.0f, 0.0f};

// An axis-aligned rectangle given by an origin and a size. Sizes may be negative (a rectangle
// that extends downward from its top edge has a negative height); the min/max accessors and
// the tests below work for either sign.
struct Rect {
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr Rect(const Vec2& o, const Size& s) : origin(o), size(s) {}

    // Either edge may be the lower one: origin 10 with size -4 spans 6 to 10. Code that needs real
    // edges should call these and not read origin directly.
    constexpr float getMinX() const { return std::min(origin.x, origin.x + size.width); }
    constexpr float getMaxX() const { return std::max(origin.x, origin.x + size.width); }
    constexpr float getMinY() const { return std::min(origin.y, origin.y + size.height); }
    constexpr float getMaxY() const { return std::max(origin.y, origin.y + size.height); }
    // Needs no min or max, since half a negative size already points the right way: 10 with size
    // -4 gives 8.
    constexpr float getMidX() const { return origin.x + size.width * 0.5f; }
    constexpr float getMidY() const { return origin.y + size.height * 0.5f; }
    // All four edges count as inside, so a point on the border shared by two neighbouring
    // rectangles is in both.
    constexpr bool containsPoint(const Vec2& p) const {
        return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
    }
    constexpr bool intersectsRect(const Rect& r) const {
        // Looks for a gap on either axis and negates it. The comparisons are strict, so rectangles
        // that merely touch at an edge or corner do intersect.
        return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
                 r.getMaxY() < getMinY());
    }
    // Compares origin and size as stored, so the same area written once with a positive and once
    // with a negative height is not equal.
    constexpr bool operator==(const Rect& o) const { return origin == o.origin && size == o.size; }

    static const Rect ZERO;
};
inline constexpr Rect Rect::ZERO{0.0f, 0.0f, 0.0f, 0.0f};

// Declared early because Color4B has a constructor taking Color4F, while Color4F needs the
// complete Color4B for its own conversion.
struct Color4F;

struct Color3B {
    uint8_t r = 255, g = 255, b = 255;
    constexpr Color3B() = default;
    constexpr Color3B(uint8_t r_, uint8_t g_, uint8_t b_) : r(r_), g(g_), b(b_) {}
    constexpr bool operator==(const Color3B& o) const { return r == o.r && g == o.g && b == o.b; }
    constexpr bool operator!=(const Color3B& o) const { return !(*this == o); }

    static const Color3B WHITE, BLACK, RED, GREEN, BLUE, YELLOW, GRAY;
};
inline constexpr Color3B Color3B::WHITE{255, 255, 255};
inline constexpr Color3B Color3B::BLACK{0, 0, 0};
inline constexpr Color3B Color3B::RED{255, 0, 0};
inline constexpr Color3B Color3B::GREEN{0, 255, 0};
inline constexpr Color3B Color3B::BLUE{0, 0, 255};
inline constexpr Color3B Color3B::YELLOW{255, 255, 0};
inline constexpr Color3B Color3B::GRAY{166, 166, 166};

struct Color4B {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    constexpr Color4B() = default;
    constexpr Color4B(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_)
        : r(r_), g(g_), b(b_), a(a_) {}
    // Not explicit, so a Color3B can be passed wherever a Color4B is expected and becomes opaque.
    constexpr Color4B(const Color3B& c, uint8_t a_ = 255) : r(c.r), g(c.g), b(c.b), a(a_) {}
    // Only declared here; the body reads members of Color4F and so has to follow that type.
    inline Color4B(const Color4F& c);
    constexpr bool operator==(const Color4B& o) const {
        return r == o.r && g == o.g && b == o.b && a == o.a;
    }
    constexpr bool operator!=(const Color4B& o) const { return !(*this == o); }

    static const Color4B WHITE, BLACK, RED, GREEN, BLUE, YELLOW, GRAY;
};
inline constexpr Color4B Color4B::WHITE{255, 255, 255, 255};
inline constexpr Color4B Color4B::BLACK{0, 0, 0, 255};
inline constexpr Color4B Color4B::RED{255, 0, 0, 255};
inline constexpr Color4B Color4B::GREEN{0, 255, 0, 255};
inline constexpr Color4B Color4B::BLUE{0, 0, 255, 255};
inline constexpr Color4B Color4B::YELLOW{255, 255, 0, 255};
inline constexpr Color4B Color4B::GRAY{166, 166, 166, 255};

struct Color4F {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
    constexpr Color4F() = default;
    constexpr Color4F(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr Color4F(const Color3B& c, float a_ = 1.0f)
        : r(c.r / 255.0f), g(c.g / 255.0f), b(c.b / 255.0f), a(a_) {}
    // Maps 0 to 255 onto 0 to 1, with 255 giving exactly 1. Converting back through colorByte
    // restores the same bytes.
    constexpr Color4F(const Color4B& c)
        : r(c.r / 255.0f), g(c.g / 255.0f), b(c.b / 255.0f), a(c.a / 255.0f) {}
    constexpr bool operator==(const Color4F& o) const {
        return r == o.r && g == o.g && b == o.b && a == o.a;
    }
    constexpr bool operator!=(const Color4F& o) const { return !(*this == o); }

    static const Color4F WHITE, BLACK, RED, GREEN, BLUE, YELLOW, GRAY;
};
inline constexpr Color4F Color4F::WHITE{1, 1, 1, 1};
inline constexpr Color4F Color4F::BLACK{0, 0, 0, 1};
inline constexpr Color4F Color4F::RED{1, 0, 0, 1};
inline constexpr Color4F Color4F::GREEN{0, 1, 0, 1};
inline constexpr Color4F Color4F::BLUE{0, 0, 1, 1};
inline constexpr Color4F Color4F::YELLOW{1, 1, 0, 1};
// Becomes 166 as a byte (0.65 * 255 = 165.75), matching the byte GRAY; the other way, 166 / 255 is
// about 0.651, so the converted byte colour does not compare equal to this one.
inline constexpr Color4F Color4F::GRAY{0.65f, 0.65f, 0.65f, 1};

inline uint8_t colorByte(float v) {
    // Clamping comes first because a value outside 0 to 255 would wrap in the cast: 1.2 gives 255,
    // not 50. Rounding, not truncating, keeps a byte that went through float from dropping by one.
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}
inline Color4B::Color4B(const Color4F& c)
    : r(colorByte(c.r)), g(colorByte(c.g)), b(colorByte(c.b)), a(colorByte(c.a)) {}

// 2D affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct AffineTransform {
    // The defaults are the identity, which IDENTITY and the fallback of inverted() rely on.
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    Vec2 apply(const Vec2& p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // The transform that applies `first` and then this one.
    AffineTransform operator*(const AffineTransform& first) const {
        // Order matters: translation(10, 0) * scaling(2, 2) takes (1, 1) to (12, 2), while the
        // reverse product takes it to (22, 2).
        return {a * first.a + c * first.b,        b * first.a + d * first.b,
                a * first.c + c * first.d,        b * first.c + d * first.d,
                a * first.tx + c * first.ty + tx, b * first.tx + d * first.ty + ty};
    }
    AffineTransform inverted() const {
        float det = a * d - b * c;
        // A transform that flattens the plane has no inverse; the identity is returned, and the
        // caller cannot tell this from a real result.
        if (det == 0.0f) return {};
        float id = 1.0f / det;
        return {d * id, -b * id, -c * id, a * id, (c * ty - d * tx) * id, (b * tx - a * ty) * id};
    }
    static AffineTransform translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform scaling(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Clockwise rotation by degrees, matching node rotation.
    static AffineTransform rotationClockwise(float degrees) {
        // The matrix below turns counter-clockwise for a positive angle, hence the minus sign: 90
        // degrees takes (0, 1) to (1, 0), up to rounding.
        float r = -degrees * 3.14159265358979323846f / 180.0f;
        float cs = std::cos(r), sn = std::sin(r);
        return {cs, sn, -sn, cs, 0, 0};
    }
    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }

    static const AffineTransform IDENTITY;
};
inline constexpr AffineTransform AffineTransform::IDENTITY{};

// Texture sides: GLES2 repeats only power-of-two pictures, and atlases grow by doubling.
inline constexpr bool isPowerOfTwo(int v) {
    // A power of two has a single set bit, which v - 1 clears: 8 & 7 is 0, but 6 & 5 is 4. The
    // first test excludes zero and negatives.
    return v > 0 && (v & (v - 1)) == 0;
}
// The smallest power of two not below v (1 for v <= 1).
inline constexpr int nextPowerOfTwo(int v) {
    // Doubles until v is reached: 5 goes 1, 2, 4, 8. v must not exceed the largest power of two an
    // int can hold.
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}

inline constexpr float TWO_PI = 6.28318530717958647692f;

inline float degreesToRadians(float d) {
    return d * 3.14159265358979323846f / 180.0f;
}
inline float radiansToDegrees(float r) {
    return r * 180.0f / 3.14159265358979323846f;
}

} // namespace engine
