// The headless offline match at the game's design size, the local player played by the
// autopilot, drawn on the offscreen GL back end (Mesa's software rasteriser): frames per
// second, and how a frame's time splits between the rules (the director's step without
// drawing: player pass, engine systems, HUD, scoreboard, actions) and the drawing (submitting,
// batching and rasterising the scene, waited for with glFinish).
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/SettingsStore.h"
#include "game/app/HeadlessMatch.h"
#include "game/config/Config.h"
#include "game/config/User.h"
#include "game/match/OfflineGame.h"
#include "game/progression/MissionManager.h"
#include "game/progression/MissionsFile.h"
#include "game/simulation/IOEngine.h"

#include "bench/BenchGame.h"
#include <GLES2/gl2.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;
constexpr float FRAME = 1.0f / 60.0f;
// Frames played before measuring: the bots have spawned and the scoreboard is up.
constexpr int WARM_UP_FRAMES = 120;

void setUpGame() {
    benchgame::loadShippedGame("zorvo-bench-headless-match.json");
}

std::unique_ptr<HeadlessMatch> newMatch() {
    HeadlessMatch::Options options;
    options.frames = WARM_UP_FRAMES;
    auto match = std::make_unique<HeadlessMatch>(options);
    if (!match->begin()) return nullptr;
    match->run();
    return match;
}

void BM_HeadlessMatchFrameOffscreen(benchmark::State& state) {
    std::unique_ptr<engine::Renderer> renderer = benchgame::offscreenDirector(WIDTH, HEIGHT);
    if (!renderer) {
        state.SkipWithError("no offscreen GL context here");
        return;
    }
    engine::Director* director = engine::Director::getInstance();
    std::srand(7);
    setUpGame();

    std::unique_ptr<HeadlessMatch> match = newMatch();
    if (!match) {
        state.SkipWithError("the offline match could not be set up");
        return;
    }

    using Clock = std::chrono::steady_clock;
    double rulesSeconds = 0.0, drawSeconds = 0.0;
    int64_t frames = 0, restarts = 0;
    for (auto _ : state) {
        if (match->isMatchOver()) {
            // The autopilot died: a new match, set up outside the measured time.
            state.PauseTiming();
            match.reset();
            director->setRenderer(nullptr);
            match = newMatch();
            ++restarts;
            state.ResumeTiming();
            if (!match) break;
        }
        const auto start = Clock::now();
        director->setRenderer(nullptr);
        match->step();
        const auto ruled = Clock::now();
        director->setRenderer(renderer.get());
        director->drawScene();
        glFinish();
        const auto drawn = Clock::now();
        rulesSeconds += std::chrono::duration<double>(ruled - start).count();
        drawSeconds += std::chrono::duration<double>(drawn - ruled).count();
        ++frames;
    }

    if (frames > 0) {
        const double total = rulesSeconds + drawSeconds;
        state.counters["fps"] = static_cast<double>(frames) / total;
        state.counters["rules_ms"] = rulesSeconds * 1000.0 / static_cast<double>(frames);
        state.counters["draw_ms"] = drawSeconds * 1000.0 / static_cast<double>(frames);
        state.counters["rules_share"] = rulesSeconds / total;
        state.counters["draw_calls"] = renderer->lastFrameStats().drawCalls;
        state.counters["vertices"] = renderer->lastFrameStats().vertices;
        state.counters["restarts"] = static_cast<double>(restarts);
    }
    match.reset();
    director->reset();
    director->setRenderer(nullptr);
}

} // namespace

BENCHMARK(BM_HeadlessMatchFrameOffscreen)->Unit(benchmark::kMillisecond)->MinTime(3.0);

BENCHMARK_MAIN();
