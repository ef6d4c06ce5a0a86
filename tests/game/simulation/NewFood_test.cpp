/*
 * Checks a field of food pellets through three views that have to agree: records by id, leaves in
 * a collision grid, and the vertices drawn on two layers. Spawning adds a record and a leaf and
 * draws the pellet on the static layer. Being eaten takes both away and leaves an EatenFood entry,
 * which animate moves towards the eater and shrinks on the animated layer until it vanishes. The
 * fixture installs the field in a current engine, eater and eat drive the eating pass, and
 * expectLeavesMatchRecords compares grid and records after a change.
 */
#include "game/simulation/NewFood.h"

#include "engine/base/Ref.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Node.h"
#include "game/config/Config.h"
#include "game/rules/Player.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/Time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <vector>

using engine::Vec2;
using iocore::IOEngine;

namespace {

// A pellet's share of a layer: its centre vertex and one per segment.
size_t verticesPerPellet(const NewFood& food) {
    // Holds only for pellets drawn since the last refreshVerticeCount, as a new count applies to
    // newly drawn pellets; with the default 10 segments a pellet takes 11 vertices.
    return food.getVertexCount() + 1;
}

// The centre vertices of the pellets drawn on a layer, in drawing order.
std::vector<Vec2> drawnCentres(const NewFood& food, const engine::DrawNode* layer) {
    std::vector<Vec2> centres;
    const auto& vertices = layer->vertices();
    for (size_t i = 0; i < vertices.size(); i += verticesPerPellet(food)) {
        centres.push_back(vertices[i].position);
    }
    return centres;
}

// The mass that draws a pellet of about the given radius.
int32_t massForRadius(float radius) {
    // Solves radius = FOOD_RENDER_MULT * sqrt(mass / pi) for the mass. At a multiplier of 0.5, a
    // radius of 40 gives r = 80 and 6400 * pi = 20106.2, rounded up to 20107; rounding up keeps
    // the drawn radius from falling short, and the excess stays within the 0.01 the tests allow.
    float r = radius / Config::FOOD_RENDER_MULT;
    return static_cast<int32_t>(std::ceil(r * r * PI_F));
}

// Every leaf has a record at the same spot, in the cell of that spot, and every record has
// exactly one leaf.
void expectLeavesMatchRecords(const NewFood& food) {
    const iocore::CollisionGrid& grid = food.getGrid();
    std::map<int32_t, int> leavesPerId;
    for (int32_t c = 0; c < grid.getCellsPerSide(); ++c) {
        // Columns count from 0 but rows from 1, so the 15 by 15 grid runs from (0, 1) to (14, 15).
        for (int32_t r = 1; r <= grid.getCellsPerSide(); ++r) {
            for (const iocore::Leaf& leaf : *grid.getCell({c, r})) {
                ++leavesPerId[leaf.id];
                auto it = food.getPellets().find(leaf.id);
                // ASSERT leaves only this helper, not the calling test; a caller that wants to
                // stop has to ask HasFatalFailure.
                ASSERT_NE(it, food.getPellets().end()) << "leaf " << leaf.id << " has no record";
                EXPECT_EQ(leaf.x, it->second.position.x);
                EXPECT_EQ(leaf.y, it->second.position.y);
                EXPECT_EQ(grid.getCellId(leaf.x, leaf.y), (int2{c, r}));
            }
        }
    }
    for (const auto& [id, pellet] : food.getPellets()) {
        // Indexing the map creates a 0 for a record that no leaf named, so a missing leaf and a
        // duplicate both fail here.
        EXPECT_EQ(leavesPerId[id], 1) << "record " << id;
    }
    EXPECT_EQ(grid.getLeafCount(), food.getPellets().size());
}

class NewFoodTest : public ::testing::Test {
protected:
    void SetUp() override {
        Config::resetToDefaults();
        iocore::Time::reset();
        world = engine::Node::create();
        world->retain();
        engine = new IOEngine(world);
        // The engine owns the field through _food; this pointer is borrowed and dangles once the
        // engine is deleted or _food is reset.
        food = NewFood::install(*engine);
    }
    void TearDown() override {
        for (Player* p : players) p->release();
        delete IOEngine::instance;
        IOEngine::instance = nullptr;
        world->release();
        engine::AutoreleasePool::shared().drain();
        Config::resetToDefaults();
    }

