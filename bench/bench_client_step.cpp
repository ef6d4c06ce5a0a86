// The client's frame without drawing: the offline match with 100, 250, 500 and 1,000 creatures
// at one density (the arena grows with the head count, so a creature has as many neighbours in
// every size), the bots deciding with their brains and the local player flown by the
// autopilot. Each timed frame is the director's whole step with no renderer: the player pass
// (ticks, bot decisions, food checks, movement), the engine's ten systems, the HUD and
// scoreboard updates and the nodes' actions; the autopilot's own input is not timed. A match
// whose local player died is replaced (untimed), so that every timed frame is one of play, not
// of a match winding down. Reported: the mean frame (the benchmark's time), the worst frame and
// the 99th percentile, so that frames where much work falls together show beside the average.
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/SettingsStore.h"
#include "game/app/HeadlessMatch.h"
#include "game/config/Config.h"
#include "game/config/User.h"
#include "game/match/OfflineGame.h"
#include "game/progression/MissionManager.h"
#include "game/progression/MissionsFile.h"
#include "game/rules/Player.h"
#include "game/simulation/IOEngine.h"

#include "bench/BenchGame.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;
constexpr float FRAME = 1.0f / 60.0f;
// Frames played before measuring: every bot placed, bombs on the ground, slots cycling.
constexpr int WARM_UP_FRAMES = 240;
// 20 s of play: several rounds of every periodic piece of work (ticks, food checks, decision
// windows, scoreboard rebuilds).
constexpr int TIMED_FRAMES = 1200;
// The density: this many creatures in the default arena's radius.
constexpr double CREATURES_PER_DEFAULT_ARENA = 100.0;
constexpr double DEFAULT_ARENA_RADIUS = 10000.0;

void setUpGame(int creatures) {
    benchgame::loadShippedGame("zorvo-bench-client-step.json");
    Config::MAX_PLAYER_COUNT = static_cast<uint32_t>(creatures - 1); // and the local player
    Config::MAP_RADIUS = static_cast<uint32_t>(DEFAULT_ARENA_RADIUS *
                                               std::sqrt(creatures / CREATURES_PER_DEFAULT_ARENA));
}

std::unique_ptr<HeadlessMatch> newMatch() {
    HeadlessMatch::Options options;
    options.frames = WARM_UP_FRAMES;
    auto match = std::make_unique<HeadlessMatch>(options);
    if (!match->begin()) return nullptr;
    match->run();
    return match;
}

bool isOver(const HeadlessMatch& match) {
    const Player* local = match.game() ? match.game()->getLocalPlayer() : nullptr;
    return match.isMatchOver() || !local || local->isDead();
}

void BM_ClientStep(benchmark::State& state) {
    const int creatures = static_cast<int>(state.range(0));
    engine::Director* director = engine::Director::getInstance();
    director->reset();
    director->setRenderer(nullptr);
    director->setFrameSize(WIDTH, HEIGHT);
    director->setDesignResolutionSize(WIDTH, HEIGHT);
    std::srand(7);
    setUpGame(creatures);

    std::unique_ptr<HeadlessMatch> match = newMatch();
    if (!match) {
        state.SkipWithError("the offline match could not be set up");
        return;
    }

    using Clock = std::chrono::steady_clock;
    std::vector<double> frames;
    frames.reserve(TIMED_FRAMES);
    double players = 0.0, bombs = 0.0;
    int64_t restarts = 0;
    MatchAutopilot pilot;
    for (auto _ : state) {
        while (match && isOver(*match)) {
            // The autopilot died: a new match, set up and warmed up outside the measure.
            match.reset();
            match = newMatch();
            pilot = MatchAutopilot();
            ++restarts;
        }
        if (!match) break;
        pilot.beforeFrame(*match->game());
        const auto start = Clock::now();
        director->step(FRAME);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        frames.push_back(seconds);
        if (iocore::IOEngine* engine = iocore::IOEngine::instance) {
            players += static_cast<double>(engine->_players.size());
            bombs += static_cast<double>(engine->_bombs.size());
        }
    }

    if (!frames.empty()) {
        const double n = static_cast<double>(frames.size());
        std::vector<double> sorted = frames;
        std::sort(sorted.begin(), sorted.end());
        state.counters["worst_ms"] = sorted.back() * 1000.0;
        state.counters["p99_ms"] = sorted[static_cast<size_t>(0.99 * (n - 1))] * 1000.0;
        state.counters["players"] = players / n;
        state.counters["bombs"] = bombs / n;
        state.counters["restarts"] = static_cast<double>(restarts);
    }
    match.reset();
    director->reset();
    Config::resetToDefaults();
}

} // namespace

BENCHMARK(BM_ClientStep)
    ->Arg(100)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Iterations(TIMED_FRAMES)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
