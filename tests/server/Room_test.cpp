#include "game/rules/Bomb.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/NewFood.h"
#include "tests/server/RoomFixture.h"

#include <algorithm>

using server::Room;
using servertest::RoomFixture;

namespace {

protocol::Snapshot at(float x, float y, int16_t heading = 0, uint8_t flags = 0) {
    return protocol::Snapshot::of(x, y, heading, 1.0f, flags);
}

} // namespace

TEST_F(RoomFixture, BotsFillTheRoomAndGiveWayToPeople) {
    Room& r = makeRoom(5);
    // A bot whose random spot is taken waits for the next step.
    for (int i = 0; i < 30 && r.bots() < 5; ++i) steps(1);
    EXPECT_EQ(r.bots(), 5);
    Room::Events start = r.takeEvents();
    EXPECT_EQ(start.joined.size(), 5u) << "every bot is announced";

    const uint16_t a = r.addPlayer("Ann", 3);
    const uint16_t b = r.addPlayer("Ben", 4);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(r.people(), 2);
    EXPECT_EQ(r.bots(), 3) << "each person takes a bot's place";
    Room::Events joined = r.takeEvents();
    EXPECT_EQ(joined.joined.size(), 2u);
    EXPECT_EQ(joined.removed.size(), 2u);

    r.removePlayer(a);
    for (int i = 0; i < 30 && r.bots() < 4; ++i) steps(1);
    EXPECT_EQ(r.bots(), 4) << "a bot takes the place a person leaves";
    EXPECT_EQ(r.roster().size(), 5u);
}

TEST_F(RoomFixture, AFullRoomTakesNobodyMore) {
    Room& r = makeRoom(0, 2);
    EXPECT_NE(r.addPlayer("one", 0), 0);
    EXPECT_NE(r.addPlayer("two", 0), 0);
    EXPECT_EQ(r.addPlayer("three", 0), 0);
    EXPECT_EQ(r.freeSlots(), 0);
}

// A reservation holds an id and a spot and nothing else; its creature comes on that spot under
// that id, and an id given back goes to others again.
TEST_F(RoomFixture, AReservationTakesNoPlaceUntilItsCreatureIsMade) {
    Room& r = makeRoom(0, 1);
    const Room::Reservation held = r.reserve();
    ASSERT_NE(held.id, 0);
    EXPECT_EQ(r.people(), 0);
    EXPECT_EQ(r.freeSlots(), 1);
    EXPECT_TRUE(r.takeEvents().joined.empty()) << "nobody hears of a reservation";
    const Room::Reservation other = r.reserve();
    EXPECT_NE(other.id, held.id);

    EXPECT_EQ(r.addPlayer("Ann", 2, held), held.id);
    ASSERT_NE(r.player(held.id), nullptr);
    EXPECT_EQ(r.player(held.id)->getPosition(), held.spot);
    EXPECT_EQ(r.takeEvents().joined.size(), 1u);
    EXPECT_EQ(r.addPlayer("Ben", 2, other), 0) << "the room is full: the reservation stands";
    r.cancel(other);
    EXPECT_EQ(r.player(other.id), nullptr);
}

TEST_F(RoomFixture, ReportsAreClampedToWhatTheSpeedAllows) {
    Room& r = makeRoom(0);
    const uint16_t id = r.addPlayer("runner", 0);
    Player* p = r.player(id);
    ASSERT_NE(p, nullptr);
    const engine::Vec2 start = p->getPosition();

    // A tenth of a second later: at the base speed of 200 that is 20 units, plus the slack.
    steps(3);
    const engine::Vec2 far = start + engine::Vec2(3000.0f, 0.0f);
    EXPECT_EQ(r.applySnapshot(id, at(far.x, far.y)), Room::Claim::Clamped);
    const float allowed = 200.0f * 3 * STEP * Room::CLAIM_TOLERANCE + Room::CLAIM_SLACK;
    EXPECT_LE(p->getPosition().distance(start), allowed + 1.0f);
    EXPECT_GT(p->getPosition().x, start.x) << "clamped towards the claim, not dropped";

    // A report within reach is taken as it is, heading and boost with it.
    steps(3);
    const engine::Vec2 near = p->getPosition() + engine::Vec2(0.0f, 10.0f);
    EXPECT_EQ(r.applySnapshot(id, at(near.x, near.y, 90, 2)), Room::Claim::Accepted);
    EXPECT_EQ(p->getPosition(), engine::Vec2(static_cast<float>(static_cast<int>(near.x)),
                                             static_cast<float>(static_cast<int>(near.y))));
    EXPECT_EQ(static_cast<int16_t>(p->getAngle()), 90);
    EXPECT_TRUE(p->hasFlag(2));

    // However long the silence, the claim never leaves the arena.
    run(3.0f);
    EXPECT_EQ(r.applySnapshot(id, at(30000.0f, 0.0f)), Room::Claim::Clamped);
    EXPECT_LE(p->getPosition().length(), static_cast<float>(Config::MAP_RADIUS));
    // A client cannot set the slowed flag on itself nor be refused the report for it.
    EXPECT_NE(r.applySnapshot(id, at(p->getPosition().x, p->getPosition().y, 0, 4)),
              Room::Claim::Ignored);
    EXPECT_FALSE(p->hasFlag(4));
}

