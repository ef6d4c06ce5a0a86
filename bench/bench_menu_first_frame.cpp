// The main menu's first frame as a player's first sight of the game has it: the font atlases
// empty (as at start-up), the menu built and its first frame drawn on the offscreen GL back end
// (Mesa's software rasteriser), waited for with glFinish. Textures stay cached between
// iterations, so the figure is the menu's own work: building its nodes, laying its text out
// and drawing it, glyphs included.
#include "engine/director/Director.h"
#include "engine/render/FontAtlas.h"
#include "game/menus/MainMenu.h"

#include "bench/BenchGame.h"
#include <GLES2/gl2.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;

void BM_MainMenuFirstFrameOffscreen(benchmark::State& state) {
    std::unique_ptr<engine::Renderer> renderer = benchgame::offscreenDirector(WIDTH, HEIGHT);
    if (!renderer) {
        state.SkipWithError("no offscreen GL context here");
        return;
    }
    engine::Director* director = engine::Director::getInstance();
    director->setRenderer(renderer.get());
    benchgame::loadShippedGame("zorvo-bench-menu-first-frame.json");
    for (auto _ : state) {
        state.PauseTiming();
        director->replaceScene(engine::Scene::create());
        director->step(0.0f);
        engine::FontAtlasCache::shared().purge();
        glFinish();
        state.ResumeTiming();
        director->replaceScene(MainMenu::create());
        director->step(1.0f / 60.0f);
        glFinish();
    }
    director->reset();
    director->setRenderer(nullptr);
}

} // namespace

BENCHMARK(BM_MainMenuFirstFrameOffscreen)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
