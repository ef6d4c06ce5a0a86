#include "game/rules/FoodChunkSystem.h"

#include "engine/base/Ref.h"
#include "engine/scene/Node.h"
#include "game/config/Config.h"
#include "game/rules/FoodSpawnSystem.h"
#include "game/rules/Player.h"
#include "game/simulation/Commands.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/NewFood.h"
#include "tests/game/rules/RulesFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <utility>
#include <vector>

using engine::Vec2;
using iocore::IOEngine;
using Bounds = FoodChunkSystem::ChunkBounds;

namespace {

constexpr float C = 1333.0f;  // chunk side with the default map radius
constexpr float H = 10000.0f; // half the arena's side

// Chunks as (column, 1-based row) pairs, for readable set comparisons.
using Chunk = std::pair<int32_t, int32_t>;
using ChunkSet = std::set<Chunk>;

// Chunks of a rectangle of bounds, inclusive.
ChunkSet chunksOf(int32_t minColumn, int32_t maxColumn, int32_t minRow, int32_t maxRow) {
    ChunkSet chunks;
    for (int32_t c = minColumn; c <= maxColumn; ++c) {
        for (int32_t r = minRow; r <= maxRow; ++r) chunks.insert({c, r});
    }
    return chunks;
}

class FoodChunkSystemTest : public rulestest::RulesFixture {
protected:
    void SetUp() override {
        RulesFixture::SetUp();
        food = NewFood::install(*engine);
        chunks = new FoodChunkSystem(engine.get(), [this] { return view; });
        // A 1280 x 720 view at zoom 1 whose covered area spans columns 7-8 and rows 8-9, no
        // edge near a chunk boundary.
        view = engine::Rect(0, 0, 1280, 720);
    }
    void TearDown() override {
        delete chunks;
        RulesFixture::TearDown();
    }

    // The chunks asked to be filled since the last call, with the amount asked for each.
    std::multimap<Chunk, int32_t> takeFills() {
        std::multimap<Chunk, int32_t> fills;
        FoodSpawnRect* request = nullptr;
        while (engine->popCommand(&request) > 0) {
            EXPECT_EQ(request->rect.size.width, C);
            EXPECT_EQ(request->rect.size.height, -C);
            Chunk chunk{static_cast<int32_t>((request->rect.origin.x + H) / C),
                        static_cast<int32_t>((request->rect.origin.y + H) / C)};
            fills.insert({chunk, request->count});
            delete request;
        }
        return fills;
    }
    static ChunkSet keysOf(const std::multimap<Chunk, int32_t>& fills) {
        ChunkSet keys;
        for (const auto& [chunk, count] : fills) keys.insert(chunk);
        return keys;
    }

    // One pellet in the middle of each chunk of the set.
    void stock(const ChunkSet& set) {
        for (auto [c, r] : set) {
            auto x = static_cast<int16_t>(c * C - H + C / 2);
            auto y = static_cast<int16_t>(r * C - H - C / 2);
            food->spawnFood(nextId++, UneatenFood{{x, y}, 400});
        }
    }
    ChunkSet stockedChunks() const {
        ChunkSet set;
        for (const auto& [id, pellet] : food->getPellets()) {
            int2 chunk = food->getId({pellet.position.x, pellet.position.y});
            set.insert({chunk.x, chunk.y});
        }
        return set;
    }

    // Steps until the system follows the current view, then forgets the fills asked for.
    void settle() {
        chunks->execute();
        takeFills();
    }

    NewFood* food = nullptr;
    FoodChunkSystem* chunks = nullptr;
    engine::Rect view;
    int32_t nextId = 0;
};

} // namespace

TEST_F(FoodChunkSystemTest, TheFirstStepStocksTheWholeCoveredArea) {
    engine->pushCommand(FillFoodViewport(static_cast<int32_t>(Config::FOOD_PER_CHUNK)));
    chunks->execute();
    EXPECT_EQ(chunks->getLastBounds(), (Bounds{7, 8, 8, 9}));

    auto fills = takeFills();
    // The viewport fill leaves out the highest column and row; the edge tracking, starting
    // from bounds of all 1, adds exactly those.
    EXPECT_EQ(keysOf(fills), chunksOf(7, 8, 8, 9));
    EXPECT_EQ(fills.count({7, 8}), 1u);
    for (const auto& [chunk, count] : fills) EXPECT_EQ(count, 15);
}