// The allowance is a budget of distance that grows with the room's time, not a slack handed
// out afresh with every report: however many small claims arrive, the creature runs no further
// than its top speed over the time that passed (with the tolerance) plus one slack. Honest
// reports, which run at the speed but reach the server unevenly, are all taken as they are.
TEST_F(RoomFixture, ManySmallClaimsRunNoFurtherThanTheTimeAllows) {
    Room& r = makeRoom(0);
    const uint16_t id = r.addPlayer("sprinter", 0);
    Player* p = r.player(id);
    ASSERT_NE(p, nullptr);
    const engine::Vec2 start = p->getPosition();
    // Toward the arena centre and on through it: the rim never stops the run.
    const engine::Vec2 way =
        start.length() > 1.0f ? -start.getNormalized() : engine::Vec2(1.0f, 0.0f);
    const float boost = (static_cast<float>(Config::BOOST_MULT) + 10.0f) / 10.0f;
    const float perSecond = boost * static_cast<float>(Config::BASE_SPEED) * Room::CLAIM_TOLERANCE;
    const uint8_t boosting = static_cast<uint8_t>(Config::FLAG_SPEED_BOOST);
    engine::Vec2 claim = start;
    auto claimAhead = [&](int claims) {
        for (int i = 0; i < claims; ++i) {
            claim = p->getPosition() + way * (Room::CLAIM_SLACK - 1.0f);
            r.applySnapshot(id, at(claim.x, claim.y, 0, boosting));
        }
    };

    // Two hundred claims between two steps: no time passed, so one slack in all.
    claimAhead(200);
    EXPECT_LE(p->getPosition().distance(start), Room::CLAIM_SLACK + 2.0f);

    // Twenty claims in each step for a second: the budget of that second, and one slack.
    const float from = r.now();
    for (int i = 0; i < 30; ++i) {
        steps(1);
        claimAhead(20);
    }
    const float allowed = perSecond * (r.now() - from) + 2.0f * Room::CLAIM_SLACK;
    EXPECT_LE(p->getPosition().distance(start), allowed + 2.0f);
    EXPECT_GT(p->getPosition().distance(start), perSecond * (r.now() - from))
        << "the budget is spent, not withheld";

    // Reports of a creature running at the boost, reaching the server up to two steps early or
    // late, are all taken as they are.
    const uint16_t honestId = r.addPlayer("honest", 0);
    Player* h = r.player(honestId);
    ASSERT_NE(h, nullptr);
    const engine::Vec2 honestStart = h->getPosition();
    const engine::Vec2 honestWay =
        honestStart.length() > 1.0f ? -honestStart.getNormalized() : engine::Vec2(1.0f, 0.0f);
    const float honestFrom = r.now();
    const float run = boost * static_cast<float>(Config::BASE_SPEED);
    const int jitter[] = {0, 2, -2, 1, -1, 2, 0, -2, 2, -2};
    int clamped = 0;
    for (int report = 1; report <= 30; ++report) {
        steps(3);
        const float sentAt = r.now() + static_cast<float>(jitter[report % 10]) * STEP;
        const engine::Vec2 honest = honestStart + honestWay * (run * (sentAt - honestFrom));
        clamped +=
            r.applySnapshot(honestId, at(honest.x, honest.y, 0, boosting)) == Room::Claim::Clamped;
    }
    EXPECT_EQ(clamped, 0);
}

