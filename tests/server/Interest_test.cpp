#include "server/Interest.h"

#include "game/rules/Bomb.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/NewFood.h"
#include "tests/server/RoomFixture.h"

#include <algorithm>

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

TEST_F(InterestFixture, PelletsEatenInViewAreReportedGone) {
    wait(0.2f); // the arena is stocked in the first steps
    // The other creature sits on a pellet near the client; the client hears it go.
    const auto& pellets = room->engine()._food->getPellets();
    auto nearby = std::find_if(pellets.begin(), pellets.end(), [](const auto& e) {
        return std::abs(e.second.position.x) < 1000 && std::abs(e.second.position.y) < 600 &&
               (std::abs(e.second.position.x) > 200 || std::abs(e.second.position.y) > 200);
    });
    ASSERT_NE(nearby, pellets.end());
    const uint32_t foodId = static_cast<uint32_t>(nearby->first);
    const engine::Vec2 spot(nearby->second.position.x, nearby->second.position.y);
    bool told = false;
    for (int i = 0; i < 20 && !told; ++i) {
        place(other, spot);
        const protocol::StateUpdate u = next();
        for (const protocol::FoodRecord& f : u.food)
            told |= f.id == foodId && f.kind == protocol::KIND_REMOVED;
    }
    EXPECT_TRUE(told);
    // Pellets eaten far away are not the client's business.
    place(other, {-6000.0f, -6000.0f});
    for (int i = 0; i < 20; ++i) next();
    for (const protocol::FoodRecord& f : next().food) {
        bool near = false;
        for (const Room::FoodRemoval& r : room->foodLog())
            if (r.id == f.id) near = std::abs(r.x) < 3000 && std::abs(r.y) < 2000;
        EXPECT_TRUE(near) << f.id;
    }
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