TEST_F(FoodChunkSystemTest, ScrollingOneChunkFillsTheNewEdgeAndClearsTheOldOne) {
    struct Case {
        const char* name;
        Vec2 move;
        ChunkSet filled;
        ChunkSet cleared;
    };
    const Case cases[] = {
        {"up", {0, C}, chunksOf(7, 8, 10, 10), chunksOf(7, 8, 8, 8)},
        {"down", {0, -C}, chunksOf(7, 8, 7, 7), chunksOf(7, 8, 9, 9)},
        {"right", {C, 0}, chunksOf(9, 9, 8, 9), chunksOf(7, 7, 8, 9)},
        {"left", {-C, 0}, chunksOf(6, 6, 8, 9), chunksOf(8, 8, 8, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        food = NewFood::install(*engine);
        view = engine::Rect(0, 0, 1280, 720);
        settle();
        ASSERT_EQ(chunks->getLastBounds(), (Bounds{7, 8, 8, 9}));
        const ChunkSet around = chunksOf(5, 10, 6, 11);
        stock(around);

        view.origin += c.move;
        chunks->execute();
        auto fills = takeFills();
        EXPECT_EQ(keysOf(fills), c.filled);
        EXPECT_EQ(fills.size(), c.filled.size());
        for (const auto& [chunk, count] : fills)
            EXPECT_EQ(count, static_cast<int32_t>(Config::FOOD_PER_CHUNK));

        ChunkSet expectedStock;
        for (const Chunk& chunk : around) {
            if (!c.cleared.count(chunk)) expectedStock.insert(chunk);
        }
        EXPECT_EQ(stockedChunks(), expectedStock);
    }
}

TEST_F(FoodChunkSystemTest, AJumpOfSeveralChunksHandlesOnlyTheSingleEdgeRowOrColumn) {
    settle();
    stock(chunksOf(5, 12, 6, 13));

    // Up three chunks: rows 11-12 now covered; only row 12 is filled and only row 8 cleared.
    view.origin += Vec2(0, 3 * C);
    chunks->execute();
    EXPECT_EQ(chunks->getLastBounds(), (Bounds{7, 11, 8, 12}));
    EXPECT_EQ(keysOf(takeFills()), chunksOf(7, 8, 12, 12));
    ChunkSet stocked = stockedChunks();
    EXPECT_FALSE(stocked.count({7, 8}));
    EXPECT_FALSE(stocked.count({8, 8}));
    EXPECT_TRUE(stocked.count({7, 9})) << "a row in between is left as it was";
    EXPECT_TRUE(stocked.count({8, 10}));

    // Right two chunks: column 10 filled over the new rows, column 7 cleared over them.
    view.origin += Vec2(2 * C, 0);
    chunks->execute();
    EXPECT_EQ(keysOf(takeFills()), chunksOf(10, 10, 11, 12));
    stocked = stockedChunks();
    EXPECT_FALSE(stocked.count({7, 11}));
    EXPECT_FALSE(stocked.count({7, 12}));
    EXPECT_TRUE(stocked.count({8, 11}));
}

TEST_F(FoodChunkSystemTest, TheTopUpRunsAtTheFirstStepPastItsTimeAndThenEveryPeriod) {
    settle(); // at clock 0: not past the initial refill time of 0
    EXPECT_EQ(chunks->getNextRefillTime(), 0.0f);

    const float period = Config::FOOD_SPAWN_TIMER;
    struct Step {
        float clock;
        bool topUp;
    };
    const Step steps[] = {
        {0.016f, true}, {1.0f, false}, {0.016f + period, false},
        {3.1f, true},   {6.0f, false}, {6.2f, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "clock " << s.clock);
        engine->setClock(s.clock);
        chunks->execute();
        auto fills = takeFills();
        if (!s.topUp) {
            EXPECT_TRUE(fills.empty());
            continue;
        }
        // The covered area without its highest column and row, at the top-up amount.
        EXPECT_EQ(keysOf(fills), chunksOf(7, 7, 8, 8));
        for (const auto& [chunk, count] : fills)
            EXPECT_EQ(count, static_cast<int32_t>(Config::FOOD_SPAWN_AMOUNT));
        EXPECT_EQ(chunks->getNextRefillTime(), s.clock + period);
    }
}

TEST_F(FoodChunkSystemTest, AWiderViewCoversMoreChunks) {
    // Zoomed out four times: the view is four times the visible size.
    view = engine::Rect(-2560, -1440, 1280 * 4, 720 * 4);
    engine->pushCommand(FillFoodViewport(7));
    chunks->execute();
    // x from -3060 to 3060, y from -1940 to 1940.
    EXPECT_EQ(chunks->getLastBounds(), (Bounds{5, 7, 9, 9}));
    auto fills = takeFills();
    std::multimap<Chunk, int32_t> viewport;
    for (const auto& [chunk, count] : fills) {
        if (count == 7) viewport.insert({chunk, count});
    }
    EXPECT_EQ(keysOf(viewport), chunksOf(5, 8, 7, 8));
}

TEST_F(FoodChunkSystemTest, EveryLeafKeepsItsRecordThroughARandomMatch) {
    // Both systems in engine order, a wandering view, deaths scattering food and creatures
    // eating: every grid leaf has a record and every record a leaf.
    auto* spawner = new FoodSpawnSystem(engine.get());
    engine->addSystem(spawner);
    engine->addSystem(chunks);
    chunks = nullptr; // the engine owns it now

    std::vector<Player*> eaters;
    for (int i = 0; i < 6; ++i) {
        Player* p = Player::create(static_cast<uint32_t>(i + 1), "Eater");
        ASSERT_NE(p, nullptr);
        p->retain();
        p->setRadius(static_cast<uint16_t>(40 + 60 * i));
        eaters.push_back(p);
    }

    std::srand(99);
    engine->pushCommand(FillFoodViewport(static_cast<int32_t>(Config::FOOD_PER_CHUNK)));
    size_t eatenTotal = 0;
    for (int step = 0; step < 1500; ++step) {
        // Mostly a drift of under a chunk a step, now and then a jump across the arena.
        if (std::rand() % 50 == 0) {
            view.origin =
                Vec2(float(std::rand() % 20000 - 10000), float(std::rand() % 20000 - 10000));
        } else {
            view.origin += Vec2(float(std::rand() % 801 - 400), float(std::rand() % 801 - 400));
        }
        if (std::rand() % 10 == 0) {
            Vec2 at = view.origin + Vec2(float(std::rand() % 1280), float(std::rand() % 720));
            engine->pushCommand(
                FoodSpawnGroup(std::rand() % 60, at, 80, 0.001f * (std::rand() % 6283)));
        }
        if (std::rand() % 25 == 0) engine->pushCommand(FoodSpawnAt(view.origin));
        engine->update(1.0f / 60.0f);

        for (Player* p : eaters) {
            p->setPosition(view.origin + Vec2(float(std::rand() % 1280), float(std::rand() % 720)));
            food->colAllRem(p, [&](Player*, float) { ++eatenTotal; });
        }
        food->animate(1.0f / 60.0f);

        const iocore::CollisionGrid& grid = food->getGrid();
        std::map<int32_t, int> leaves;
        for (int32_t c = 0; c < grid.getCellsPerSide(); ++c) {
            for (int32_t r = 1; r <= grid.getCellsPerSide(); ++r) {
                for (const iocore::Leaf& leaf : *grid.getCell({c, r})) {
                    ++leaves[leaf.id];
                    auto it = food->getPellets().find(leaf.id);
                    ASSERT_NE(it, food->getPellets().end()) << "step " << step;
                    ASSERT_EQ(leaf.x, it->second.position.x);
                    ASSERT_EQ(leaf.y, it->second.position.y);
                }
            }
        }
        ASSERT_EQ(leaves.size(), food->getPellets().size()) << "step " << step;
        for (const auto& [id, n] : leaves) ASSERT_EQ(n, 1) << "leaf " << id;
    }
    EXPECT_GT(eatenTotal, 0u);
    EXPECT_GT(spawner->getNextFoodId(), 1000);
    for (Player* p : eaters) p->release();
}