    Player* eater(Vec2 position, uint16_t radius) {
        Player* p = Player::create(static_cast<uint32_t>(players.size() + 1), "Eater");
        EXPECT_NE(p, nullptr);
        p->retain();
        players.push_back(p);
        p->setPosition(position);
        p->setRadius(radius);
        return p;
    }

    // Runs the eating pass, forwarding each pellet to the eater's mass as the match does.
    bool eat(Player* p, std::vector<float>* masses = nullptr) {
        // colAllRem calls back once per eaten pellet and returns whether any was eaten. The
        // callback feeds the mass to the player, so the player's mass changes during the pass.
        return food->colAllRem(p, [&](Player* who, float mass) {
            EXPECT_EQ(who, p);
            if (masses) masses->push_back(mass);
            who->eat(static_cast<int32_t>(mass));
        });
    }

    engine::Node* world = nullptr;
    IOEngine* engine = nullptr;
    NewFood* food = nullptr;
    std::vector<Player*> players;
};

} // namespace

TEST_F(NewFoodTest, InstallAttachesTheStaticLayerUnderTheAnimatedOne) {
    EXPECT_EQ(engine->_food.get(), food);
    ASSERT_EQ(world->getChildrenCount(), 2u);
    EXPECT_EQ(world->getChildren()[0], food->getStaticLayer());
    EXPECT_EQ(world->getChildren()[1], food->getAnimatedLayer());
    EXPECT_EQ(food->getEatRadius(), 70u);
    EXPECT_EQ(food->getVertexCount(), 10u);
    EXPECT_EQ(food->getGrid().getCellsPerSide(), 15);
    // 15 cells of 1333 cover 19995 units, 5 short of the 20000 between -10000 and 10000; points
    // past the last full cell are counted in it.
    EXPECT_EQ(food->getGrid().getCellSize(), 1333);
    EXPECT_EQ(food->getStaticLayer()->getLineWidth(), 2.0f);

    // The field takes its layers with it, whoever else still holds the world.
    engine->_food.reset();
    EXPECT_EQ(world->getChildrenCount(), 0u);
}

