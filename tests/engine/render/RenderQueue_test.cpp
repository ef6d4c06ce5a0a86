/*
 * Checks how submitted triangles become sorted batches, and how the null renderer counts them.
 * Tests fill a queue, call build() and then read its vertices, indices and batches. Quads carry a
 * tag in their red channel, so the vertex order reveals the draw order, and textures are bare
 * numbers because only their identity matters. The later tests cover which batch hides earlier
 * ones and what the null renderer reports after endFrame().
 */
#include "engine/render/Image.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/RenderQueue.h"
#include "engine/render/RendererFactory.h"

#include <gtest/gtest.h>

#include <vector>

using namespace engine;

namespace {

// One unit quad at x whose vertices carry `tag` in their red channel, so the sorted output
// shows order.
void addQuad(RenderQueue& q, float order, const DrawState& state, uint8_t tag, float x = 0.0f) {
    const Color4B c(tag, 0, 0, 255);
    const Vertex v[4] = {
        {Vec2(x, 0), c, {}}, {Vec2(x + 1, 0), c, {}}, {Vec2(x, 1), c, {}}, {Vec2(x + 1, 1), c, {}}};
    // Two triangles that share the diagonal from corner 1 to corner 2.
    const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    q.addTriangles(order, state, v, 4, idx, 6);
}

DrawState stateWith(uintptr_t texture, BlendMode blend = BlendMode::Alpha) {
    DrawState s;
    s.texture = reinterpret_cast<Texture2D*>(texture); // never dereferenced by the queue
    s.blend = blend;
    return s;
}

// Reads one tag for every four vertices, so it only works on a built queue holding nothing but
// quads from addQuad.
std::vector<uint8_t> tagsInDrawOrder(const RenderQueue& q) {
    std::vector<uint8_t> tags;
    for (size_t i = 0; i < q.vertices().size(); i += 4) tags.push_back(q.vertices()[i].color.r);
    return tags;
}

} // namespace

TEST(RenderQueue, SortsByGlobalOrderAndKeepsSubmissionOrderForTies) {
    RenderQueue q;
    addQuad(q, 5.0f, stateWith(1), 1);
    addQuad(q, -1.0f, stateWith(1), 2);
    addQuad(q, 5.0f, stateWith(1), 3);
    addQuad(q, 0.0f, stateWith(1), 4);
    addQuad(q, 5.0f, stateWith(1), 5);
    q.build();
    EXPECT_EQ(tagsInDrawOrder(q), (std::vector<uint8_t>{2, 4, 1, 3, 5}));
    ASSERT_EQ(q.batches().size(), 1u); // one state throughout: one draw call
    // Five quads of six indices each.
    EXPECT_EQ(q.batches()[0].indexCount, 30u);
    // Indices are rebased onto the batch's vertices.
    EXPECT_EQ(q.indices()[6], 4u);
}

TEST(RenderQueue, BatchesOnlyConsecutiveRunsOfOneState) {
    struct Case {
        const char* what;
        std::vector<DrawState> states;
        size_t batches;
    };
    const std::vector<Case> cases = {
        {"same texture", {stateWith(1), stateWith(1), stateWith(1)}, 1},
        {"two textures interleaved", {stateWith(1), stateWith(2), stateWith(1)}, 3},
        {"runs of two textures", {stateWith(1), stateWith(1), stateWith(2), stateWith(2)}, 2},
        {"blend mode splits", {stateWith(1), stateWith(1, BlendMode::Additive)}, 2},
    };
    for (const Case& c : cases) {
        RenderQueue q;
        // All quads lie at x = 0 and overlap, so none can move past another to join an earlier
        // batch. That is why the interleaved textures need three batches.
        for (const DrawState& s : c.states) addQuad(q, 0.0f, s, 0);
        q.build();
        EXPECT_EQ(q.batches().size(), c.batches) << c.what;
    }
}

