#include "game/simulation/Geometry.h"
#include "game/simulation/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using engine::Rect;
using engine::Vec2;

namespace {

// The draws the C generator produces after srand(seed), to check which call consumed which.
std::vector<int> drawsAfter(unsigned seed, int n) {
    std::srand(seed);
    std::vector<int> draws;
    for (int i = 0; i < n; ++i) draws.push_back(std::rand());
    std::srand(seed);
    return draws;
}

float unit(int draw) {
    return static_cast<float>(draw) * 4.656613e-10f;
}

} // namespace

TEST(Geometry, AngleLerpTakesTheShorterWayAcrossTheSeam) {
    float from = deg_to_rad(170.0f);
    float to = deg_to_rad(-170.0f);
    struct Case {
        float t;
        float expected;
    };
    // The turn is +20 degrees; halfway lands on 180, which wraps to -pi.
    for (Case c :
         {Case{0.5f, -PI_F}, Case{1.0f, to}, Case{0.25f, deg_to_rad(175.0f)}, Case{0.0f, from}}) {
        EXPECT_NEAR(angle_lerp(from, to, c.t), c.expected, 1e-5f) << "t=" << c.t;
    }
    // And the other way round the seam.
    EXPECT_NEAR(angle_lerp(to, from, 0.25f), deg_to_rad(-175.0f), 1e-5f);
    EXPECT_NEAR(angle_lerp(deg_to_rad(10.0f), deg_to_rad(30.0f), 0.5f), deg_to_rad(20.0f), 1e-5f);
}

// The rules convert with their own rounded factors, not pi/180, and headings, bot turns and
// food arcs are made from these bits. With the exact factor each degree product here is a
// different f32 (one to a few ulps off); deg_to_rad(180) is even past PI_F.
TEST(Geometry, DegreeConversionsUseTheRulesRoundedFactors) {
    struct Case {
        float in, out;
    };
    for (Case c : {Case{1.0f, 0.0174532998f}, Case{45.0f, 0.785398483f}, Case{90.0f, 1.57079697f},
                   Case{180.0f, 3.14159393f}, Case{-135.0f, -2.35619545f}})
        EXPECT_EQ(deg_to_rad(c.in), c.out) << c.in << " degrees";
    // 57.29578 and 180/pi round to the same f32, so only how the product is made shows: each
    // of these differs from radians * (180 / PI_F), all but the first also from the f64 product.
    for (Case c : {Case{1.0f, 57.2957802f}, Case{2.25f, 128.915512f},
                   Case{-1.640625f, -94.0008926f}, Case{2.375f, 136.077484f}})
        EXPECT_EQ(rad_to_deg(c.in), c.out) << c.in << " radians";
}

TEST(Geometry, WrapAngleMapsIntoHalfOpenRange) {
    EXPECT_FLOAT_EQ(wrap_angle(PI_F), -PI_F);
    EXPECT_FLOAT_EQ(wrap_angle(-PI_F), -PI_F);
    EXPECT_NEAR(wrap_angle(3.0f * PI_F + 0.5f), -PI_F + 0.5f, 1e-5f);
    EXPECT_NEAR(wrap_angle(-3.0f * PI_F - 0.5f), PI_F - 0.5f, 1e-5f);
}

TEST(Geometry, ClampOrdersDisagreeWhenBoundsAreCrossed) {
    // f32 tests hi first, i32 tests lo first.
    EXPECT_EQ(clamp(5.0f, 10.0f, 3.0f), 3.0f);
    EXPECT_EQ(clamp(int32_t{5}, 10, 3), 10);
    struct Case {
        int value, lo, hi, expected;
    };
    for (Case c : {Case{-1, 0, 7, 0}, Case{8, 0, 7, 7}, Case{4, 0, 7, 4}}) {
        EXPECT_EQ(clamp(int32_t{c.value}, c.lo, c.hi), c.expected);
        EXPECT_EQ(clamp(float(c.value), float(c.lo), float(c.hi)), float(c.expected));
    }
    EXPECT_EQ(upper_clamp(3.0f, 2.0f), 2.0f);
    EXPECT_EQ(upper_clamp(1.0f, 2.0f), 1.0f);
    EXPECT_EQ(lower_clamp(0.5f, 1.0f), 1.0f);
    EXPECT_EQ(lower_clamp(1.5f, 1.0f), 1.5f);
}