TEST_F(NewFoodTest, APlayerEatsExactlyThePelletsWhoseCirclesTouchIt) {
    // Eater of radius 30 at the origin: it reaches a pellet centre 30 + 70 = 100 away, however
    // small the pellet is drawn.
    struct Case {
        short2 pellet;
        bool eaten;
    };
    const Case cases[] = {
        {{100, 0}, true},  {{0, -100}, true}, {{70, 70}, true},
        {{101, 0}, false}, {{71, 71}, false}, {{0, 130}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pellet at " << c.pellet.x << "," << c.pellet.y);
        // Mass 400 draws a radius of about 5.6, far below the eat radius of 70, so the reach is
        // shown not to depend on the drawn size. (70, 70) is 98.99 away and eaten; (71, 71) is
        // 100.4 away and not.
        food->spawnFood(1, UneatenFood{c.pellet, 400});
        ASSERT_LT(NewFood::drawnRadiusOf(400), 10.0f);
        Player* p = eater({0, 0}, 30);
        uint32_t massBefore = p->getMass();
        std::vector<float> masses;
        EXPECT_EQ(eat(p, &masses), c.eaten);
        EXPECT_EQ(food->exists(1), !c.eaten);
        EXPECT_EQ(food->getGrid().getLeafCount(), c.eaten ? 0u : 1u);
        EXPECT_EQ(masses, c.eaten ? std::vector<float>{400.0f} : std::vector<float>{});
        EXPECT_EQ(p->getMass(), massBefore + (c.eaten ? 400u : 0u));
        EXPECT_EQ(food->getEaten().size(), c.eaten ? 1u : 0u);
        EXPECT_EQ(food->getStaticLayer()->vertices().empty(), c.eaten);
        // Every case reuses id 1, so both outcomes are tidied up: clear removes a pellet that was
        // missed, and ten seconds of animation finish one that was eaten.
        food->clear(food->getId({c.pellet.x, c.pellet.y}));
        food->animate(10.0f);
    }
}

TEST_F(NewFoodTest, OnePassEatsEveryPelletInReachAndRedrawsOnlyTheRest) {
    food->spawnFood(3, UneatenFood{{1050, 1000}, 800});
    food->spawnFood(5, UneatenFood{{1000, 940}, 1200});
    food->spawnFood(7, UneatenFood{{1200, 1000}, 400});
    // The reach is 20 + 70 = 90: the pellets 50 and 60 units away are eaten, the one at 200 is
    // not.
    Player* p = eater({1000, 1000}, 20);
    uint32_t massBefore = p->getMass();
    std::vector<float> masses;
    EXPECT_TRUE(eat(p, &masses));

    std::multiset<float> eaten(masses.begin(), masses.end());
    EXPECT_EQ(eaten, (std::multiset<float>{800.0f, 1200.0f}));
    EXPECT_EQ(p->getMass(), massBefore + 2000u);
    EXPECT_FALSE(food->exists(3));
    EXPECT_FALSE(food->exists(5));
    EXPECT_TRUE(food->exists(7));
    EXPECT_EQ(drawnCentres(*food, food->getStaticLayer()), (std::vector<Vec2>{{1200, 1000}}));

    // Each eaten pellet flies from where it lay towards the eater, drawn once on the
    // animated layer.
    ASSERT_EQ(food->getEaten().size(), 2u);
    for (const EatenFood& e : food->getEaten()) {
        EXPECT_EQ(e.target, (short2{1000, 1000}));
        EXPECT_EQ(e.colour, NewFood::colourOf(e.position));
    }
    EXPECT_EQ(food->getAnimatedLayer()->vertices().size(), 2 * verticesPerPellet(*food));
    expectLeavesMatchRecords(*food);
}

TEST_F(NewFoodTest, ALeafWhoseRecordWasRemovedAloneIsDroppedByTheNextEater) {
    food->spawnFood(1, UneatenFood{{0, 0}, 400});
    food->spawnFood(2, UneatenFood{{5000, 5000}, 400});
    food->removeFood(1);
    EXPECT_FALSE(food->exists(1));
    EXPECT_EQ(food->getGrid().getLeafCount(), 2u) << "removing a record leaves its leaf";

    Player* p = eater({0, 0}, 50);
    std::vector<float> masses;
    // The pass meets the orphaned leaf of pellet 1, finds no record and drops the leaf without
    // calling back. Pellet 2 lies out of reach and keeps its leaf.
    EXPECT_FALSE(eat(p, &masses)) << "nothing was there to eat";
    EXPECT_TRUE(masses.empty());
    EXPECT_TRUE(food->getEaten().empty());
    EXPECT_EQ(food->getGrid().getLeafCount(), 1u);
    expectLeavesMatchRecords(*food);
}

TEST_F(NewFoodTest, SpawningUnderAUsedIdReplacesThePelletEntirely) {
    food->spawnFood(4, UneatenFood{{-3000, 2000}, 400});
    // The second position lies in another cell, so replacing has to take the old leaf out of the
    // cell it was in; otherwise id 4 would have two leaves.
    food->spawnFood(4, UneatenFood{{6000, -1000}, 800});
    EXPECT_EQ(food->getPellets().at(4), (UneatenFood{{6000, -1000}, 800}));
    expectLeavesMatchRecords(*food);
    EXPECT_EQ(drawnCentres(*food, food->getStaticLayer()), (std::vector<Vec2>{{6000, -1000}}));

    // The old spot holds nothing any more.
    EXPECT_FALSE(eat(eater({-3000, 2000}, 50)));
    EXPECT_TRUE(food->exists(4));
}

TEST_F(NewFoodTest, EatenPelletsFlyIntoTheEaterAndVanishAsTheyShrink) {
    // From (200, 100) to an eater at (100, 100): 100 units at 200 per second take 0.5 s;
    // a radius of 40 shrinks away at 100 per second in 0.4 s.
    struct Case {
        float radius;
        float aliveAt, goneAt; // seconds
    };
    const Case cases[] = {{40.0f, 0.39f, 0.41f}, {60.0f, 0.59f, 0.61f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius);
        food->spawnFood(1, UneatenFood{{200, 100}, massForRadius(c.radius)});
        food->eatFood(1, short2{100, 100});
        food->redrawStatic();
        ASSERT_EQ(food->getEaten().size(), 1u);
        EXPECT_NEAR(food->getEaten()[0].radius, c.radius, 0.01f);

        const float dt = 0.01f;
        float t = 0.0f;
        int steps = 0;
        // The 1e-4 margin absorbs the rounding of repeated additions: 0.39 takes 39 steps and
        // leaves a radius of 40 - 39 = 1, and two more steps bring it below zero.
        while (t < c.aliveAt - 1e-4f) {
            food->animate(dt);
            t += dt;
            ++steps;
            // Only the pellet of radius 60 lives this long; after 50 steps of 2 units it has
            // covered the 100 units and must rest on the eater, not overshoot it.
            if (steps == 50) {
                ASSERT_EQ(food->getEaten().size(), 1u);
                EXPECT_EQ(food->getEaten()[0].position, (short2{100, 100})) << "after 0.5 s";
            }
            if (steps < 50) {
                EXPECT_GT(food->getEaten()[0].position.x, 100);
            }
        }
        ASSERT_EQ(food->getEaten().size(), 1u) << "still shrinking at " << c.aliveAt << " s";
        EXPECT_EQ(food->getAnimatedLayer()->vertices().size(), verticesPerPellet(*food));
        EXPECT_EQ(food->getAnimatedLayer()->vertices()[0].position,
                  Vec2(food->getEaten()[0].position.x, food->getEaten()[0].position.y));
        while (t < c.goneAt - 1e-4f) {
            food->animate(dt);
            t += dt;
        }
        EXPECT_TRUE(food->getEaten().empty()) << "gone by " << c.goneAt << " s";
        EXPECT_TRUE(food->getAnimatedLayer()->vertices().empty());
    }
}

TEST_F(NewFoodTest, AnimationAdvancesEveryRecordOnceAndKeepsTheSurvivorsInOrder) {
    // Radii of 10, 50, 5 and 30 lose 20 each, leaving 30 and 10. Removing the first and third
    // shifts the list, and a record skipped or advanced twice there would show a wrong radius.
    food->spawnFood(1, UneatenFood{{0, 0}, massForRadius(10.0f)});
    food->spawnFood(2, UneatenFood{{1000, 0}, massForRadius(50.0f)});
    food->spawnFood(3, UneatenFood{{2000, 0}, massForRadius(5.0f)});
    food->spawnFood(4, UneatenFood{{3000, 0}, massForRadius(30.0f)});
    for (int id : {1, 2, 3, 4}) food->eatFood(id, short2{0, 500});

    food->animate(0.2f); // -20 radius: the first and third go
    ASSERT_EQ(food->getEaten().size(), 2u);
    EXPECT_NEAR(food->getEaten()[0].radius, 30.0f, 0.01f);
    EXPECT_NEAR(food->getEaten()[1].radius, 10.0f, 0.01f);
    // Each moved 40 units towards (0, 500), once.
    for (const EatenFood& e : food->getEaten()) {
        float x = e.position.x;
        // One step takes the second pellet about 36 units left, to 964, and the fourth about 39,
        // to 2961; two steps would pass the limit of 45.
        EXPECT_TRUE(std::abs(x - 1000.0f) < 45.0f || std::abs(x - 3000.0f) < 45.0f) << x;
    }
    EXPECT_EQ(food->getAnimatedLayer()->vertices().size(), 2 * verticesPerPellet(*food));
}

TEST_F(NewFoodTest, TheViewZoomSetsTheSegmentsOfNewlyDrawnPellets) {
    struct Case {
        float zoom;
        uint32_t segments;
    };
    // The expected counts equal 10 minus the whole part of the zoom, held between 3 and 10: 2.9
    // gives 10 - 2 = 8. Infinity, 1e30 and NaN do not fit an integer, and converting them is
    // undefined in C++, so they must be caught beforehand; NaN falls back to 10.
    const Case cases[] = {
        {0.5f, 10},  {0.0f, 10},
        {-4.0f, 10}, {1.0f, 9},
        {2.9f, 8},   {7.0f, 3},
        {9.0f, 3},   {std::numeric_limits<float>::infinity(), 3},
        {1e30f, 3},  {std::numeric_limits<float>::quiet_NaN(), 10},
    };
    for (const Case& c : cases) {
        food->refreshVerticeCount(c.zoom);
        EXPECT_EQ(food->getVertexCount(), c.segments) << "zoom " << c.zoom;
    }
    food->refreshVerticeCount(9.0f);
    food->spawnFood(1, UneatenFood{{0, 0}, 400});
    EXPECT_EQ(food->getStaticLayer()->vertices().size(), 4u);
}

TEST_F(NewFoodTest, PelletsAreDrawnInTheColourOfTheirCoordinatesAndSizeOfTheirMass) {
    struct Case {
        short2 position;
        int32_t colour;
    };
    // The colours follow |x + y| modulo 4: (-7, -6) sums to -13 and gives 1. The last sum, 65534,
    // is past the signed 16-bit range and still has to give 2.
    const Case cases[] = {
        {{1, 2}, 3}, {{-3, 1}, 2}, {{5, -9}, 0}, {{-7, -6}, 1}, {{32767, 32767}, 2}};
    int id = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(NewFood::colourOf(c.position), c.colour) << c.position.x << "," << c.position.y;
        food->spawnFood(id++, UneatenFood{c.position, 1600});
    }
    // 0.5 * sqrt(1600 / pi)
    EXPECT_NEAR(NewFood::drawnRadiusOf(1600), 11.2838f, 1e-3f);
    const auto& vertices = food->getStaticLayer()->vertices();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const engine::Vertex& centre = vertices[i * verticesPerPellet(*food)];
        const engine::Vertex& rim = vertices[i * verticesPerPellet(*food) + 1];
        EXPECT_EQ(centre.color, engine::Color4B(NewFood::COLORS[cases[i].colour]));
        // The first rim point lies at angle 0.
        EXPECT_NEAR(rim.position.x - centre.position.x, NewFood::drawnRadiusOf(1600), 0.01f);
    }
}

