#include "server/Interest.h"

#include "game/rules/Bomb.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/NewFood.h"
#include "tests/server/RoomFixture.h"

#include <algorithm>
#include <map>
#include <vector>

using server::Interest;
using server::InterestState;
using server::Room;
using servertest::RoomFixture;

namespace {

const protocol::PlayerChange* recordOf(const protocol::StateUpdate& u, uint16_t id) {
    for (const auto& c : u.players)
        if (c.id == id) return &c;
    return nullptr;
}

// The kind of the creature's record, or -1 when the update has none.
int kindOf(const protocol::StateUpdate& u, uint16_t id) {
    const protocol::PlayerChange* c = recordOf(u, id);
    return c ? c->kind : -1;
}

const protocol::BombRecord* bombOf(const protocol::StateUpdate& u, uint32_t id) {
    for (const auto& b : u.bombs)
        if (b.id() == id) return &b;
    return nullptr;
}

// Two people with still creatures, so that only the test moves them.
class InterestFixture : public RoomFixture {
protected:
    void SetUp() override {
        RoomFixture::SetUp();
        Room& r = makeRoom(0);
        me = r.addPlayer("me", 1);
        other = r.addPlayer("other", 2);
        place(me, {0.0f, 0.0f});
        place(other, {6000.0f, 0.0f});
    }
    void place(uint16_t id, engine::Vec2 p) {
        Player* player = room->player(id);
        player->setPosition(p);
        player->setTargetPosition(p, 0);
        player->setSpeedMultiplier(0);
    }
    protocol::StateUpdate next() {
        // Creatures stand still: the slow pass restores their speed each step.
        for (uint16_t id : {me, other})
            if (Player* p = room->player(id)) p->setSpeedMultiplier(0);
        room->step();
        for (uint16_t id : {me, other})
            if (Player* p = room->player(id)) p->setSpeedMultiplier(0);
        return Interest::build(*room, me, state, ++sequence);
    }
    // Updates for the given time, every step, with the creatures kept still.
    protocol::StateUpdate wait(float seconds) {
        protocol::StateUpdate last;
        for (float t = 0.0f; t < seconds; t += STEP) last = next();
        return last;
    }

    uint16_t me = 0, other = 0;
    InterestState state;
    uint32_t sequence = 0;
};

} // namespace

TEST(InterestView, GrowsWithTheCreaturesZoom) {
    const engine::Vec2 small = Interest::halfExtents(48);
    EXPECT_FLOAT_EQ(small.x, 1.5f * 1280.0f);
    EXPECT_FLOAT_EQ(small.y, 1.5f * 720.0f);
    // A bomb whose diameter is 0.7 of two screen heights zooms out by two.
    const engine::Vec2 big = Interest::halfExtents(static_cast<uint16_t>(0.7f * 720.0f));
    EXPECT_NEAR(big.x, 2.0f * small.x, 1.0f);
}

TEST_F(InterestFixture, CreaturesComeIntoViewAndLeaveIt) {
    protocol::StateUpdate u = next();
    ASSERT_FALSE(u.players.empty());
    EXPECT_EQ(u.players.front().id, me) << "the client's own creature comes first";
    EXPECT_EQ(u.players.front().kind, protocol::KIND_CHANGED);
    EXPECT_EQ(recordOf(u, other), nullptr) << "6000 units away is out of view";

    place(other, {1500.0f, 300.0f});
    u = next();
    const protocol::PlayerChange* in = recordOf(u, other);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->kind, protocol::KIND_ADDED);
    EXPECT_EQ(in->skinId, 2);
    EXPECT_EQ(in->snapshot.x, 1500);
    // Repeated while fresh, so that an update the client drops unapplied loses nothing...
    EXPECT_EQ(kindOf(next(), other), protocol::KIND_ADDED);
    // ...then described as changed for as long as it stays.
    wait(Interest::REPEAT_SECONDS);
    EXPECT_EQ(kindOf(next(), other), protocol::KIND_CHANGED);

    // Just past the edge it stays (no flicker); well past it, it leaves.
    place(other, {1920.0f + 48.0f + 100.0f, 0.0f});
    EXPECT_EQ(kindOf(next(), other), protocol::KIND_CHANGED);
    place(other, {5000.0f, 0.0f});
    u = next();
    EXPECT_EQ(kindOf(u, other), protocol::KIND_REMOVED);
    wait(Interest::REPEAT_SECONDS);
    next();
    EXPECT_EQ(recordOf(next(), other), nullptr) << "told, repeated, then forgotten";
}