// The reach of a meal is measured from where the room has the creature once the claim is taken:
// a pellet a thousand units off stays out of reach of any number of small claims toward it.
TEST_F(RoomFixture, APelletFarFromTheClampedPositionIsRefused) {
    Room& r = makeRoom(0);
    steps(3);
    const uint16_t id = r.addPlayer("reacher", 0);
    Player* p = r.player(id);
    ASSERT_NE(p, nullptr);
    const engine::Vec2 start = p->getPosition();
    const auto& pellets = r.engine()._food->getPellets();
    auto far = std::find_if(pellets.begin(), pellets.end(), [&](const auto& e) {
        const float d = engine::Vec2(e.second.position.x, e.second.position.y).distance(start);
        return d > 950.0f && d < 1050.0f;
    });
    ASSERT_NE(far, pellets.end());
    const int32_t foodId = far->first;
    const engine::Vec2 spot(far->second.position.x, far->second.position.y);

    steps(1);
    for (int i = 0; i < 100; ++i) {
        const engine::Vec2 step = p->getPosition() + (spot - p->getPosition()).getNormalized() *
                                                         (Room::CLAIM_SLACK - 1.0f);
        r.applySnapshot(id, at(step.x, step.y));
    }
    // The eating event's own snapshot claims the very spot.
    r.applySnapshot(id, at(spot.x, spot.y));
    EXPECT_GT(p->getPosition().distance(spot), 900.0f);
    EXPECT_FALSE(r.eatPellet(id, static_cast<uint32_t>(foodId)).approved);
    EXPECT_TRUE(r.engine()._food->exists(foodId));
}

TEST_F(RoomFixture, APersonsBombKillsAndTheKillIsReported) {
    Room& r = makeRoom(0);
    const uint16_t killer = r.addPlayer("killer", 0);
    const uint16_t victim = r.addPlayer("victim", 0);
    Player* k = r.player(killer);
    Player* v = r.player(victim);
    // Face to face, standing still in the same spot the bomb goes off.
    k->setPosition({1000.0f, 1000.0f});
    v->setPosition({1010.0f, 1000.0f});
    for (Player* p : {k, v}) p->setSpeedMultiplier(0);
    r.takeEvents();

    ASSERT_TRUE(r.requestBombDrop(killer));
    steps(1);
    EXPECT_EQ(r.engine()._bombs.size(), 1u);
    // Three slots; the fourth drop in a row is refused before it reaches the rules.
    EXPECT_TRUE(r.requestBombDrop(killer));
    EXPECT_TRUE(r.requestBombDrop(killer));
    EXPECT_FALSE(r.requestBombDrop(killer));

    bool reported = false;
    for (int i = 0; i < 200 && !reported; ++i) {
        // Both keep still: the rules' slow pass sets their speed every step.
        k->setPosition({1000.0f, 1000.0f});
        v->setPosition({1010.0f, 1000.0f});
        r.step();
        for (const protocol::PlayerKilled& kill : r.takeEvents().killed) {
            EXPECT_EQ(kill.killerId, killer);
            EXPECT_EQ(kill.victimId, victim);
            reported = true;
        }
    }
    ASSERT_TRUE(reported);
    EXPECT_EQ(r.player(victim), nullptr);
    EXPECT_NE(r.player(killer), nullptr) << "an own bomb never kills its owner";
    // The dead person keeps its place until its session ends; then a bot may come.
    EXPECT_EQ(r.people(), 2);
    EXPECT_FALSE(r.requestBombDrop(victim));
}

TEST_F(RoomFixture, FoodIsStockedOverTheWholeArenaOnePelletPerSpot) {
    Room& r = makeRoom(0);
    steps(3);
    const size_t stocked = r.pelletCount();
    EXPECT_GT(stocked, 1000u);
    // Pellets lie in every quarter of the arena, far from any camera.
    int quarters[4] = {};
    for (const auto& [id, pellet] : r.engine()._food->getPellets())
        ++quarters[(pellet.position.x >= 0 ? 1 : 0) + (pellet.position.y >= 0 ? 2 : 0)];
    for (int q : quarters) EXPECT_GT(q, 100);

    // Long enough for several top-ups: the stock is held, not grown without end.
    run(20.0f);
    EXPECT_LT(r.pelletCount(), stocked * 2);

    // Every pellet is named by its spot, and a spot holds one pellet: a second one there is
    // not placed over the first.
    const auto& pellets = r.engine()._food->getPellets();
    for (const auto& [id, pellet] : pellets) ASSERT_EQ(id, NewFood::idAt(pellet.position));
    const auto first = pellets.begin();
    const UneatenFood kept = first->second;
    r.engine()._food->spawnFood(-1, UneatenFood{kept.position, kept.mass + 400});
    EXPECT_EQ(pellets.at(first->first), kept);
}

