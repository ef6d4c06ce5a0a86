// Frame cost of the drawing path: 2,000 sprites of one texture plus one draw node holding 5,000
// solid circles, on the offscreen GL back end (Mesa's software rasteriser) and on the null back
// end (submission, sorting and batching only). Reports the draw calls of a frame beside the time.
#include "engine/director/Director.h"
#include "engine/render/Image.h"
#include "engine/render/RendererFactory.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

using namespace engine;

namespace {

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;

void buildScene(Scene* scene) {
    Image sheet;
    sheet.initWithColor(64, 64, Color4B(200, 220, 255, 255));
    Texture2D* texture = TextureCache::shared().addImage(sheet, "bench:sheet");
    for (int i = 0; i < 2000; ++i) {
        Sprite* s =
            Sprite::createWithTexture(texture, Rect(static_cast<float>(i % 4) * 16, 0, 16, 16));
        s->setPosition(static_cast<float>((i * 37) % WIDTH), static_cast<float>((i * 53) % HEIGHT));
        s->setRotation(static_cast<float>(i % 360));
        scene->addChild(s);
    }
    DrawNode* circles = DrawNode::create();
    for (int i = 0; i < 5000; ++i)
        circles->drawSolidCircle(
            Vec2(static_cast<float>((i * 97) % WIDTH), static_cast<float>((i * 61) % HEIGHT)), 6.0f,
            0.0f, 24, Color4F(1.0f, 0.3f, 0.4f, 0.8f));
    scene->addChild(circles);
}

void runFrames(benchmark::State& state, RendererKind kind) {
    RendererConfig config;
    config.kind = kind;
    config.width = WIDTH;
    config.height = HEIGHT;
    std::unique_ptr<Renderer> renderer = createRenderer(config);
    if (!renderer) {
        state.SkipWithError("this back end cannot be made here");
        return;
    }
    Director* director = Director::getInstance();
    director->reset();
    director->setFrameSize(WIDTH, HEIGHT);
    director->setDesignResolutionSize(WIDTH, HEIGHT);
    director->setRenderer(renderer.get());
    Scene* scene = Scene::create();
    buildScene(scene);
    director->runWithScene(scene);
    director->step(0.0f);

    for (auto _ : state) {
        director->step(1.0f / 60.0f);
        // The software rasteriser works behind the calls; wait for it so the time is the frame's.
        if (!renderer->isNull()) glFinish();
    }
    const RenderStats& stats = renderer->lastFrameStats();
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["vertices"] = stats.vertices;
    state.counters["submissions"] = stats.submissions;
    director->reset();
    director->setRenderer(nullptr);
    TextureCache::shared().removeAllTextures();
}

void BM_Frame2000SpritesAnd5000CirclesOffscreen(benchmark::State& state) {
    runFrames(state, RendererKind::Offscreen);
}
void BM_Frame2000SpritesAnd5000CirclesNull(benchmark::State& state) {
    runFrames(state, RendererKind::Null);
}

} // namespace

BENCHMARK(BM_Frame2000SpritesAnd5000CirclesOffscreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame2000SpritesAnd5000CirclesNull)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