TEST_F(InterestFixture, BombsDroppedGrownAndDetonatedInView) {
    place(other, {800.0f, 0.0f});
    next();
    ASSERT_TRUE(room->requestBombDrop(other));
    protocol::StateUpdate u = next();
    ASSERT_EQ(room->engine()._bombs.size(), 1u);
    const uint32_t id = static_cast<uint32_t>(room->engine()._bombs.begin()->first);
    ASSERT_NE(bombOf(u, id), nullptr);
    const protocol::BombRecord dropped = *bombOf(u, id);
    EXPECT_EQ(dropped.kind, protocol::KIND_ADDED);
    EXPECT_EQ(dropped.ownerId, other);
    EXPECT_EQ(dropped.x, 800);
    EXPECT_GT(dropped.fuseMs, 0u);

    // Feeding it grows it: a change.
    wait(Interest::REPEAT_SECONDS);
    next();
    ASSERT_TRUE(room->requestBombDrop(other));
    u = next();
    ASSERT_NE(bombOf(u, id), nullptr);
    EXPECT_EQ(bombOf(u, id)->kind, protocol::KIND_CHANGED);
    EXPECT_GT(bombOf(u, id)->radius, dropped.radius);

    // The fuse runs out: detonated, even though the client never saw it change again.
    bool detonated = false;
    for (int i = 0; i < 300 && !detonated; ++i) {
        u = next();
        if (const protocol::BombRecord* b = bombOf(u, id))
            detonated = b->kind == protocol::KIND_REMOVED;
    }
    EXPECT_TRUE(detonated);

    // The client's own bombs are its own to draw: never described.
    ASSERT_TRUE(room->requestBombDrop(me));
    u = next();
    ASSERT_EQ(room->engine()._bombs.size(), 1u);
    for (const protocol::BombRecord& b : u.bombs) EXPECT_NE(b.ownerId, me);
}

// A view full of pellets is placed over several updates, nearest first, each pellet once with
// its spot as id and its value in food units; none outside the view.
TEST_F(InterestFixture, PelletsInViewArePlacedOnceNearestFirst) {
    // The arena is stocked in the first steps; its pellets here are placed and told.
    wait(0.2f + Interest::REPEAT_SECONDS);
    NewFood& field = *room->engine()._food;
    for (int i = 0; i < 900; ++i) {
        const short2 at{static_cast<int16_t>(-1800 + (i % 45) * 80),
                        static_cast<int16_t>(-1000 + (i / 45) * 100)};
        field.spawnFood(0, UneatenFood{at, static_cast<int32_t>((i % 4) * Config::FOOD_BASE_MASS)});
    }
    const engine::Vec2 half = Interest::halfExtents(room->player(me)->getBombRadius());
    // The pellets in view the client does not know yet.
    std::map<uint32_t, const UneatenFood*> inView;
    for (const auto& [id, pellet] : field.getPellets())
        if (Interest::touches({0.0f, 0.0f}, half,
                              {float(pellet.position.x), float(pellet.position.y)}, 0.0f) &&
            !state.food.count(static_cast<uint32_t>(id)))
            inView[static_cast<uint32_t>(id)] = &pellet;
    ASSERT_GT(inView.size(), 3 * Interest::PLACED_PER_UPDATE);

    auto distance = [&](uint32_t id) {
        return engine::Vec2(protocol::foodX(id), protocol::foodY(id)).length();
    };
    std::map<uint32_t, int> placedIn; // pellet -> the update it was first placed in
    std::vector<size_t> newPerUpdate;
    for (int u = 0; u < 8; ++u) {
        const protocol::StateUpdate update = next();
        EXPECT_LE(protocol::encodedSize(update), protocol::MAX_DATAGRAM);
        size_t fresh = 0;
        for (const protocol::FoodRecord& f : update.food) {
            ASSERT_EQ(f.kind, protocol::KIND_PLACED);
            auto pellet = inView.find(f.id);
            ASSERT_NE(pellet, inView.end()) << "only pellets in view are placed";
            EXPECT_EQ(NewFood::idAt(pellet->second->position), static_cast<int32_t>(f.id));
            EXPECT_EQ(f.value * Config::FOOD_BASE_MASS, uint32_t(pellet->second->mass));
            if (placedIn.emplace(f.id, u).second) ++fresh;
        }
        newPerUpdate.push_back(fresh);
    }
    EXPECT_EQ(newPerUpdate[0], Interest::PLACED_PER_UPDATE);
    EXPECT_EQ(placedIn.size(), inView.size()) << "every pellet in view, in the end";
    // Nearest first: nothing placed later lies nearer than what went in the first update.
    float firstFarthest = 0.0f, laterNearest = 1e9f;
    for (const auto& [id, u] : placedIn) {
        if (u == 0)
            firstFarthest = std::max(firstFarthest, distance(id));
        else
            laterNearest = std::min(laterNearest, distance(id));
    }
    EXPECT_LE(firstFarthest, laterNearest + 1.0f);

    // Repeated while fresh, then told no more.
    wait(Interest::REPEAT_SECONDS + 0.1f);
    for (const protocol::FoodRecord& f : next().food) EXPECT_FALSE(inView.count(f.id)) << f.id;
}

