#include "engine/audio/SoundPlacement.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

namespace {

TEST(SoundPlacement, FullOnScreenFadingToSilenceOneScreenBeyondTheEdge) {
    // A 1000 x 500 view with its lower-left corner at (2000, 1000).
    const Rect view(2000.0f, 1000.0f, 1000.0f, 500.0f);
    struct Case {
        Vec2 source;
        float gain, pan;
    };
    const float edge = SoundPlacement::PAN_AT_EDGE;
    const Case cases[] = {
        {{2500.0f, 1250.0f}, 1.0f, 0.0f},  // the centre
        {{2000.0f, 1000.0f}, 1.0f, -edge}, // exactly on the corner still counts as seen
        {{3000.0f, 1250.0f}, 1.0f, edge},  // the right edge
        {{3500.0f, 1250.0f}, 0.5f, edge},  // half a screen width beyond it
        {{2500.0f, 750.0f}, 0.5f, 0.0f},   // half a screen height below
        {{4000.0f, 1250.0f}, 0.0f, edge},  // a whole screen beyond: silent
        {{3300.0f, 1900.0f}, 1.0f - std::sqrt(0.73f), edge}, // 0.3 and 0.8 screens off
        {{-90000.0f, 1250.0f}, 0.0f, -edge},                 // far away
    };
    for (const Case& c : cases) {
        const SoundPlacement p = SoundPlacement::inView(view, c.source);
        EXPECT_NEAR(p.gain, c.gain, 1e-5f) << c.source.x << "," << c.source.y;
        EXPECT_NEAR(p.pan, c.pan, 1e-5f) << c.source.x << "," << c.source.y;
    }
}

TEST(SoundPlacement, ReachStretchesTheFade) {
    const Rect view(0.0f, 0.0f, 100.0f, 100.0f);
    EXPECT_NEAR(SoundPlacement::inView(view, {200.0f, 50.0f}, 2.0f).gain, 0.5f, 1e-5f);
}

TEST(SoundPlacement, NoViewMeansFullAndCentred) {
    for (const Rect& view : {Rect(), Rect(10.0f, 10.0f, 0.0f, 100.0f)}) {
        const SoundPlacement p = SoundPlacement::inView(view, {5000.0f, -300.0f});
        EXPECT_FLOAT_EQ(p.gain, 1.0f);
        EXPECT_FLOAT_EQ(p.pan, 0.0f);
    }
}

} // namespace
