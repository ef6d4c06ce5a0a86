#include "engine/scene/DrawNode.h"
#include "engine/scene/Scene.h"

#include "support/Screenshot.h"

#include <gtest/gtest.h>

using namespace engine;
using testsupport::countMatches;
using testsupport::regionIs;

namespace {
using DrawNodeTest = testsupport::OffscreenTest;
} // namespace

TEST_F(DrawNodeTest, FilledShapesLandWhereTheyAreDrawn) {
    DrawNode* node = DrawNode::create();
    ASSERT_NE(node, nullptr);
    node->drawSolidRect(Vec2(10, 10), Vec2(50, 40), Color4F::RED);
    node->drawSolidCircle(Vec2(120, 90), 30, 0, 64, Color4F::GREEN);
    node->drawDot(Vec2(200, 90), 12, Color4F::BLUE);
    const Vec2 triangle[3] = {Vec2(240, 20), Vec2(300, 20), Vec2(270, 70)};
    node->drawPolygon(triangle, 3, Color4F::YELLOW, 0, Color4F::BLACK);
    scene()->addChild(node);

    Image frame = render();
    EXPECT_TRUE(
        regionIs(frame, pixelRectOf(Rect(12, 12, 36, 26)), Color4B::RED, {3, 0}, "dn-rect"));
    // Inside the circle (the inscribed square), and clear of it just outside.
    EXPECT_TRUE(
        regionIs(frame, pixelRectOf(Rect(100, 70, 40, 40)), Color4B::GREEN, {3, 0}, "dn-circle"));
    EXPECT_TRUE(regionIs(frame, pixelRectOf(Rect(88, 120, 64, 10)), Color4B::BLACK, {3, 0},
                         "dn-circle-above"));
    EXPECT_TRUE(
        regionIs(frame, pixelRectOf(Rect(194, 84, 12, 12)), Color4B::BLUE, {3, 0}, "dn-dot"));
    EXPECT_TRUE(
        regionIs(frame, pixelRectOf(Rect(262, 25, 16, 16)), Color4B::YELLOW, {3, 0}, "dn-polygon"));
    // The triangle's upper corners are outside it.
    EXPECT_TRUE(regionIs(frame, pixelRectOf(Rect(240, 60, 10, 10)), Color4B::BLACK, {3, 0},
                         "dn-polygon-out"));
}

TEST_F(DrawNodeTest, LineWidthIsInPixelsWhateverTheScale) {
    // A unit circle scaled to radius 60 with a 2-pixel outline: the ring stays about 2 pixels
    // thick instead of growing with the scale.
    DrawNode* ring = DrawNode::create(2.0f);
    ring->drawCircle(Vec2::ZERO, 1.0f, 0.0f, 64, false, Color4F::WHITE);
    ring->setScale(60.0f);
    ring->setPosition(90, 90);
    scene()->addChild(ring);
    // A 6-pixel line.
    DrawNode* line = DrawNode::create();
    line->drawLine(Vec2(200, 90), Vec2(300, 90), 6.0f, Color4F::RED);
    scene()->addChild(line);

    Image frame = render();
    // Across the ring's right side on its centre row: 1 to 3 lit pixels near x = 150.
    size_t lit = countMatches(frame, pixelRectOf(Rect(140, 89, 20, 1)), Color4B::WHITE, 60);
    EXPECT_GE(lit, 1u);
    EXPECT_LE(lit, 3u);
    EXPECT_TRUE(
        regionIs(frame, pixelRectOf(Rect(80, 80, 20, 20)), Color4B::BLACK, {3, 0}, "ring-hollow"));
    // The line covers 6 rows: 87..93.
    EXPECT_TRUE(
        regionIs(frame, pixelRectOf(Rect(210, 88, 80, 4)), Color4B::RED, {3, 0}, "line-core"));
    EXPECT_TRUE(
        regionIs(frame, pixelRectOf(Rect(210, 94, 80, 4)), Color4B::BLACK, {3, 0}, "line-above"));
    EXPECT_TRUE(
        regionIs(frame, pixelRectOf(Rect(210, 82, 80, 4)), Color4B::BLACK, {3, 0}, "line-below"));
}

