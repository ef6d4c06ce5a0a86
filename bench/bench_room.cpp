// What one room of the game server costs: a step of the whole room, and the view query that
// builds one client's STATE_UPDATE, with 50, 200 and 1,000 creatures in that client's view.
// The creatures are bots of the room gathered around the observing person; the pellets are the
// room's own stock. Between two view queries the room steps three times (outside the measured
// time), as between two requests of a client asking ten times a second, so that the view moves
// and its pellets come and go as in play.
#include "engine/director/Director.h"
#include "game/app/ResourcePaths.h"
#include "game/config/Config.h"
#include "game/rules/Player.h"
#include "game/simulation/IOEngine.h"
#include "server/Interest.h"
#include "server/Room.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr float STEP = 1.0f / 30.0f;

void gather(server::Room& room, uint16_t person);

// A room of `creatures` bots and one person at the centre, every bot placed in that person's
// view, and the arena stocked (a second of steps).
std::unique_ptr<server::Room> crowdedRoom(int creatures, uint16_t* person) {
    engine::Director::getInstance()->reset();
    Config::resetToDefaults();
    ResourcePaths::addSearchPaths(std::string(ZORVO_SOURCE_DIR) + "/resources");
    server::Room::Settings settings;
    settings.creatures = creatures + 1;
    settings.maxPlayers = 4;
    settings.stepSeconds = STEP;
    settings.seed = 17;
    auto room = std::make_unique<server::Room>(settings);
    for (int i = 0; i < 30; ++i) room->step();
    server::Room::Reservation spot = room->reserve();
    spot.spot = engine::Vec2::ZERO;
    *person = room->addPlayer("observer", 1, spot);
    gather(*room, *person);
    return room;
}

// Places every creature but the person within the person's view, spread evenly.
void gather(server::Room& room, uint16_t person) {
    // The view the person had when it came (it may have died in the crowd since).
    static engine::Vec2 half;
    if (const Player* self = room.player(person))
        half = server::Interest::halfExtents(self->getBombRadius());
    std::mt19937 random(5);
    std::uniform_real_distribution<float> x(-0.9f * half.x, 0.9f * half.x);
    std::uniform_real_distribution<float> y(-0.9f * half.y, 0.9f * half.y);
    for (const auto& [id, player] : room.engine()._players)
        if (id != person && player) player->setPosition(engine::Vec2(x(random), y(random)));
}

void BM_RoomStep(benchmark::State& state) {
    uint16_t person = 0;
    auto room = crowdedRoom(static_cast<int>(state.range(0)), &person);
    int steps = 0;
    for (auto _ : state) {
        room->step();
        room->takeEvents();
        // The crowd scatters as it plays; it is gathered again now and then, outside the
        // measured time, so that the figure stays one of a crowded view.
        if (++steps % 30 == 0) {
            state.PauseTiming();
            gather(*room, person);
            state.ResumeTiming();
        }
    }
    state.counters["creatures"] = static_cast<double>(room->engine()._players.size());
    state.counters["pellets"] = static_cast<double>(room->pelletCount());
}
BENCHMARK(BM_RoomStep)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_ViewQuery(benchmark::State& state) {
    uint16_t person = 0;
    auto room = crowdedRoom(static_cast<int>(state.range(0)), &person);
    server::InterestState interest;
    uint32_t sequence = 1;
    server::Interest::build(*room, person, interest, sequence++);
    size_t players = 0, food = 0, updates = 0;
    int steps = 0;
    for (auto _ : state) {
        // A client asks ten times a second: three steps of the room between two queries, and
        // the crowd gathered again now and then, outside the measured time.
        state.PauseTiming();
        for (int i = 0; i < 3; ++i) room->step();
        room->takeEvents();
        if ((steps += 3) % 30 == 0) gather(*room, person);
        state.ResumeTiming();
        const protocol::StateUpdate update =
            server::Interest::build(*room, person, interest, sequence++);
        players += update.players.size();
        food += update.food.size();
        ++updates;
        benchmark::DoNotOptimize(update);
    }
    state.counters["creatures_in_update"] =
        updates ? static_cast<double>(players) / static_cast<double>(updates) : 0.0;
    state.counters["pellet_records"] =
        updates ? static_cast<double>(food) / static_cast<double>(updates) : 0.0;
    state.counters["pellets_known"] = static_cast<double>(interest.food.size());
}
BENCHMARK(BM_ViewQuery)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
