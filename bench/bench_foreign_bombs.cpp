// What the bombs of one hostile state update cost a drawing client: an online match (its
// transport talks to nobody) is handed a STATE_UPDATE through the codec announcing many
// overlapping bombs of another player, and then draws frames on the offscreen GL back end
// (Mesa's software rasteriser) the way the headless client does, without waiting for the
// rasteriser. Reports the bombs the match kept, the vertices of the last frame and the peak
// resident memory of the process (VmHWM), which is the figure to compare: run one case per
// process (--benchmark_filter) so that an earlier case's peak does not stand for a later one.
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/SettingsStore.h"
#include "engine/scene/Scene.h"
#include "game/config/Config.h"
#include "game/config/User.h"
#include "game/online/OnlineGame.h"
#include "game/online/SocketWrapper.h"
#include "game/online/protocol.h"
#include "game/progression/MissionManager.h"
#include "game/progression/MissionsFile.h"
#include "game/rules/Player.h"
#include "game/simulation/IOEngine.h"

#include "bench/BenchGame.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;
constexpr float FRAME = 1.0f / 60.0f;
constexpr uint16_t LOCAL_ID = 7;
constexpr uint16_t OTHER_ID = 11;
constexpr int FRAMES = 120;

void setUpGame() {
    benchgame::loadShippedGame("zorvo-bench-foreign-bombs.json", false);
    User::PLAYER_NAME = "Zed";
}

// The process's peak resident set, in megabytes.
double peakResidentMb() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0.0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
    std::fclose(status);
    return static_cast<double>(kb) / 1024.0;
}

// Args: the bombs announced, their radius.
void BM_ForeignBombsOfOneUpdateDrawnOffscreen(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    const auto radius = static_cast<uint16_t>(state.range(1));
    std::unique_ptr<engine::Renderer> renderer = benchgame::offscreenDirector(WIDTH, HEIGHT);
    if (!renderer) {
        state.SkipWithError("no offscreen GL context here");
        return;
    }
    engine::Director* director = engine::Director::getInstance();
    setUpGame();

    protocol::JoinAccepted accepted;
    accepted.name = "Zed";
    accepted.playerId = LOCAL_ID;
    accepted.players = {{OTHER_ID, "Bob", 0}};
    engine::Scene* scene = OnlineGame::createScene(std::make_unique<SocketWrapper>(), accepted);
    if (!scene) {
        state.SkipWithError("the online match could not be set up");
        return;
    }
    director->setRenderer(renderer.get());
    director->runWithScene(scene);
    director->step(0.0f);
    auto* game = dynamic_cast<OnlineGame*>(scene->getChildren().front());
    const engine::Vec2 at = game->getLocalPlayer()->getPosition();

    // Every bomb on the local player's spot, one unit apart: all of them fill the screen.
    protocol::StateUpdate update;
    update.sequence = 1;
    for (int i = 0; i < count; ++i) {
        protocol::BombRecord bomb;
        bomb.kind = protocol::KIND_ADDED;
        bomb.x = static_cast<int16_t>(at.x + static_cast<float>(i % 32));
        bomb.y = static_cast<int16_t>(at.y + static_cast<float>(i / 32));
        bomb.radius = radius;
        bomb.ownerId = OTHER_ID;
        bomb.fuseMs = 60000;
        update.bombs.push_back(bomb);
    }
    const protocol::Bytes bytes = protocol::encode(update);
    game->handleMessage(bytes.data(), static_cast<int>(bytes.size()));

    for (auto _ : state)
        for (int i = 0; i < FRAMES; ++i) director->step(FRAME);

    const iocore::IOEngine* engine = iocore::IOEngine::instance;
    state.counters["bombs_kept"] = engine ? static_cast<double>(engine->_bombs.size()) : 0.0;
    state.counters["vertices"] = renderer->lastFrameStats().vertices;
    state.counters["peak_rss_mb"] = peakResidentMb();
    director->reset();
    director->setRenderer(nullptr);
}

} // namespace

BENCHMARK(BM_ForeignBombsOfOneUpdateDrawnOffscreen)
    ->Args({0, 0})
    ->Args({3, 300})
    ->Args({100, 0})
    ->Args({300, 0})
    ->Args({100, 300})
    ->Args({100, 65535})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK_MAIN();
