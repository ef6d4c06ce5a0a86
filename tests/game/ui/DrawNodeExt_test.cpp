/*
 * Checks that a DrawNodeExt repaints its filled shapes when its colour or opacity is set, while
 * lines and outlines keep the colour they were drawn with. Some tests read the node's own vertex
 * list; others put the node in a scene, step the director and read what reached the recorder,
 * which stands in as renderer. Shapes are drawn before the setters are called, because the
 * repainting of existing vertices is what is being tested.
 */
#include "game/ui/DrawNodeExt.h"

#include "tests/game/ui/UiFixture.h"

using engine::Color3B;
using engine::Color4B;
using engine::Color4F;
using engine::Vec2;

namespace {

class DrawNodeExtTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        director->setRenderer(&recorder);
    }
    void TearDown() override {
        // The director holds a pointer to a member of this fixture, so it is detached before the
        // recorder is destroyed.
        director->setRenderer(nullptr);
        UiTest::TearDown();
    }
    VertexRecorder recorder;
};

bool allVertices(const std::vector<engine::Vertex>& vertices, const Color4B& color) {
    // An empty list fails, so a frame that drew nothing cannot pass as correctly coloured.
    if (vertices.empty()) return false;
    for (const engine::Vertex& v : vertices)
        if (v.color != color) return false;
    return true;
}

} // namespace

TEST_F(DrawNodeExtTest, RecoloursFilledShapesExactlyAndLeavesLinesAlone) {
    DrawNodeExt* node = DrawNodeExt::create();
    ASSERT_NE(node, nullptr);
    EXPECT_FLOAT_EQ(node->getLineWidth(), 2.0f);
    node->drawSolidRect(Vec2(0, 0), Vec2(50, 20), Color4F(0.2f, 0.4f, 0.6f, 0.5f));
    // The vertex counts taken between draw calls mark where each shape begins and ends, so the
    // loop below can tell outline vertices from filled ones by index alone.
    const size_t lineStart = node->vertices().size();
    node->drawLine(Vec2(0, 0), Vec2(10, 10), Color4F::RED);
    const size_t lineEnd = node->vertices().size();
    node->drawSolidCircle(Vec2(100, 100), 20, 0, 12, Color4F::GREEN);
    const size_t outlineStart = node->vertices().size();
    node->drawRect(Vec2(0, 0), Vec2(5, 5), Color4F::BLUE);

    node->setColor(Color3B{205, 117, 29});
    node->setOpacity(180);

    const auto& v = node->vertices();
    for (size_t i = 0; i < v.size(); ++i) {
        SCOPED_TRACE(i);
        const bool line = (i >= lineStart && i < lineEnd) || i >= outlineStart;
        if (line) {
            EXPECT_TRUE(v[i].color == Color4B::RED || v[i].color == Color4B::BLUE);
        } else {
            // The rectangle was drawn with alpha 0.5, yet 180 is expected: the new opacity
            // replaces the drawn alpha and is not multiplied by it.
            EXPECT_EQ(v[i].color, (Color4B{205, 117, 29, 180}));
        }
    }
    EXPECT_EQ(node->getColor(), (Color3B{205, 117, 29}));
    EXPECT_EQ(node->getOpacity(), 180);
}

TEST_F(DrawNodeExtTest, DrawsTheNewColourOnceNotTintedAgainByTheNode) {
    DrawNodeExt* node = DrawNodeExt::create();
    node->drawSolidRect(Vec2(0, 0), Vec2(50, 20), Color4F::WHITE);
    scene->addChild(node);
    node->setColor(Color3B{205, 117, 29});
    node->setOpacity(180);
    director->step(0.0f);
    // A second tint by the node would multiply again: red would come out near 205 * 205 / 255 =
    // 165 and alpha near 127.
    EXPECT_TRUE(allVertices(recorder.vertices, Color4B{205, 117, 29, 180}));
}

TEST_F(DrawNodeExtTest, FadingToZeroHidesEveryFilledCircleAtTheNextFrame) {
    DrawNodeExt* node = DrawNodeExt::create();
    node->drawSolidCircle(Vec2(100, 100), 30, 0, 16, Color4F::RED);
    node->drawSolidCircle(Vec2(300, 100), 30, 0, 16, Color4F(0, 0, 1, 0.5f));
    scene->addChild(node);
    director->step(0.0f);
    // Proves the circles were really drawn, since the loop below would also accept an empty list.
    ASSERT_FALSE(recorder.vertices.empty());

    node->setOpacity(0);
    director->step(0.0f);
    for (const engine::Vertex& v : recorder.vertices) EXPECT_EQ(v.color.a, 0);

    // Coming back sets every filled vertex to the new alpha, whatever it was drawn with.
    node->setOpacity(255);
    director->step(0.0f);
    for (const engine::Vertex& v : recorder.vertices) EXPECT_EQ(v.color.a, 255);
}

TEST_F(DrawNodeExtTest, ClearForgetsTheOutlinesSoNewShapesAreRecoloured) {
    DrawNodeExt* node = DrawNodeExt::create();
    node->drawLine(Vec2(0, 0), Vec2(10, 10), Color4F::RED);
    node->clear();
    node->drawSolidRect(Vec2(0, 0), Vec2(10, 10), Color4F::RED);
    // If the line's vertex range outlived clear(), the rectangle's first vertices would fall
    // inside it and stay red.
    node->setColor(Color3B::GREEN);
    for (const engine::Vertex& v : node->vertices()) EXPECT_EQ(v.color, Color4B::GREEN);
}