// A submission joins an earlier batch of its state when nothing drawn in between overlaps it
// (a HUD's rows: backgrounds and labels side by side); overlapping ones keep their order, and
// a custom draw is never passed.
TEST(RenderQueue, NonOverlappingSubmissionsJoinAnEarlierBatchOfTheirState) {
    struct Case {
        const char* what;
        std::vector<std::pair<uintptr_t, float>> quads; // texture, x
        std::vector<uint8_t> drawOrder;                 // tags, 1-based in submission order
        size_t batches;
    };
    // Quads are one unit wide. In the first case the third quad covers 5 to 6 and misses the
    // second at 0.25 to 1.25, so it joins the first; the fourth then extends the batch of texture
    // 2. In the touching case the third quad starts at 2, just where the second ends, and a shared
    // edge already counts as overlap. In the last case the fourth quad, at 4 to 5, misses both
    // batches in between and moves up to the first.
    const std::vector<Case> cases = {
        {"rows side by side", {{1, 0}, {2, 0.25f}, {1, 5}, {2, 5.25f}}, {1, 3, 2, 4}, 2},
        {"touching keeps order", {{1, 0}, {2, 1}, {1, 2}}, {1, 2, 3}, 3},
        {"overlapping keeps order", {{1, 0}, {2, 0.5f}, {1, 0.75f}}, {1, 2, 3}, 3},
        {"passes only what it misses", {{1, 0}, {2, 9}, {3, 0.5f}, {1, 4}}, {1, 4, 2, 3}, 3},
    };
    for (const Case& c : cases) {
        RenderQueue q;
        uint8_t tag = 1;
        for (auto [texture, x] : c.quads) addQuad(q, 0.0f, stateWith(texture), tag++, x);
        q.build();
        EXPECT_EQ(q.batches().size(), c.batches) << c.what;
        EXPECT_EQ(tagsInDrawOrder(q), c.drawOrder) << c.what;
    }

    // The second quad is far from the first and has the same state, so only the custom draw
    // between them keeps them apart.
    RenderQueue q;
    addQuad(q, 0.0f, stateWith(1), 1, 0);
    q.addCustom(0.0f, [] {});
    addQuad(q, 0.0f, stateWith(1), 2, 5);
    q.build();
    EXPECT_EQ(q.batches().size(), 3u) << "a custom draw is never passed";
}

TEST(RenderQueue, CustomDrawsSplitBatchesInTheirPlace) {
    RenderQueue q;
    int calls = 0;
    addQuad(q, 0.0f, stateWith(1), 1);
    q.addCustom(0.0f, [&] { ++calls; });
    addQuad(q, 0.0f, stateWith(1), 2);
    q.build();
    ASSERT_EQ(q.batches().size(), 3u);
    ASSERT_NE(q.batches()[1].custom, nullptr);
    (*q.batches()[1].custom)();
    EXPECT_EQ(calls, 1);
}

TEST(RenderQueue, ABatchNeverOutgrowsSixteenBitIndices) {
    RenderQueue q;
    // 20,000 quads = 80,000 vertices of one state: more than 16-bit indices can address.
    for (int i = 0; i < 20000; ++i) addQuad(q, 0.0f, stateWith(1), 0);
    q.build();
    // Indices count from the start of their own batch, so each is compared with that batch's
    // vertexCount and not with the size of the whole vertex array.
    ASSERT_EQ(q.batches().size(), 2u);
    for (const auto& b : q.batches()) {
        EXPECT_LE(b.vertexCount, RenderQueue::MAX_BATCH_VERTICES);
        for (uint32_t i = 0; i < b.indexCount; ++i)
            EXPECT_LT(q.indices()[b.firstIndex + i], b.vertexCount);
    }
}

TEST(RenderQueue, IndicesOutsideASubmissionCannotReachOtherVertices) {
    RenderQueue q;
    addQuad(q, 0.0f, stateWith(1), 1);
    const Vertex v[3] = {};
    const uint16_t bad[3] = {0, 1, 900}; // 900 is past this submission's three vertices
    q.addTriangles(0.0f, stateWith(1), v, 3, bad, 3);
    q.build();
    // The first quad owns vertices 0 to 3 and the second submission 4 to 6. All three of its
    // indices, including the one given as 900, must therefore land in that range.
    ASSERT_EQ(q.indices().size(), 9u);
    for (size_t i = 6; i < 9; ++i) {
        EXPECT_GE(q.indices()[i], 4u);
        EXPECT_LT(q.indices()[i], 7u);
    }
    // Nothing to draw is not a submission.
    q.addTriangles(0.0f, stateWith(1), v, 3, bad, 2);
    q.addTriangles(0.0f, stateWith(1), nullptr, 0, bad, 3);
    EXPECT_EQ(q.submissionCount(), 2u);
}