TEST_F(NewFoodTest, ChunksAreTheGridCellsAndFillAsksForTheirWholeArea) {
    struct Case {
        int2 point;
        int2 chunk;
    };
    // The column is (x + 10000) / 1333 and the row the same from y, plus 1, both held inside the
    // grid. 0 gives 7.5, hence (7, 8); -8668 gives 1332 / 1333, still cell 0; -8600 gives 1400 /
    // 1333, cell 1.
    const Case cases[] = {
        {{0, 0}, {7, 8}},         {{-10000, -10000}, {0, 1}}, {{-20000, 500}, {0, 8}},
        {{500, -20000}, {7, 1}},  {{10000, 10000}, {14, 15}}, {{99999, 99999}, {14, 15}},
        {{-8668, -8668}, {0, 1}}, {{-8600, -8600}, {1, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(food->getId(c.point), c.chunk) << c.point.x << "," << c.point.y;
    }

    for (int2 chunk : {int2{0, 1}, int2{7, 8}, int2{14, 15}}) {
        food->fill(chunk, 15);
        FoodSpawnRect* request = nullptr;
        ASSERT_EQ(engine->popCommand(&request), 1);
        EXPECT_EQ(request->count, 15);
        // The rectangle starts at the chunk's upper edge and has a negative height. For (0, 1) the
        // origin is (-10000, -8667) and the area reaches down to -10000.
        EXPECT_EQ(request->rect.origin,
                  Vec2(chunk.x * 1333.0f - 10000.0f, chunk.y * 1333.0f - 10000.0f));
        EXPECT_EQ(request->rect.size.width, 1333.0f);
        EXPECT_EQ(request->rect.size.height, -1333.0f);
        // Just inside its corners, the area is the chunk's.
        const engine::Rect& r = request->rect;
        auto at = [&](float x, float y) {
            return food->getId({static_cast<int32_t>(x), static_cast<int32_t>(y)});
        };
        // One unit inside avoids the upper edges, which belong to the neighbouring cell: the top
        // of chunk (0, 1), -8667, already lies in row 2.
        EXPECT_EQ(at(r.getMinX() + 1, r.getMinY() + 1), chunk);
        EXPECT_EQ(at(r.getMaxX() - 1, r.getMaxY() - 1), chunk);
        delete request;
    }
}

TEST_F(NewFoodTest, ClearingAChunkRemovesItsPelletsAtOnceAndRedraws) {
    food->spawnFood(1, UneatenFood{{-9000, -9000}, 400}); // chunk (0, 1)
    food->spawnFood(2, UneatenFood{{-8900, -9500}, 400}); // chunk (0, 1)
    food->spawnFood(3, UneatenFood{{0, 0}, 400});         // chunk (7, 8)
    food->clear({0, 1});
    EXPECT_FALSE(food->exists(1));
    EXPECT_FALSE(food->exists(2));
    EXPECT_TRUE(food->exists(3));
    EXPECT_EQ(drawnCentres(*food, food->getStaticLayer()), (std::vector<Vec2>{{0, 0}}));
    expectLeavesMatchRecords(*food);

    // An empty chunk changes nothing but still redraws: a pellet whose record went on its own
    // disappears from the picture.
    food->removeFood(3);
    // removeFood does not redraw, so pellet 3 is still in the picture at this point.
    EXPECT_EQ(food->getStaticLayer()->vertices().size(), verticesPerPellet(*food));
    food->clear({14, 15});
    EXPECT_TRUE(food->getStaticLayer()->vertices().empty());
    EXPECT_EQ(food->getGrid().getLeafCount(), 1u);
}

TEST_F(NewFoodTest, RecordsAndLeavesStayTogetherThroughRandomOperations) {
    std::srand(1234);
    int32_t nextId = 0;
    // Coordinates run from -12000 to 11999, past the field's edges at 10000, so pellets kept in
    // border cells take part.
    auto coordinate = [] { return static_cast<int16_t>(std::rand() % 24000 - 12000); };
    for (int step = 0; step < 4000; ++step) {
        switch (std::rand() % 8) {
        case 0:
        case 1:
        case 2:
            food->spawnFood(nextId++, UneatenFood{{coordinate(), coordinate()}, 400});
            break;
        case 3: // replace an existing id
            if (nextId > 0) {
                // The id may have been eaten or cleared by now, in which case this is a plain
                // spawn under an old number.
                food->spawnFood(std::rand() % nextId,
                                UneatenFood{{coordinate(), coordinate()}, 800});
            }
            break;
        case 4:
        case 5:
            eat(eater({float(coordinate()), float(coordinate())},
                      static_cast<uint16_t>(std::rand() % 600)));
            break;
        case 6:
            food->clear({std::rand() % 15, 1 + std::rand() % 15});
            break;
        case 7:
            food->animate(0.05f);
            break;
        }
        if (step % 500 == 0) expectLeavesMatchRecords(*food);
        if (HasFatalFailure()) return;
    }
    expectLeavesMatchRecords(*food);
    EXPECT_EQ(food->getStaticLayer()->vertices().size(),
              food->getPellets().size() * verticesPerPellet(*food));
}