// People's creatures eat what their clients report touching, each pellet once; the room's own
// food check feeds only bots.
TEST_F(RoomFixture, PeopleEatThePelletsTheyTouchOnce) {
    Room& r = makeRoom(0);
    steps(3);
    const uint16_t id = r.addPlayer("eater", 0);
    Player* p = r.player(id);
    p->setSpeedMultiplier(0);
    const auto& pellets = r.engine()._food->getPellets();
    auto pick = [&](auto test) {
        auto it = std::find_if(pellets.begin(), pellets.end(),
                               [&](const auto& e) { return test(e.second.mass); });
        EXPECT_NE(it, pellets.end());
        return *it;
    };
    const auto [foodId, pellet] = pick([](int32_t mass) { return mass >= 800; });
    const engine::Vec2 spot(pellet.position.x, pellet.position.y);
    const float touching = static_cast<float>(p->getRadius() + NewFood::EAT_RADIUS);

    // Standing on it, the room does not feed the person by itself.
    for (int i = 0; i < 20; ++i) {
        p->setPosition(spot);
        r.step();
    }
    ASSERT_TRUE(r.engine()._food->exists(foodId));

    // Touching, or a little ahead as a client may be; not further.
    for (const float beyond : {100.0f, 40.0f}) {
        p->setPosition(spot + engine::Vec2(touching + beyond, 0.0f));
        EXPECT_FALSE(r.eatPellet(id, static_cast<uint32_t>(foodId)).approved) << beyond;
    }
    EXPECT_TRUE(r.engine()._food->exists(foodId));
    p->setPosition(spot + engine::Vec2(touching + 15.0f, 0.0f));
    const uint32_t before = p->getMass();
    const Room::Meal meal = r.eatPellet(id, static_cast<uint32_t>(foodId));
    EXPECT_TRUE(meal.approved);
    EXPECT_EQ(meal.units, pellet.mass / static_cast<int32_t>(Config::FOOD_BASE_MASS));
    EXPECT_EQ(p->getMass(), before + static_cast<uint32_t>(pellet.mass));
    EXPECT_FALSE(r.engine()._food->exists(foodId));
    EXPECT_EQ(r.engine()._food->getGrid().getLeafCount(), pellets.size()) << "its leaf went too";
    const auto& log = r.foodLog();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const Room::FoodRemoval& f) {
        return f.id == static_cast<uint32_t>(foodId);
    })) << "the clients that know it hear it went";
    // Gone: a second claim gets nothing.
    EXPECT_FALSE(r.eatPellet(id, static_cast<uint32_t>(foodId)).approved);
    EXPECT_EQ(p->getMass(), before + static_cast<uint32_t>(pellet.mass));

    // A pellet worth nothing is eaten all the same, for nothing.
    const auto [emptyId, empty] = pick([](int32_t mass) { return mass == 0; });
    p->setPosition(engine::Vec2(empty.position.x, empty.position.y));
    const Room::Meal nothing = r.eatPellet(id, static_cast<uint32_t>(emptyId));
    EXPECT_TRUE(nothing.approved);
    EXPECT_EQ(nothing.units, 0);

    // Only people claim, and only for pellets that are there.
    EXPECT_FALSE(r.eatPellet(id, 0x7FFF7FFFu).approved);
    EXPECT_FALSE(r.eatPellet(999, static_cast<uint32_t>(pellets.begin()->first)).approved);
}

TEST_F(RoomFixture, RoomsLiveSideBySide) {
    // Two rooms in one process, stepped in turn, keep their own clocks, creatures and bombs.
    server::Room::Settings settings;
    settings.creatures = 3;
    settings.stepSeconds = STEP;
    auto first = std::make_unique<Room>(settings);
    settings.index = 1;
    settings.creatures = 7;
    auto second = std::make_unique<Room>(settings);
    for (int i = 0; i < 150; ++i) {
        first->step();
        if (i % 2 == 0) second->step();
    }
    EXPECT_NEAR(first->now(), 150 * STEP, 1e-3);
    EXPECT_NEAR(second->now(), 75 * STEP, 1e-3);
    EXPECT_EQ(first->bots(), 3);
    EXPECT_EQ(second->bots(), 7);
    EXPECT_EQ(iocore::IOEngine::instance, nullptr) << "no room stays current between calls";
    second.reset();
    first->step();
    EXPECT_EQ(first->bots(), 3);
}