TEST(Geometry, CircleTestsAreInclusiveExceptForThePoint) {
    struct Case {
        const char* what;
        bool actual;
        bool expected;
    };
    const Case cases[] = {
        {"touching circles overlap", is_overlapping_circle({0, 0}, 5, {10, 0}, 5), true},
        {"circles just apart", is_overlapping_circle({0, 0}, 5, {10.01f, 0}, 5), false},
        {"point on the circle", is_overlapping_point({0, 0}, 5, {3, 4}), false},
        {"point just inside", is_overlapping_point({0, 0}, 5, {3, 3.99f}), true},
        {"inner circle touching the rim", is_inside_circle({0, 0}, 10, {6, 0}, 4), true},
        {"inner circle poking out", is_inside_circle({0, 0}, 10, {6.01f, 0}, 4), false},
        // The squared difference alone would call a concentric bigger circle "inside".
        {"bigger circle is never inside", is_inside_circle({0, 0}, 4, {0, 0}, 10), false},
        {"equal circles on top of each other", is_inside_circle({1, 1}, 4, {1, 1}, 4), true},
        // The distance is summed in f32 (3000.5^2 rounds down to 9003000) while the radius is
        // squared in f64 (9003000.25), so this point on the circle counts as inside.
        {"f32 distance against f64 radius", is_overlapping_point({0, 0}, 3000.5f, {3000.5f, 0}),
         true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(Geometry, MoveTowardsReachesTheTargetExactly) {
    Vec2 to{100.3f, -7.7f};
    EXPECT_EQ(moveTowards({100, -8}, to, 50), to);
    EXPECT_EQ(moveTowards(to, to, 0), to);
    Vec2 step = moveTowards({0, 0}, {30, 40}, 10);
    EXPECT_FLOAT_EQ(step.x, 6.0f);
    EXPECT_FLOAT_EQ(step.y, 8.0f);
}

TEST(Geometry, RoundVec2HalvesGoAwayFromZero) {
    EXPECT_EQ(roundVec2({2.5f, -2.5f}), Vec2(3, -3));
    EXPECT_EQ(roundVec2({1.4f, -1.6f}), Vec2(1, -2));
}

TEST(Geometry, PointInRectClampsPerAxisAndResetsTheFlag) {
    bool clamped = true;
    EXPECT_EQ(point_in_rect({1, 2}, {0, 0}, {5, 5}, clamped), Vec2(1, 2));
    EXPECT_FALSE(clamped);
    EXPECT_EQ(point_in_rect({5, -5}, {0, 0}, {5, 5}, clamped), Vec2(5, -5));
    EXPECT_FALSE(clamped) << "on the edge is still inside";
    EXPECT_EQ(point_in_rect({9, 2}, {1, 1}, {5, 5}, clamped), Vec2(6, 2));
    EXPECT_TRUE(clamped);
    EXPECT_EQ(point_in_rect({0, -20}, {1, 1}, {5, 5}, clamped), Vec2(0, -4));
    EXPECT_TRUE(clamped);
}

TEST(Geometry, LinesIntersectAsInfiniteLines) {
    Vec2 out{-1, -1};
    EXPECT_FALSE(are_lines_intersecting({0, 0}, {1, 1}, {0, 1}, {1, 2}, &out));
    EXPECT_EQ(out, Vec2(-1, -1)) << "parallel lines leave the output untouched";
    EXPECT_FALSE(are_lines_intersecting({0, 0}, {1, 1}, {2, 2}, {3, 3}, &out));
    // The segments do not meet, the lines do.
    ASSERT_TRUE(are_lines_intersecting({0, 0}, {1, 0}, {5, 1}, {5, 2}, &out));
    EXPECT_FLOAT_EQ(out.x, 5.0f);
    EXPECT_FLOAT_EQ(out.y, 0.0f);
}

TEST(Geometry, BytesToIntIsBigEndianWithLengthCaps) {
    const uint8_t bytes[] = {0x00, 0x00, 0x01, 0x02, 0xFF, 0xFF, 0xFF, 0xFE};
    struct Case {
        size_t offset, length;
        int32_t expected;
    };
    for (Case c : {Case{0, 4, 258}, Case{0, 8, 258}, Case{2, 2, 258}, Case{0, 0, 0}, Case{4, 4, -2},
                   Case{4, 1, 255}}) {
        EXPECT_EQ(bytes_to_i32(bytes + c.offset, c.length), c.expected)
            << "offset " << c.offset << " length " << c.length;
    }
    // No cap for 16 bits: only the last two bytes of the fold survive.
    EXPECT_EQ(bytes_to_i16(bytes + 6, 2), -2);
    EXPECT_EQ(bytes_to_i16(bytes + 1, 3), 0x0102);
    EXPECT_EQ(bytes_to_i16(bytes + 2, 6), -2);
    EXPECT_EQ(bytes_to_i16(bytes + 4, 1), 255);
}

TEST(GeometryRandom, DrawsConsumeTheGeneratorInOrder) {
    auto d = drawsAfter(1234, 2);
    EXPECT_EQ(random_range_f32(iocore::CRandom::shared(), 10, 20), 10.0f + 10.0f * unit(d[0]));

    d = drawsAfter(99, 2);
    // A negative height extends the rectangle downward from its origin; x is drawn first.
    Vec2 p = rand_inside_rect(iocore::CRandom::shared(), Rect(100, 50, 40, -30));
    EXPECT_EQ(p.x, 100.0f + 40.0f * unit(d[0]));
    EXPECT_EQ(p.y, 50.0f + -30.0f * unit(d[1]));

    d = drawsAfter(7, 2);
    p = rand_inside_circle(iocore::CRandom::shared(), {5, 5}, 300);
    // The first draw picks the angle, the second the distance.
    double angle = std::fmod(double(d[0]), 300.0) / 300.0 * double(PI_F) * 2.0;
    float distance = float(std::fmod(double(d[1]), 300.0));
    EXPECT_NEAR(p.x, 5.0f + float(std::cos(angle)) * distance, 1e-3f);
    EXPECT_NEAR(p.y, 5.0f + float(std::sin(angle)) * distance, 1e-3f);

    d = drawsAfter(8, 2);
    p = rand_on_arc(iocore::CRandom::shared(), {0, 0}, 100, 50, 1.0f, 0.5f);
    float a = 0.5f + 1.0f * unit(d[0]);
    float r = 100.0f + 50.0f * unit(d[1]);
    EXPECT_NEAR(p.x, std::cos(a) * r, 1e-3f);
    EXPECT_NEAR(p.y, std::sin(a) * r, 1e-3f);

    d = drawsAfter(5, 1);
    EXPECT_EQ(random_range_i32(iocore::CRandom::shared(), -3, 7), -3 + d[0] % 10);
    d = drawsAfter(6, 1);
    EXPECT_EQ(random_chance(iocore::CRandom::shared(), 4, 10), d[0] % 10 < 4);
}

TEST(GeometryRandom, DegenerateArguments) {
    std::srand(3);
    for (int i = 0; i < 200; ++i) {
        Vec2 p = rand_on_arc(iocore::CRandom::shared(), {10, -10}, 80, 0, 2.0f, 1.0f);
        ASSERT_NEAR((p - Vec2(10, -10)).length(), 80.0f, 1e-3f);
    }
    EXPECT_EQ(random_range_i32(iocore::CRandom::shared(), 4, 4), 4);
    EXPECT_FALSE(random_chance(iocore::CRandom::shared(), 1, 0));
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(random_chance(iocore::CRandom::shared(), 10, 10));
        ASSERT_FALSE(random_chance(iocore::CRandom::shared(), 0, 10));
    }
    // A zero radius is the centre, not NaN, and still uses two draws.
    auto d = drawsAfter(11, 3);
    EXPECT_EQ(rand_inside_circle(iocore::CRandom::shared(), {3, 4}, 0), Vec2(3, 4));
    EXPECT_EQ(std::rand(), d[2]);
}

TEST(GeometryRandom, CircleDistanceIsUniformInRadiusNotArea) {
    std::srand(17);
    int inner = 0;
    const int n = 4000;
    for (int i = 0; i < n; ++i) {
        Vec2 p = rand_inside_circle(iocore::CRandom::shared(), {0, 0}, 1000);
        ASSERT_LT(p.length(), 1000.0f);
        if (p.length() < 500.0f) ++inner;
    }
    // Uniform over the area would put a quarter inside half the radius; here it is a half.
    EXPECT_NEAR(double(inner) / n, 0.5, 0.05);
}
