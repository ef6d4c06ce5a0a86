// Frame cost of the pellet grid: 20,000 leaves over the default arena (radius 10000, 15 x 15
// cells) and 100 query circles per frame, as the eating pass and the bots' food search see it.
#include "game/simulation/CollisionGrid.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using iocore::CollisionGrid;
using iocore::Leaf;

namespace {

constexpr int32_t kArenaRadius = 10000;
constexpr int kLeaves = 20000;
constexpr int kCirclesPerFrame = 100;
constexpr int32_t kEatRadius = 70;

struct Fixture {
    CollisionGrid grid{kArenaRadius, kArenaRadius / 640};
    std::vector<Leaf> leaves;
    std::vector<CRBounds> circles;

    explicit Fixture(uint32_t seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < kLeaves; ++i) {
            float r = kArenaRadius * std::sqrt(unit(rng));
            float a = 6.2831855f * unit(rng);
            Leaf leaf{i, static_cast<int32_t>(r * std::cos(a)),
                      static_cast<int32_t>(r * std::sin(a))};
            leaves.push_back(leaf);
            grid.insert(leaf);
        }
        std::uniform_int_distribution<int32_t> coordinate(-kArenaRadius, kArenaRadius);
        std::uniform_int_distribution<int> radius(32, 600);
        for (int i = 0; i < kCirclesPerFrame; ++i) {
            circles.push_back(
                {coordinate(rng), coordinate(rng), static_cast<uint16_t>(radius(rng))});
        }
    }
};

bool within(const Leaf& leaf, const CRBounds& c, int32_t extra) {
    int64_t dx = leaf.x - c.x, dy = leaf.y - c.y, r = c.radius + extra;
    return dx * dx + dy * dy <= r * r;
}

// Every leaf of every box is offered and tested: the predicate never stops the walk.
void BM_QueryFullScan(benchmark::State& state) {
    Fixture f(1);
    int64_t offered = 0;
    for (auto _ : state) {
        for (const CRBounds& c : f.circles) {
            bool hit = f.grid.query(c, [&](const Leaf& leaf) {
                ++offered;
                benchmark::DoNotOptimize(within(leaf, c, kEatRadius));
                return false;
            });
            benchmark::DoNotOptimize(hit);
        }
    }
    state.counters["leaves/frame"] =
        benchmark::Counter(double(offered) / double(state.iterations()));
}
BENCHMARK(BM_QueryFullScan)->Unit(benchmark::kMicrosecond);

// The usual shape: stop at the first leaf within reach.
void BM_QueryFirstHit(benchmark::State& state) {
    Fixture f(2);
    for (auto _ : state) {
        for (const CRBounds& c : f.circles) {
            bool hit =
                f.grid.query(c, [&](const Leaf& leaf) { return within(leaf, c, kEatRadius); });
            benchmark::DoNotOptimize(hit);
        }
    }
}
BENCHMARK(BM_QueryFirstHit)->Unit(benchmark::kMicrosecond);

// The eating pass: remove every leaf within reach, then put the eaten ones back (as the food
// spawner would) so that every frame sees the same density.
void BM_CollideEatAndRefill(benchmark::State& state) {
    Fixture f(3);
    std::vector<int32_t> eaten;
    int64_t eatenTotal = 0;
    for (auto _ : state) {
        eaten.clear();
        for (const CRBounds& c : f.circles) {
            f.grid.collide(c, [&](int32_t id) {
                if (!within(f.leaves[static_cast<size_t>(id)], c, kEatRadius)) return false;
                eaten.push_back(id);
                return true;
            });
        }
        for (int32_t id : eaten) f.grid.insert(f.leaves[static_cast<size_t>(id)]);
        eatenTotal += static_cast<int64_t>(eaten.size());
    }
    state.counters["eaten/frame"] =
        benchmark::Counter(double(eatenTotal) / double(state.iterations()));
}
BENCHMARK(BM_CollideEatAndRefill)->Unit(benchmark::kMicrosecond);

// Visiting cost of collide alone: the predicate keeps every leaf.
void BM_CollideKeepAll(benchmark::State& state) {
    Fixture f(4);
    for (auto _ : state) {
        for (const CRBounds& c : f.circles) {
            f.grid.collide(c, [&](int32_t id) {
                benchmark::DoNotOptimize(id);
                return false;
            });
        }
    }
}
BENCHMARK(BM_CollideKeepAll)->Unit(benchmark::kMicrosecond);

void BM_GetDensest(benchmark::State& state) {
    Fixture f(5);
    for (auto _ : state) {
        for (const CRBounds& c : f.circles) {
            uint32_t count = 0;
            int2 p = f.grid.getDensest(c, &count);
            benchmark::DoNotOptimize(p);
        }
    }
}
BENCHMARK(BM_GetDensest)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