// A room is a match of its own: seeded alike, it plays alike whether another room runs between
// its steps or not (no shared random stream, clock or timeline).
TEST_F(RoomFixture, RoomsSeededAlikePlayAlikeWhateverRunsBesideThem) {
    Config::MAP_RADIUS = 2500; // crowded: the bots meet, bomb and kill
    struct Play {
        uint64_t hash = 0;
        size_t mostBombs = 0;
        size_t kills = 0;
    };
    auto play = [](bool withNeighbour, unsigned seed = 77) {
        Room::Settings settings;
        settings.creatures = 10;
        settings.stepSeconds = STEP;
        settings.seed = seed;
        auto watched = std::make_unique<Room>(settings);
        std::unique_ptr<Room> neighbour;
        if (withNeighbour) {
            Room::Settings other = settings;
            other.index = 1;
            other.creatures = 14;
            other.seed = 5;
            neighbour = std::make_unique<Room>(other);
        }
        Play result;
        uint64_t history = 0;
        for (int i = 0; i < 900; ++i) {
            if (neighbour) {
                neighbour->step();
                neighbour->step();
            }
            watched->step();
            result.mostBombs = std::max(result.mostBombs, watched->engine()._bombs.size());
            result.kills += watched->takeEvents().killed.size();
            if (i % 30 == 0) history = history * 31 + stateHash(*watched);
        }
        result.hash = history;
        return result;
    };
    const Play alone = play(false);
    const Play beside = play(true);
    EXPECT_EQ(alone.hash, beside.hash);
    EXPECT_EQ(alone.kills, beside.kills);
    EXPECT_GT(alone.mostBombs, 0u) << "the rules were exercised";
    EXPECT_GT(alone.kills, 0u);
    EXPECT_NE(play(false, 78).hash, alone.hash) << "the hash sees what the seed changes";
}

// Nobody sees a server's room, so it leaves out what only changes pictures; the rules play the
// same as in a room dressed for a screen: the same creatures, masses, bombs, kills and pellets.
TEST_F(RoomFixture, ARoomNobodySeesPlaysAsOneThatIsDrawn) {
    Config::MAP_RADIUS = 2500; // crowded: the bots meet, bomb and kill
    struct Play {
        uint64_t hash = 0;
        size_t kills = 0;
        bool trails = false, zones = false;
    };
    auto play = [](bool drawn) {
        Room::Settings settings;
        settings.creatures = 10;
        settings.stepSeconds = STEP;
        settings.seed = 91;
        settings.drawn = drawn;
        Room room(settings);
        const uint16_t person = room.addPlayer("person", 1);
        Play result;
        uint64_t history = 0;
        for (int i = 0; i < 900; ++i) {
            if (i % 45 == 0) room.requestBombDrop(person);
            room.step();
            result.kills += room.takeEvents().killed.size();
            for (const auto& [id, p] : room.engine()._players)
                result.trails |= p->getStreak() != nullptr;
            for (const auto& [id, b] : room.engine()._bombs)
                result.zones |= b->getZone() != nullptr;
            if (i % 15 == 0) history = history * 31 + stateHash(room);
        }
        result.hash = history;
        return result;
    };
    const Play drawn = play(true);
    const Play unseen = play(false);
    EXPECT_EQ(unseen.hash, drawn.hash);
    EXPECT_EQ(unseen.kills, drawn.kills);
    EXPECT_GT(drawn.kills, 0u) << "the rules were exercised";
    EXPECT_TRUE(drawn.trails && drawn.zones);
    EXPECT_FALSE(unseen.trails || unseen.zones) << "nothing is dressed for a screen";
}

TEST_F(RoomFixture, AFuseLaidInOneRoomBurnsOnlyWhenThatRoomSteps) {
    Room& bombed = makeRoom(0);
    Room::Settings settings;
    settings.index = 1;
    settings.creatures = 0;
    settings.stepSeconds = STEP;
    Room other(settings);

    const uint16_t id = bombed.addPlayer("bomber", 0);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(bombed.requestBombDrop(id));
    steps(1);
    ASSERT_EQ(bombed.engine()._bombs.size(), 1u);
    const float fuse = bombed.engine()._bombs.begin()->second->getLifetime();

    for (int i = 0; i < static_cast<int>(3.0f * fuse / STEP); ++i) other.step();
    EXPECT_EQ(bombed.engine()._bombs.size(), 1u) << "another room's steps burn no fuse here";
    EXPECT_EQ(other.engine()._bombs.size(), 0u);

    run(fuse + 0.5f);
    EXPECT_EQ(bombed.engine()._bombs.size(), 0u) << "the bomb goes off in its own room's time";
}