TEST_F(DrawNodeTest, OutlinesAndBordersFollowTheirShapes) {
    DrawNode* node = DrawNode::create(2.0f);
    node->drawRect(Vec2(20, 20), Vec2(100, 80), Color4F::WHITE);
    const Vec2 square[4] = {Vec2(150, 20), Vec2(230, 20), Vec2(230, 100), Vec2(150, 100)};
    node->drawPolygon(square, 4, Color4F::BLUE, 8.0f, Color4F::RED);
    node->drawSegment(Vec2(260, 40), Vec2(300, 40), 6.0f, Color4F::GREEN);
    scene()->addChild(node);

    Image frame = render();
    EXPECT_TRUE(
        regionIs(frame, pixelRectOf(Rect(40, 79, 40, 2)), Color4B::WHITE, {3, 0}, "rect-top"));
    EXPECT_TRUE(
        regionIs(frame, pixelRectOf(Rect(30, 30, 60, 40)), Color4B::BLACK, {3, 0}, "rect-inside"));
    // The 8-unit border is centred on the edge: 4 outside, 4 inside.
    EXPECT_TRUE(
        regionIs(frame, pixelRectOf(Rect(147, 40, 6, 40)), Color4B::RED, {3, 0}, "border-left"));
    EXPECT_TRUE(
        regionIs(frame, pixelRectOf(Rect(160, 30, 60, 60)), Color4B::BLUE, {3, 0}, "border-fill"));
    EXPECT_TRUE(regionIs(frame, pixelRectOf(Rect(140, 40, 5, 40)), Color4B::BLACK, {3, 0},
                         "border-outside"));
    // The segment's round end reaches its radius beyond the end point.
    EXPECT_TRUE(
        regionIs(frame, pixelRectOf(Rect(256, 38, 48, 4)), Color4B::GREEN, {3, 0}, "segment"));
}

TEST_F(DrawNodeTest, ColoursCanBeRewrittenAfterDrawingAndClearEmptiesIt) {
    DrawNode* node = DrawNode::create();
    node->drawSolidRect(Vec2(10, 10), Vec2(60, 60), Color4F::RED);
    node->drawSolidRect(Vec2(100, 10), Vec2(150, 60), Color4F::RED);
    scene()->addChild(node);
    ASSERT_EQ(node->vertices().size(), 8u);
    // Recolour everything, then only the second rectangle's four vertices.
    node->setVerticesColor(Color4F::GREEN);
    node->setVerticesColor(4, 4, Color4F::BLUE);
    node->setVerticesColor(100, 4, Color4F::RED); // past the end: ignored

    Image frame = render();
    EXPECT_TRUE(
        regionIs(frame, pixelRectOf(Rect(15, 15, 40, 40)), Color4B::GREEN, {3, 0}, "recolour-1"));
    EXPECT_TRUE(
        regionIs(frame, pixelRectOf(Rect(105, 15, 40, 40)), Color4B::BLUE, {3, 0}, "recolour-2"));

    // The node's own colour and opacity tint what it holds.
    node->setColor(Color3B(0, 0, 0));
    frame = render();
    EXPECT_TRUE(
        regionIs(frame, pixelRectOf(Rect(15, 15, 40, 40)), Color4B::BLACK, {3, 0}, "tinted"));

    node->clear();
    EXPECT_TRUE(node->vertices().empty());
    render();
    EXPECT_EQ(renderer()->lastFrameStats().submissions, 0u);
}

TEST_F(DrawNodeTest, HugeShapeCountsAreSplitIntoSubmissionsThatFit) {
    DrawNode* node = DrawNode::create();
    // 4,000 circles of 32 segments: 132,000 vertices, more than one 16-bit submission holds.
    for (int i = 0; i < 4000; ++i)
        node->drawSolidCircle(Vec2(static_cast<float>(i % 320), static_cast<float>(i / 320 * 12)),
                              4, 0, 32, Color4F::WHITE);
    scene()->addChild(node);
    render();
    EXPECT_EQ(renderer()->lastFrameStats().vertices, 4000u * 33u);
    EXPECT_GE(renderer()->lastFrameStats().submissions, 3u);
    EXPECT_LE(renderer()->lastFrameStats().drawCalls, 3u);
}

// Lines wholly outside the frame's view are left out of it (a ring of a big outline mostly
// lies off the screen); one that crosses or only grazes the view with its width is drawn.
TEST_F(DrawNodeTest, LinesOutsideTheViewAreLeftOut) {
    DrawNode* node = DrawNode::create(4.0f);
    node->drawLine(Vec2(10, 10), Vec2(300, 170), Color4F::WHITE);    // across the view
    node->drawLine(Vec2(-50, 90), Vec2(500, 90), Color4F::WHITE);    // in from both sides
    node->drawLine(Vec2(330, 10), Vec2(900, 170), Color4F::WHITE);   // right of it
    node->drawLine(Vec2(-900, -40), Vec2(900, -40), Color4F::WHITE); // below it
    node->drawLine(Vec2(321, 10), Vec2(321, 100), Color4F::WHITE);   // its width reaches in
    scene()->addChild(node);
    Image frame = render();
    EXPECT_EQ(renderer()->lastFrameStats().vertices, 3u * 4u);
    EXPECT_GE(countMatches(frame, pixelRectOf(Rect(150, 88, 20, 4)), Color4B::WHITE, 3), 1u);
}