// Only an opaque rectangle drawn by the default programs over the whole view hides what came
// before it: anything less (blending, a gap wider than the slack, a diamond, a half drawn
// twice, a custom program) hides nothing.
TEST(RenderQueue, AnOpaqueRectangleOverTheWholeViewHidesTheBatchesBeforeIt) {
    const Rect view(0, 0, 100, 50);
    const float slack = 0.25f;
    struct Case {
        const char* what;
        std::vector<Vec2> corners;
        std::vector<uint16_t> indices;
        BlendMode blend;
        bool customProgram;
        bool hides;
    };
    const std::vector<uint16_t> quad = {0, 1, 2, 2, 1, 3};
    const std::vector<Vec2> exact = {{0, 0}, {100, 0}, {0, 50}, {100, 50}};
    // Missing 0.1 units is within the slack of 0.25, while missing 1 is not. The diamond does
    // contain the view, since its corner (0, 0) gives 50/130 + 25/105, about 0.62 and below 1, but
    // it is refused because its sides are not parallel to the axes. The halves along an edge share
    // the side from corner 0 to 1, not a diagonal, so they leave a gap at the opposite side.
    const Case cases[] = {
        {"exactly the view", exact, quad, BlendMode::Opaque, false, true},
        {"beyond the view",
         {{-5, -5}, {120, -5}, {-5, 60}, {120, 60}},
         quad,
         BlendMode::Opaque,
         false,
         true},
        {"short by less than the slack",
         {{0.1f, 0}, {100, 0}, {0.1f, 50}, {100, 50}},
         quad,
         BlendMode::Opaque,
         false,
         true},
        {"other diagonal", exact, {0, 1, 3, 0, 3, 2}, BlendMode::Opaque, false, true},
        {"blended", exact, quad, BlendMode::Alpha, false, false},
        {"short by a pixel",
         {{1, 0}, {100, 0}, {1, 50}, {100, 50}},
         quad,
         BlendMode::Opaque,
         false,
         false},
        {"a diamond around the view",
         {{50, -80}, {180, 25}, {-80, 25}, {50, 130}},
         quad,
         BlendMode::Opaque,
         false,
         false},
        {"one half twice", exact, {0, 1, 2, 0, 1, 2}, BlendMode::Opaque, false, false},
        {"halves along an edge", exact, {0, 1, 2, 0, 1, 3}, BlendMode::Opaque, false, false},
        {"custom program", exact, quad, BlendMode::Opaque, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderQueue q;
        addQuad(q, 0, stateWith(1), 1);
        addQuad(q, 0, stateWith(2), 2);
        q.addCustom(0, [] {});
        DrawState coverState = stateWith(3, c.blend);
        // Any non-null pointer marks the state as using its own program; the queue is only built
        // here, not drawn.
        if (c.customProgram) coverState.shader = reinterpret_cast<ShaderProgram*>(uintptr_t{9});
        std::vector<Vertex> v;
        for (const Vec2& p : c.corners) v.push_back(Vertex{p, Color4B::WHITE, {}});
        q.addTriangles(0, coverState, v.data(), v.size(), c.indices.data(), c.indices.size());
        // This quad comes after the cover, which shows that the cover need not be the last batch.
        addQuad(q, 0, stateWith(4), 4, 10);
        q.build();
        // Two quads, the custom draw, the cover and the last quad stay separate, which puts the
        // cover at index 3.
        ASSERT_EQ(q.batches().size(), 5u);
        EXPECT_EQ(q.coveringBatch(view, slack), c.hides ? 3u : RenderQueue::NO_COVER);
    }

    // The null back end counts the hidden triangles as a GL back end would, not custom draws.
    NullRenderer null(100, 50);
    null.beginFrame(Color4F::BLACK, view);
    const Vertex tri[3] = {};
    const uint16_t idx[3] = {0, 1, 2};
    null.submitTriangles(0, stateWith(1), tri, 3, idx, 3);
    null.submitCustom(0, [] {});
    std::vector<Vertex> cover;
    for (const Vec2& p : exact) cover.push_back(Vertex{p, Color4B::WHITE, {}});
    null.submitTriangles(0, stateWith(3, BlendMode::Opaque), cover.data(), 4, quad.data(), 6);
    null.endFrame();
    // The triangle, the custom draw and the cover make three draw calls, the hidden one included.
    // Only the triangle counts as hidden, although the custom draw also comes before the cover.
    EXPECT_EQ(null.lastFrameStats().drawCalls, 3u);
    EXPECT_EQ(null.lastFrameStats().hidden, 1u);
}

TEST(NullRenderer, CountsWhatARealBackEndWouldAndDrawsNothing) {
    RendererConfig config;
    config.kind = RendererKind::Null;
    config.width = 200;
    config.height = 100;
    std::unique_ptr<Renderer> r = createRenderer(config);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->isNull());
    EXPECT_EQ(r->pixelWidth(), 200);

    bool customRan = false;
    r->beginFrame(Color4F::BLACK, Rect(0, 0, 400, 200));
    const Vertex v[3] = {};
    const uint16_t idx[3] = {0, 1, 2};
    r->submitTriangles(0, DrawState{}, v, 3, idx, 3);
    r->submitTriangles(0, DrawState{}, v, 3, idx, 3);
    r->submitCustom(1, [&] { customRan = true; }); // would issue GL calls: must not run
    r->endFrame();

    EXPECT_EQ(r->lastFrameStats().submissions, 3u);
    EXPECT_EQ(r->lastFrameStats().vertices, 6u);
    // Both triangles share one state and merge into one call; the custom draw is the second,
    // counted without being run.
    EXPECT_EQ(r->lastFrameStats().drawCalls, 2u);
    EXPECT_FALSE(customRan);
    // The view is 400 units wide on 200 pixels, and 200 high on 100.
    EXPECT_FLOAT_EQ(r->worldUnitsPerPixel(), 2.0f);
    Image image;
    EXPECT_FALSE(r->readPixels(image));
}

TEST(RendererFactory, RefusesSurfacesWithoutPixels) {
    RendererConfig config;
    config.kind = RendererKind::Null;
    config.width = 0;
    EXPECT_EQ(createRenderer(config), nullptr);
}