// A known pellet that is eaten, or that the view leaves well behind, is reported gone for a
// while and then forgotten; pellets the client never knew are not its business.
TEST_F(InterestFixture, KnownPelletsAreReportedGoneWhenEatenOrLeftBehind) {
    wait(0.2f);
    const auto& pellets = room->engine()._food->getPellets();
    auto find = [&](auto test) {
        auto it = std::find_if(pellets.begin(), pellets.end(), [&](const auto& e) {
            return test(engine::Vec2(e.second.position.x, e.second.position.y));
        });
        EXPECT_NE(it, pellets.end());
        return std::make_pair(static_cast<uint32_t>(it->first),
                              engine::Vec2(it->second.position.x, it->second.position.y));
    };
    const auto [eaten, eatenAt] =
        find([](engine::Vec2 p) { return p.x > 0.0f && p.x < 1500.0f && std::abs(p.y) < 900.0f; });
    const auto [behind, behindAt] = find(
        [](engine::Vec2 p) { return p.x < -1500.0f && p.x > -1900.0f && std::abs(p.y) < 900.0f; });
    const auto [stranger, strangerAt] = find([](engine::Vec2 p) { return p.x > 5000.0f; });
    ASSERT_TRUE(state.food.count(eaten) && state.food.count(behind)) << "placed while in view";
    auto told = [](const protocol::StateUpdate& u, uint32_t id) {
        return std::any_of(u.food.begin(), u.food.end(), [&](const protocol::FoodRecord& f) {
            return f.id == id && f.kind == protocol::KIND_REMOVED;
        });
    };

    // Another creature eats one in view and one the client never knew.
    place(other, eatenAt);
    ASSERT_TRUE(room->eatPellet(other, eaten).approved);
    place(other, strangerAt);
    ASSERT_TRUE(room->eatPellet(other, stranger).approved);
    protocol::StateUpdate u = next();
    EXPECT_TRUE(told(u, eaten));
    EXPECT_FALSE(told(u, stranger));
    EXPECT_TRUE(told(next(), eaten)) << "repeated while fresh";
    wait(Interest::REPEAT_SECONDS + 0.1f);
    EXPECT_FALSE(told(next(), eaten));
    EXPECT_FALSE(state.food.count(eaten)) << "then forgotten";

    // Just past the edge of the view a pellet stays known; well past it, it is let go.
    place(me, {behindAt.x + 1920.0f + 100.0f, 0.0f});
    EXPECT_FALSE(told(next(), behind));
    place(me, {behindAt.x + 3000.0f, 0.0f});
    EXPECT_TRUE(told(next(), behind));
    EXPECT_TRUE(room->engine()._food->exists(static_cast<int32_t>(behind)));
}

TEST_F(InterestFixture, AnUpdateNeverOutgrowsADatagram) {
    // More creatures in view at once than one datagram can describe: the update is cut to
    // what it holds rather than refused.
    Room& crowded = makeRoom(0, 1000);
    Config::PLAYER_SPAWN_MIN_DISTANCE = 0;
    me = crowded.addPlayer("me", 1);
    other = 0;
    for (int i = 0; i < 950; ++i) {
        const uint16_t id = crowded.addPlayer("crowd", 0);
        ASSERT_NE(id, 0);
        place(id, {static_cast<float>(i % 40) * 20.0f, static_cast<float>(i / 40) * 20.0f});
    }
    place(me, {0.0f, 0.0f});
    state = InterestState{};
    const protocol::StateUpdate u = Interest::build(crowded, me, state, 1);
    EXPECT_LE(protocol::encodedSize(u), protocol::MAX_DATAGRAM);
    EXPECT_GT(u.players.size(), 800u);
    EXPECT_FALSE(protocol::encode(u).empty());
}
