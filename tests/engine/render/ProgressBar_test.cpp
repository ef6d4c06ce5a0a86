/*
 * Checks how much of a progress bar is shown, first as numbers and then as pixels. The first test
 * sets a midpoint, change rate and percentage and reads the shown outline in fractions of the bar,
 * so it never renders. The fixture tests put a white bar over a black background, render a frame
 * and sample rectangles on both sides of the expected edge. Type, midpoint and rate persist on the
 * bar, so later steps build on earlier settings.
 */
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/ProgressBar.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

#include "support/Screenshot.h"

#include <gtest/gtest.h>

using namespace engine;
using testsupport::regionIs;

namespace {

using ProgressBarTest = testsupport::OffscreenTest;

// The bottom-left anchor makes `at` the lower-left corner of the 80x40 box, so the sampled
// rectangles can be worked out by adding to it. The caller still has to add the bar to a scene.
ProgressBar* whiteBar(Vec2 at) {
    Image white;
    white.initWithColor(80, 40, Color4B::WHITE);
    Sprite* sprite = Sprite::createWithTexture(TextureCache::shared().addImage(white, "test:bar"));
    ProgressBar* bar = ProgressBar::create(sprite);
    bar->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    bar->setPosition(at);
    return bar;
}

} // namespace

TEST(ProgressBarShape, BarsGrowAwayFromTheirMidpoint) {
    Image white;
    white.initWithColor(4, 4, Color4B::WHITE);
    ProgressBar* bar = ProgressBar::create(
        Sprite::createWithTexture(TextureCache::shared().addImage(white, "test:shape")));
    ASSERT_NE(bar, nullptr);
    bar->setType(ProgressBar::Type::BAR);
    struct Case {
        Vec2 midpoint, rate;
        float percent;
        Vec2 lo, hi;
    };
    // A rate of 0 on an axis leaves that axis full, and a rate of 1 scales it by the percentage.
    // In the third case x stays 0 to 1 while y reaches 0.4. A midpoint of 0.5 splits the growth
    // evenly: 50 percent gives 0.25 to 0.75.
    const Case cases[] = {
        {Vec2(1, 0.5f), Vec2(1, 0), 25, Vec2(0.75f, 0), Vec2(1, 1)}, // fills from the right end
        {Vec2(0, 0.5f), Vec2(1, 0), 25, Vec2(0, 0), Vec2(0.25f, 1)}, // from the left end
        {Vec2(1, 0), Vec2(0, 1), 40, Vec2(0, 0), Vec2(1, 0.4f)},     // vertical, from the bottom
        {Vec2(0.5f, 0.5f), Vec2(1, 1), 50, Vec2(0.25f, 0.25f), Vec2(0.75f, 0.75f)}, // both ways
        {Vec2(1, 0.5f), Vec2(1, 0), 100, Vec2(0, 0), Vec2(1, 1)},
    };
    for (const Case& c : cases) {
        bar->setMidpoint(c.midpoint);
        bar->setBarChangeRate(c.rate);
        bar->setPercentage(c.percent);
        auto outline = bar->shownOutline();
        // Corners 0 and 2 are opposite each other, so together they fix the whole rectangle.
        ASSERT_EQ(outline.size(), 4u);
        EXPECT_NEAR(outline[0].x, c.lo.x, 1e-5f);
        EXPECT_NEAR(outline[0].y, c.lo.y, 1e-5f);
        EXPECT_NEAR(outline[2].x, c.hi.x, 1e-5f);
        EXPECT_NEAR(outline[2].y, c.hi.y, 1e-5f);
    }
    bar->setPercentage(0);
    EXPECT_TRUE(bar->shownOutline().empty());
    bar->setPercentage(250); // clamped
    EXPECT_FLOAT_EQ(bar->getPercentage(), 100.0f);
    EXPECT_EQ(ProgressBar::create(nullptr), nullptr);
    AutoreleasePool::shared().drain();
}

TEST_F(ProgressBarTest, HorizontalBarFilledFromTheRightShowsOnlyItsRightPart) {
    ProgressBar* bar = whiteBar(Vec2(40, 40));
    bar->setType(ProgressBar::Type::BAR);
    bar->setMidpoint(Vec2(1, 0.5f));
    bar->setBarChangeRate(Vec2(1, 0));
    bar->setPercentage(50);
    scene()->addChild(bar);

    // The bar spans x 40 to 120, so half of it filled from the right starts at 80. Both samples
    // stay 2 units clear of that edge and of the border.
    Image frame = render();
    EXPECT_TRUE(
        regionIs(frame, pixelRectOf(Rect(82, 42, 36, 36)), Color4B::WHITE, {3, 0}, "bar-shown"));
    EXPECT_TRUE(
        regionIs(frame, pixelRectOf(Rect(42, 42, 36, 36)), Color4B::BLACK, {3, 0}, "bar-hidden"));
}

TEST_F(ProgressBarTest, RadialSweepsClockwiseFromTwelveOClock) {
    ProgressBar* bar = whiteBar(Vec2(100, 60));
    bar->setType(ProgressBar::Type::RADIAL);
    bar->setPercentage(25); // a quarter turn: the upper-right quadrant
    scene()->addChild(bar);

    Image frame = render();
    // The bar's box is 80x40 from (100, 60); its centre is (140, 80).
    EXPECT_TRUE(
        regionIs(frame, pixelRectOf(Rect(145, 85, 30, 12)), Color4B::WHITE, {3, 0}, "radial-ne"));
    EXPECT_TRUE(
        regionIs(frame, pixelRectOf(Rect(105, 85, 30, 12)), Color4B::BLACK, {3, 0}, "radial-nw"));
    EXPECT_TRUE(
        regionIs(frame, pixelRectOf(Rect(145, 63, 30, 12)), Color4B::BLACK, {3, 0}, "radial-se"));

    bar->setReverseDirection(true); // counter-clockwise: the upper-left quadrant instead
    frame = render();
    EXPECT_TRUE(regionIs(frame, pixelRectOf(Rect(105, 85, 30, 12)), Color4B::WHITE, {3, 0},
                         "radial-rev-nw"));
    EXPECT_TRUE(regionIs(frame, pixelRectOf(Rect(145, 85, 30, 12)), Color4B::BLACK, {3, 0},
                         "radial-rev-ne"));

    // Three quarters clockwise cover the upper right, lower right and lower left, leaving only the
    // upper left empty.
    bar->setReverseDirection(false);
    bar->setPercentage(75);
    frame = render();
    EXPECT_TRUE(regionIs(frame, pixelRectOf(Rect(105, 63, 30, 12)), Color4B::WHITE, {3, 0},
                         "radial-75-sw"));
    EXPECT_TRUE(regionIs(frame, pixelRectOf(Rect(105, 85, 30, 12)), Color4B::BLACK, {3, 0},
                         "radial-75-nw"));
}
