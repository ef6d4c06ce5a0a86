// What the game server's rules cost per step while creatures keep arriving: a room of 50
// creatures stepped at 30 Hz with no network. Every new creature (a bot the room dresses, a
// person who joins) gets its name label, which the server never draws.
//  - Filling: a new room fills up with 50 bots; the font atlases are emptied before each
//    (as at a server's start), so every glyph a name needs is new to them.
//  - PeopleComeAndGo: a full room where every step a person joins and the one before leaves
//    (a bot takes the place back); the names cycle through letters of many scripts, as
//    people's names do, so glyphs keep being new to the atlases.
// CPU time per step is the figure; see the counters.
#include "engine/director/Director.h"
#include "engine/render/FontAtlas.h"
#include "game/config/Config.h"
#include "server/Room.h"

#include "bench/BenchGame.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

namespace {

constexpr int CREATURES = 50;
constexpr float STEP = 1.0f / 30.0f;
constexpr int MAX_FILL_STEPS = 30 * 60;

// This process's CPU time in milliseconds.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

std::unique_ptr<server::Room> newRoom() {
    engine::Director::getInstance()->reset();
    std::srand(4242);
    benchgame::loadShippedGame("zorvo-bench-server-room.json");
    server::Room::Settings settings;
    settings.creatures = CREATURES;
    settings.maxPlayers = CREATURES;
    settings.stepSeconds = STEP;
    settings.seed = 7;
    return std::make_unique<server::Room>(settings);
}

void BM_RoomFillsWith50Bots(benchmark::State& state) {
    int64_t steps = 0;
    double stepping = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        engine::FontAtlasCache::shared().purge();
        std::unique_ptr<server::Room> room = newRoom();
        state.ResumeTiming();
        const double start = cpuMs();
        int n = 0;
        while (room->bots() < CREATURES && n < MAX_FILL_STEPS) {
            room->step();
            ++n;
        }
        stepping += cpuMs() - start;
        steps += n;
        state.PauseTiming();
        if (room->bots() < CREATURES) state.SkipWithError("the room did not fill up");
        room.reset();
        state.ResumeTiming();
    }
    state.counters["steps_to_fill"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
    if (steps > 0) state.counters["step_cpu_ms"] = stepping / static_cast<double>(steps);
}

// A name of `length` letters taken in turn from a wide stretch of code points (Latin,
// Greek, Cyrillic, kana, Hangul, CJK), UTF-8 encoded.
std::string varietyName(uint32_t& next, int length) {
    static constexpr uint32_t RANGES[][2] = {{0x41, 0x5A},    {0xC0, 0xFF},     {0x391, 0x3C9},
                                             {0x410, 0x44F},  {0x3041, 0x3093}, {0xAC00, 0xAFFF},
                                             {0x4E00, 0x5FFF}};
    std::string name;
    for (int i = 0; i < length; ++i) {
        const auto& range = RANGES[next % std::size(RANGES)];
        const uint32_t cp = range[0] + (next / std::size(RANGES)) % (range[1] - range[0] + 1);
        ++next;
        if (cp < 0x80) {
            name += static_cast<char>(cp);
        } else if (cp < 0x800) {
            name += static_cast<char>(0xC0 | (cp >> 6));
            name += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            name += static_cast<char>(0xE0 | (cp >> 12));
            name += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            name += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return name;
}

void BM_RoomPeopleComeAndGo(benchmark::State& state) {
    engine::FontAtlasCache::shared().purge();
    std::unique_ptr<server::Room> room = newRoom();
    for (int i = 0; i < MAX_FILL_STEPS && room->bots() < CREATURES; ++i) room->step();
    uint32_t next = 0;
    uint16_t previous = 0;
    int64_t joins = 0, steps = 0;
    const double start = cpuMs();
    for (auto _ : state) {
        const uint16_t id = room->addPlayer(varietyName(next, 4 + static_cast<int>(joins % 9)), 0);
        if (id != 0) ++joins;
        if (previous != 0) room->removePlayer(previous);
        previous = id;
        room->step();
        ++steps;
    }
    if (steps > 0) state.counters["step_cpu_ms"] = (cpuMs() - start) / static_cast<double>(steps);
    state.counters["joins"] = static_cast<double>(joins);
    room.reset();
    engine::Director::getInstance()->reset();
    Config::resetToDefaults();
}

} // namespace

BENCHMARK(BM_RoomFillsWith50Bots)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RoomPeopleComeAndGo)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
