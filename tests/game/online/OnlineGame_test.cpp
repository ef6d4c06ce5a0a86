#include "game/online/OnlineGame.h"

#include "engine/audio/AudioEngine.h"
#include "engine/scene/Label.h"
#include "game/app/AppDelegate.h"
#include "game/config/User.h"
#include "game/online/OnlineHandlers.h"
#include "game/online/SocketWrapper.h"
#include "game/progression/Requirements.h"
#include "game/simulation/NewFood.h"
#include "game/ui/Dialog.h"
#include "game/ui/DrawNodeExt.h"
#include "game/ui/Scoreboard.h"
#include "game/ui/UserInterface.h"
#include "support/FakeServer.h"
#include "support/NodeSearch.h"
#include "tests/game/match/MatchFixture.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using protocol::Bytes;
using testsupport::FakeServer;

using testsupport::hasLabel;

namespace {

constexpr uint16_t LOCAL_ID = 7;
constexpr uint16_t OTHER_ID = 11;
constexpr uint16_t STRANGER_ID = 12;
// Bounds the waits for datagrams so that one that never comes fails the test instead of hanging
// it; datagrams that do come end the wait at once.
constexpr int HANG_GUARD_MS = 20000;

protocol::PlayerChange cameIntoView(uint16_t id, uint8_t skin = 0) {
    protocol::PlayerChange c;
    c.kind = protocol::KIND_ADDED;
    c.id = id;
    c.skinId = skin;
    return c;
}

Bytes stateUpdate(uint32_t sequence, std::vector<protocol::PlayerChange> players = {},
                  std::vector<protocol::BombRecord> bombs = {},
                  std::vector<protocol::FoodRecord> food = {}) {
    return protocol::encode(
        protocol::StateUpdate{sequence, std::move(players), std::move(bombs), std::move(food)});
}

Bytes ack(bool approved, uint8_t kind, uint32_t key, uint32_t subject = 0) {
    return protocol::encode(protocol::EventAck{approved, kind, key, subject});
}

// An online match joined as LOCAL_ID, talking to a fake server on 127.0.0.1 that the cases
// drive by hand: they send it the server's datagrams and read what the client sent.
class OnlineGameTest : public matchtest::MatchFixture {
protected:
    void SetUp() override {
        MatchFixture::SetUp();
        ASSERT_TRUE(server.start());
        User::PLAYER_NAME = "Zed";
    }

    OnlineGame* startMatch(std::vector<protocol::PlayerRecord> others = {}) {
        // The transport's clock stands still: its pings go out when the steps say, however long
        // the steps take.
        auto socket = std::make_unique<SocketWrapper>([] { return int64_t{50000}; });
        EXPECT_TRUE(socket->setServer("127.0.0.1", server.port()));
        EXPECT_TRUE(socket->connect());
        protocol::JoinAccepted accepted;
        accepted.name = "Zed";
        accepted.playerId = LOCAL_ID;
        accepted.players = std::move(others);
        engine::Scene* scene = OnlineGame::createScene(std::move(socket), accepted);
        EXPECT_NE(scene, nullptr);
        if (!scene) return nullptr;
        director->runWithScene(scene);
        director->step(0.0f);
        game = dynamic_cast<OnlineGame*>(scene->getChildren().front());
        if (game) clientPort = game->getSocket()->localPort();
        return game;
    }

    // The two newer updates that make the match active; the second is left waiting.
    void activate(std::vector<protocol::PlayerChange> first = {}) {
        deliver(stateUpdate(1, std::move(first)));
        step();
        deliver(stateUpdate(2));
        step();
        ASSERT_TRUE(game->isActive());
    }

    // Sends a server datagram and waits until the client can read it.
    void deliver(const Bytes& bytes) { deliverFrom(server, bytes); }
    void deliverFrom(FakeServer& from, const Bytes& bytes) {
        ASSERT_TRUE(from.sendTo(clientPort, bytes));
        pollfd p{game->getSocket()->descriptor(), POLLIN, 0};
        ASSERT_GT(::poll(&p, 1, HANG_GUARD_MS), 0);
    }

    // What the client has sent of a type so far, once at least `atLeast` of them have come.
    std::vector<Bytes> sent(uint8_t type, size_t atLeast = 0) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(HANG_GUARD_MS);
        for (;;) {
            server.poll();
            std::vector<Bytes> of = server.receivedOfType(type);
            if (of.size() >= atLeast || std::chrono::steady_clock::now() >= deadline) return of;
        }
    }

    Player* player(int32_t id) const { return engine() ? engine()->_players.get(id) : nullptr; }

    // Puts a pellet of the mass under the local player and steps until its food check has
    // taken it; returns the pellet's id.
    int32_t touchPellet(int32_t mass) {
        const engine::Vec2 p = game->getLocalPlayer()->getPosition();
        const short2 at{static_cast<int16_t>(p.x), static_cast<int16_t>(p.y)};
        const int32_t id = NewFood::idAt(at);
        engine()->_food->spawnFood(id, UneatenFood{at, mass});
        for (int i = 0; i < 40 && !game->getTouchedPellets().count(id); ++i) step();
        EXPECT_TRUE(game->getTouchedPellets().count(id));
        return id;
    }

    FakeServer server;
    OnlineGame* game = nullptr;
    uint16_t clientPort = 0;
};

} // namespace

TEST_F(OnlineGameTest, SetUpBuildsThePlayersAndAsksForTheFirstState) {
    protocol::PlayerRecord other{OTHER_ID, "Bob", 0};
    ASSERT_NE(startMatch({other}), nullptr);

    Player* local = game->getLocalPlayer();
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->getId(), LOCAL_ID);
    EXPECT_EQ(game->getLocalPlayerId(), LOCAL_ID);
    EXPECT_EQ(local->getName(), "Zed");
    EXPECT_EQ(local->getParent(), game);
    EXPECT_EQ(player(LOCAL_ID), local);
    // Others wait out of the scene until an update reports them in view.
    ASSERT_NE(player(OTHER_ID), nullptr);
    EXPECT_EQ(player(OTHER_ID)->getName(), "Bob");
    EXPECT_EQ(player(OTHER_ID)->getParent(), nullptr);

    EXPECT_EQ(engine()->getSystemCount(), 3u);
    EXPECT_EQ(game->getPhase(), OnlineGame::PHASE_ENTERING);
    EXPECT_TRUE(game->isReceiving());
    EXPECT_TRUE(game->isAwaitingState());
    const std::vector<Bytes> requests = sent(protocol::toServer::STATE_REQUEST, 1);
    ASSERT_EQ(requests.size(), 1u);
    protocol::StateRequest request;
    ASSERT_TRUE(protocol::decode(requests[0].data(), requests[0].size(), request));
    EXPECT_EQ(request.snapshot.heading, static_cast<int16_t>(local->getAngle()));
}

TEST_F(OnlineGameTest, PlayerInitTrimsTheNameAndRemovedPlayersLeave) {
    ASSERT_NE(startMatch(), nullptr);
    Bytes init = protocol::encode(protocol::PlayerInit{{OTHER_ID, "", 0}});
    const char padded[] = "Bob  \t";
    std::copy(padded, padded + 6, init.begin() + 7);
    deliver(init);
    step();
    ASSERT_NE(player(OTHER_ID), nullptr);
    EXPECT_EQ(player(OTHER_ID)->getName(), "Bob");

    deliver(protocol::encode(protocol::PlayerRemoved{OTHER_ID}));
    deliver(protocol::encode(protocol::PlayerRemoved{STRANGER_ID}));
    step();
    EXPECT_EQ(player(OTHER_ID), nullptr);
    EXPECT_NE(player(LOCAL_ID), nullptr);
}

// The server says who came again for a while, as the link may lose it: a repeat changes
// nothing, while the same id under another name is a creature that took a freed id (the earlier
// one's PLAYER_REMOVED lost), and the earlier creature goes from the match.
TEST_F(OnlineGameTest, ARepeatedPlayerInitIsTheSameCreatureAndARenamedOneReplacesIt) {
    ASSERT_NE(startMatch(), nullptr);
    deliver(protocol::encode(protocol::PlayerInit{{OTHER_ID, "Bob", 0}}));
    step();
    activate({cameIntoView(OTHER_ID)});
    Player* bob = player(OTHER_ID);
    ASSERT_NE(bob, nullptr);
    ASSERT_EQ(bob->getParent(), game);

    deliver(protocol::encode(protocol::PlayerInit{{OTHER_ID, "Bob", 0}}));
    step();
    EXPECT_EQ(player(OTHER_ID), bob);
    EXPECT_EQ(bob->getParent(), game) << "a repeat leaves the creature in the match";

    bob->retain();
    deliver(protocol::encode(protocol::PlayerInit{{OTHER_ID, "Cid", 0}}));
    step();
    ASSERT_NE(player(OTHER_ID), nullptr);
    EXPECT_NE(player(OTHER_ID), bob);
    EXPECT_EQ(player(OTHER_ID)->getName(), "Cid");
    EXPECT_EQ(bob->getParent(), nullptr) << "no creature is left behind under a reused id";
    bob->release();
}

// Newer updates are acknowledged once each; stale and repeated ones never, and they change
// nothing. The first update is applied at once, the second activates the match.
TEST_F(OnlineGameTest, StateUpdatesAreAcknowledgedOnlyWhenNewer) {
    ASSERT_NE(startMatch({{OTHER_ID, "Bob", 0}}), nullptr);
    struct Case {
        uint32_t sequence;
        bool acknowledged;
        int32_t updates;
    } cases[] = {{0, false, 0}, {1, true, 1},  {1, false, 1}, {0, false, 1},
                 {3, true, 2},  {2, false, 2}, {3, false, 2}, {4, true, 3}};
    size_t acks = 0;
    for (const Case& c : cases) {
        deliver(stateUpdate(c.sequence, {cameIntoView(OTHER_ID)}));
        step();
        if (c.acknowledged) ++acks;
        const std::vector<Bytes> sentAcks = sent(protocol::toServer::UPDATE_ACK, acks);
        ASSERT_EQ(sentAcks.size(), acks) << c.sequence;
        EXPECT_EQ(game->getUpdatesReceived(), c.updates) << c.sequence;
        if (c.acknowledged) {
            protocol::UpdateAck a;
            ASSERT_TRUE(protocol::decode(sentAcks.back().data(), sentAcks.back().size(), a));
            EXPECT_EQ(a.sequence, c.sequence);
        }
        // The first update brings the other player into view at once.
        if (c.sequence == 1) {
            EXPECT_EQ(player(OTHER_ID)->getParent(), game);
        }
    }
    EXPECT_TRUE(game->isActive());
    EXPECT_EQ(game->getLastUpdateSeq(), 4);
}

// A stale update does not push aside the newer one waiting for its window, and is never
// applied; a newer update arriving while one waits gets the waiting one applied first.
TEST_F(OnlineGameTest, WaitingUpdatesAreNeitherReplacedByStaleOnesNorLost) {
    ASSERT_NE(startMatch({{OTHER_ID, "Bob", 0}, {STRANGER_ID, "Eve", 0}}), nullptr);
    activate();
    deliver(stateUpdate(3, {cameIntoView(OTHER_ID)}));
    step();
    ASSERT_NE(game->getNextState(), nullptr);
    EXPECT_EQ(game->getNextState()->sequence(), 3u);
    EXPECT_EQ(player(OTHER_ID)->getParent(), nullptr);

    deliver(stateUpdate(2, {cameIntoView(STRANGER_ID)}));
    step();
    ASSERT_NE(game->getNextState(), nullptr);
    EXPECT_EQ(game->getNextState()->sequence(), 3u);

    deliver(stateUpdate(4));
    step();
    EXPECT_EQ(player(OTHER_ID)->getParent(), game);
    EXPECT_EQ(player(STRANGER_ID)->getParent(), nullptr);
    ASSERT_NE(game->getNextState(), nullptr);
    EXPECT_EQ(game->getNextState()->sequence(), 4u);
}

// Latency 0: the window is 100 ms. A second update 40 ms before the window's end carries 0.04,
// and is applied once 1.04 × (1 − (end − now) × 10) passes 1, about 3.8 ms before the end.
TEST_F(OnlineGameTest, TheCarryOfALateUpdateShortensItsWait) {
    ASSERT_NE(startMatch({{OTHER_ID, "Bob", 0}}), nullptr);
    ASSERT_EQ(game->getSocket()->getLatency(), 0);
    EXPECT_FLOAT_EQ(game->windowMs(), 100.0f);
    step(0.0f);
    deliver(stateUpdate(1));
    step(0.0f);
    const float end = game->getLerpEndTime();
    EXPECT_NEAR(end, iocore::Time::_time + 0.1f, 1e-6f);

    deliver(stateUpdate(2, {cameIntoView(OTHER_ID)}));
    step(0.06f);
    EXPECT_NEAR(game->getLerpCarry(), 0.04f, 1e-5f);
    step(0.035f);
    EXPECT_LT(game->windowFraction(), 1.0f);
    EXPECT_EQ(player(OTHER_ID)->getParent(), nullptr);
    step(0.002f);
    EXPECT_EQ(player(OTHER_ID)->getParent(), game);
    EXPECT_EQ(game->getNextState(), nullptr);
    // The next window starts where this one was applied.
    EXPECT_NEAR(game->getLerpEndTime(), iocore::Time::_time + 0.1f, 1e-6f);
}

TEST_F(OnlineGameTest, AnUnansweredRequestIsReplaced) {
    ASSERT_NE(startMatch(), nullptr);
    // Entering: the first request goes unanswered and is asked again.
    step(0.1f);
    EXPECT_EQ(sent(protocol::toServer::STATE_REQUEST, 1).size(), 1u);
    step(0.1f);
    step();
    EXPECT_EQ(sent(protocol::toServer::STATE_REQUEST, 2).size(), 2u);

    activate();
    server.poll();
    server.clearReceived();
    // Active: the request due 0.1 s after the update is lost 150 ms after that.
    for (int i = 0; i < 12; ++i) step(1.0f / 50.0f);
    EXPECT_EQ(sent(protocol::toServer::STATE_REQUEST, 1).size(), 1u);
    for (int i = 0; i < 8; ++i) step(1.0f / 50.0f);
    EXPECT_EQ(sent(protocol::toServer::STATE_REQUEST, 2).size(), 2u);
}

TEST_F(OnlineGameTest, SteerEventCarriesTheLocalSnapshot) {
    ASSERT_NE(startMatch(), nullptr);
    Player* local = game->getLocalPlayer();
    local->setPosition(engine::Vec2(-12.7f, 56.2f));
    local->setAngle(-90);
    local->setSpeedMultiplier(10);
    local->setFlags(0);
    server.poll();
    server.clearReceived();
    game->addToEventQueue(protocol::toServer::STEER_EVENT);
    const std::vector<Bytes> events = sent(protocol::toServer::STEER_EVENT, 1);
    ASSERT_EQ(events.size(), 1u);
    const auto stamp = static_cast<uint16_t>(game->getStamp());
    // The key the event is filed under follows the snapshot, where the server reads it.
    const auto key = static_cast<uint32_t>(game->getFrameCount());
    EXPECT_EQ(events[0],
              (Bytes{0x30, static_cast<uint8_t>(stamp >> 8), static_cast<uint8_t>(stamp & 0xFF),
                     0xFF, 0xF4, 0x00, 0x38, 0xD3, 0x0A, 0x00, static_cast<uint8_t>(key >> 24),
                     static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 8),
                     static_cast<uint8_t>(key)}));
    ASSERT_EQ(game->getPendingEvents().size(), 1u);
    EXPECT_EQ(game->getPendingEvents().begin()->second, events[0]);
}

// The key travels in the event as the server reads it, so that the acknowledgement the server
// builds from the event's own bytes drains the pending table; own bytes follow the key.
TEST_F(OnlineGameTest, TheAcknowledgementOfTheSentKeyDrainsThePendingEvent) {
    ASSERT_NE(startMatch(), nullptr);
    activate();
    server.poll();
    server.clearReceived();
    game->addToEventQueue(0xD0, {0xAA, 0xBB});
    const std::vector<Bytes> events = sent(0xD0, 1);
    ASSERT_EQ(events.size(), 1u);
    protocol::SnapshotMessage event;
    ASSERT_TRUE(protocol::decode(events[0].data(), events[0].size(), event));
    ASSERT_EQ(event.own.size(), 6u);
    EXPECT_EQ(event.own[4], 0xAA);
    EXPECT_EQ(event.own[5], 0xBB);
    ASSERT_EQ(game->getPendingEvents().size(), 1u);
    EXPECT_EQ(event.eventKey(), static_cast<uint32_t>(game->getPendingEvents().begin()->first));

    deliver(ack(true, 0xD0, protocol::NO_EVENT_KEY));
    step();
    EXPECT_EQ(game->getPendingEvents().size(), 1u);
    deliver(ack(true, 0xD0, event.eventKey()));
    step();
    EXPECT_TRUE(game->getPendingEvents().empty());
}

// Other players glide after the server's snapshots: a player coming into view is placed where
// the server has it, every record moves its ghost and sets heading, speed, flags and mass. The
// local player's own record is not fed back.
TEST_F(OnlineGameTest, RemotePlayersFollowTheirRecords) {
    ASSERT_NE(startMatch({{OTHER_ID, "Bob", 0}}), nullptr);
    auto record = [](uint8_t kind, uint16_t id, int16_t x, int16_t y, uint32_t mass) {
        protocol::PlayerChange c;
        c.kind = kind;
        c.id = id;
        c.snapshot = protocol::Snapshot::of(x, y, 90, 1.5f, 2);
        c.mass = mass;
        return c;
    };
    Player* local = game->getLocalPlayer();
    const uint32_t localMass = local->getMass();
    activate({record(protocol::KIND_CHANGED, LOCAL_ID, 100, 50, 99999),
              record(protocol::KIND_ADDED, OTHER_ID, 500, -300, 12345)});
    // The own record places the local player and gives it the server's mass, nothing else.
    const engine::Vec2 home(100.0f, 50.0f);
    Player* other = player(OTHER_ID);
    ASSERT_EQ(other->getParent(), game);
    EXPECT_NEAR(other->getPosition().x, 500.0f, 50.0f);
    EXPECT_NEAR(other->getPosition().y, -300.0f, 50.0f);
    EXPECT_EQ(static_cast<int16_t>(other->getAngle()), 90);
    // The boost flag drives the speed the slow rules give it.
    EXPECT_EQ(other->getFlags(), 2);
    EXPECT_GT(other->getSpeedMultiplier(), 1.0f);
    EXPECT_EQ(other->getMass(), 12345u);
    EXPECT_EQ(local->getPosition(), home);
    EXPECT_NE(localMass, 99999u);
    EXPECT_EQ(local->getMass(), 99999u);

    // A changed record ahead of it: the ghost jumps there and the player glides after it.
    deliver(stateUpdate(3, {record(protocol::KIND_CHANGED, OTHER_ID, 500, -200, 0)}));
    for (int i = 0; i < 12; ++i) step();
    EXPECT_GT(other->getGhostPosition().y, -200.0f);
    EXPECT_GT(other->getPosition().y, -280.0f);
    EXPECT_NEAR(other->getPosition().x, 500.0f, 5.0f);
    // A zero mass is no mass sent: the last one stands.
    EXPECT_EQ(other->getMass(), 12345u);

    // Out of view, then a changed record whose coming into view was lost: it shows up again
    // where the server has it.
    deliver(stateUpdate(4, {record(protocol::KIND_REMOVED, OTHER_ID, 0, 0, 0)}));
    for (int i = 0; i < 12; ++i) step();
    ASSERT_EQ(other->getParent(), nullptr);
    deliver(stateUpdate(5, {record(protocol::KIND_CHANGED, OTHER_ID, -400, 100, 900)}));
    for (int i = 0; i < 12; ++i) step();
    EXPECT_EQ(other->getParent(), game);
    EXPECT_NEAR(other->getPosition().x, -400.0f, 5.0f);
    EXPECT_NEAR(other->getPosition().y, 100.0f, 60.0f);
    EXPECT_EQ(other->getMass(), 900u);
}

// The join names no spot: the first own record of the entering match places the local player
// where the server did, and it moves from there by its own input; later own records are the
// server running behind it and change nothing.
TEST_F(OnlineGameTest, TheFirstOwnRecordPlacesTheLocalPlayerAndLaterOnesDoNot) {
    ASSERT_NE(startMatch(), nullptr);
    Player* local = game->getLocalPlayer();
    auto own = [](int16_t x, int16_t y) {
        protocol::PlayerChange c;
        c.kind = protocol::KIND_CHANGED;
        c.id = LOCAL_ID;
        c.snapshot = protocol::Snapshot::of(x, y, 45, 1.0f, 0);
        c.mass = 5000;
        return c;
    };
    const engine::Vec2 spot(1200.0f, -800.0f);
    EXPECT_FALSE(game->isLocalPlayerPlaced());
    // Placed exactly, its ghost with it, so that it does not glide back.
    deliver(stateUpdate(1, {own(1200, -800)}));
    step();
    EXPECT_TRUE(game->isLocalPlayerPlaced());
    EXPECT_EQ(local->getPosition(), spot);
    EXPECT_LT(local->getGhostPosition().distance(spot), 30.0f);
    // Its heading is its own; its mass is the server's.
    EXPECT_EQ(local->getMass(), 5000u);
    // The next request tells the server where the player is.
    server.clearReceived();
    deliver(stateUpdate(2, {own(-500, 500)}));
    step();
    ASSERT_TRUE(game->isActive());
    const std::vector<Bytes> requests = sent(protocol::toServer::STATE_REQUEST, 1);
    ASSERT_FALSE(requests.empty());
    protocol::StateRequest request;
    ASSERT_TRUE(protocol::decode(requests.back().data(), requests.back().size(), request));
    EXPECT_NEAR(request.snapshot.x, 1200, 30);
    EXPECT_NEAR(request.snapshot.y, -800, 30);

    // The waiting update is applied once the window is over, and then a few more: the player
    // runs on from its spot at its own speed and never goes to the records' places.
    run(0.5f);
    deliver(stateUpdate(3, {own(2000, 2000)}));
    run(0.5f);
    const float reach = local->getSpeedMultiplier() * static_cast<float>(Config::BASE_SPEED) * 1.1f;
    EXPECT_LT(local->getPosition().distance(spot), reach + 30.0f);
    EXPECT_GT(local->getPosition().distance(engine::Vec2(-500.0f, 500.0f)), 1000.0f);
    EXPECT_GT(local->getPosition().distance(engine::Vec2(2000.0f, 2000.0f)), 1000.0f);
}

// Every mass online is the server's. The local player takes its own from its record (the
// drains and costs happen on the server alone), with the meals credited since that update
// arrived on top, since the server built it before them; and nobody, the local player included,
// grows by the estimate of an offline match for creatures far from the view.
TEST_F(OnlineGameTest, TheLocalPlayersMassIsTheServers) {
    ASSERT_NE(startMatch({{OTHER_ID, "Bob", 0}}), nullptr);
    auto record = [](uint16_t id, int16_t x, int16_t y, uint32_t mass) {
        protocol::PlayerChange c;
        c.kind = protocol::KIND_CHANGED;
        c.id = id;
        c.snapshot = protocol::Snapshot::of(x, y, 0, 1.0f, 0);
        c.mass = mass;
        return c;
    };
    activate({record(OTHER_ID, 500, 0, 9000)});
    Player* local = game->getLocalPlayer();
    Player* other = player(OTHER_ID);
    ASSERT_EQ(other->getParent(), game);

    // Far from the view, the food check gives neither the local player nor another any
    // estimated meal.
    const uint32_t localMass = local->getMass();
    const engine::Vec2 home = local->getPosition();
    local->setPosition(engine::Vec2(9000.0f, 9000.0f));
    other->setPosition(engine::Vec2(-9000.0f, 9000.0f));
    ASSERT_FALSE(game->isVisible(CRBounds{9000, 9000, local->getRadius()}));
    game->updatePlayers(Game::FOOD_CHECK_PERIOD, game->getNextFoodCheckTime() + 0.001f);
    EXPECT_EQ(local->getMass(), localMass);
    EXPECT_EQ(other->getMass(), 9000u);
    // Back where it was, its ghost too (the rim took that along).
    local->setPosition(home);
    local->setTargetPosition(home, static_cast<int16_t>(local->getAngle()));

    // The server's mass, lower than the client's (the boost drain), is taken.
    deliver(stateUpdate(3, {record(LOCAL_ID, 0, 0, localMass - 1200)}));
    run(0.5f);
    ASSERT_EQ(game->getNextState(), nullptr);
    EXPECT_EQ(local->getMass(), localMass - 1200);

    // A meal approved after the update arrived is not in it yet: it counts on top.
    const int32_t value = static_cast<int32_t>(2 * Config::FOOD_BASE_MASS);
    auto eatKey = [&](int32_t id) {
        for (const Bytes& b : sent(protocol::EVENT_EAT, 1)) {
            protocol::SnapshotMessage event;
            uint32_t named = 0;
            if (protocol::decode(b.data(), b.size(), event) && event.eatenFoodId(&named) &&
                named == static_cast<uint32_t>(id))
                return event.eventKey();
        }
        ADD_FAILURE() << "no eating event for " << id;
        return 0u;
    };
    const int32_t late = touchPellet(value);
    const uint32_t lateKey = eatKey(late);
    deliver(stateUpdate(4));
    step(0.0f);
    deliver(stateUpdate(5, {record(LOCAL_ID, 0, 0, 7000)}));
    step(0.0f);
    ASSERT_NE(game->getNextState(), nullptr) << "the update waits for its window";
    deliver(protocol::encode(
        protocol::EventAck{true, protocol::EVENT_EAT, lateKey, static_cast<uint32_t>(late), 2}));
    step(0.0f);
    run(0.5f);
    ASSERT_EQ(game->getNextState(), nullptr);
    EXPECT_EQ(local->getMass(), 7000u + 2 * Config::FOOD_BASE_MASS);

    // One approved before the update arrived is in it: it does not count twice.
    const int32_t early = touchPellet(value);
    const uint32_t earlyKey = eatKey(early);
    deliver(protocol::encode(
        protocol::EventAck{true, protocol::EVENT_EAT, earlyKey, static_cast<uint32_t>(early), 2}));
    step(0.0f);
    deliver(stateUpdate(6, {record(LOCAL_ID, 0, 0, 9000)}));
    run(0.5f);
    ASSERT_EQ(game->getNextState(), nullptr);
    EXPECT_EQ(local->getMass(), 9000u);
    // A zero is no mass sent: the last one stands.
    deliver(stateUpdate(7, {record(LOCAL_ID, 0, 0, 0)}));
    run(0.5f);
    EXPECT_EQ(local->getMass(), 9000u);
}

// The local player's drop is simulated at once and reported as a bomb-drop event whose snapshot
// names the bomb, so that the server's refusal names it back.
TEST_F(OnlineGameTest, ABombDropIsReportedAsAQueuedEvent) {
    ASSERT_NE(startMatch(), nullptr);
    activate();
    Player* local = game->getLocalPlayer();
    local->setMass(200000);
    server.poll();
    server.clearReceived();
    game->onBombPress();
    step();
    ASSERT_EQ(engine()->_bombs.size(), 1u);
    const auto bombId = static_cast<uint32_t>(engine()->_bombs.begin()->first);
    // Sent, and possibly resent already, always as the same datagram.
    const std::vector<Bytes> drops = sent(protocol::EVENT_BOMB_DROP, 1);
    ASSERT_GE(drops.size(), 1u);
    for (const Bytes& d : drops) EXPECT_EQ(d, drops[0]);
    protocol::SnapshotMessage drop;
    ASSERT_TRUE(protocol::decode(drops[0].data(), drops[0].size(), drop));
    EXPECT_EQ(protocol::bombId(drop.snapshot.x, drop.snapshot.y), bombId);
    ASSERT_TRUE(game->getPendingEvents().count(static_cast<int32_t>(drop.eventKey())));

    deliver(ack(false, protocol::EVENT_BOMB_DROP, drop.eventKey(), bombId));
    step();
    EXPECT_TRUE(engine()->_bombs.empty());
    EXPECT_EQ(local->getActiveBombsCount(), 0);
    EXPECT_FALSE(game->getPendingEvents().count(static_cast<int32_t>(drop.eventKey())));
}

// Each frame's key names one event: a second event of the frame goes out in the next frame,
// under that frame's key, and both are resent until their own answers come.
TEST_F(OnlineGameTest, TwoEventsInOneFrameAreBothFiledTheSecondInTheNextFrame) {
    ASSERT_NE(startMatch(), nullptr);
    Player* local = game->getLocalPlayer();
    local->setAngle(10);
    game->addToEventQueue(protocol::toServer::STEER_EVENT);
    local->setAngle(20);
    game->addToEventQueue(protocol::toServer::STEER_EVENT);
    const int32_t first = game->getFrameCount();
    EXPECT_EQ(sent(protocol::toServer::STEER_EVENT, 1).size(), 1u);
    ASSERT_EQ(game->getPendingEvents().size(), 1u);
    EXPECT_EQ(game->getPendingEvents().begin()->first, first);
    EXPECT_EQ(game->getWaitingEventCount(), 1u);

    step(0.0f);
    const std::vector<Bytes> events = sent(protocol::toServer::STEER_EVENT, 2);
    ASSERT_EQ(events.size(), 2u);
    protocol::SnapshotMessage second;
    ASSERT_TRUE(protocol::decode(events[1].data(), events[1].size(), second));
    EXPECT_EQ(second.eventKey(), static_cast<uint32_t>(first + 1));
    EXPECT_EQ(second.snapshot.heading, 20);
    ASSERT_EQ(game->getPendingEvents().size(), 2u);
    EXPECT_EQ(game->getPendingEvents().at(first + 1), events[1]);
    EXPECT_EQ(game->getWaitingEventCount(), 0u);

    // Each answer drains its own event; one of another kind under the key drains nothing.
    deliver(ack(true, protocol::EVENT_BOMB_DROP, static_cast<uint32_t>(first)));
    deliver(ack(true, protocol::EVENT_STEER, static_cast<uint32_t>(first + 1)));
    step(0.0f);
    ASSERT_EQ(game->getPendingEvents().size(), 1u);
    EXPECT_EQ(game->getPendingEvents().begin()->first, first);
    deliver(ack(true, protocol::EVENT_STEER, static_cast<uint32_t>(first)));
    step(0.0f);
    EXPECT_TRUE(game->getPendingEvents().empty());
}

// A turn of the joystick is reported at the next tick and resent until the server answers the
// key it was filed under; an answer of a kind the client does not know changes nothing.
TEST_F(OnlineGameTest, HeadingChangesAreResentUntilAcknowledged) {
    ASSERT_NE(startMatch(), nullptr);
    activate();
    game->getUI()->setInputAngle(-90);
    for (int i = 0; i < 10 && game->getPendingEvents().empty(); ++i) step();
    ASSERT_EQ(game->getPendingEvents().size(), 1u);
    EXPECT_EQ(static_cast<int16_t>(game->getLocalPlayer()->getAngle()), -90);
    const int32_t key = game->getPendingEvents().begin()->first;
    const Bytes event = game->getPendingEvents().begin()->second;

    for (int i = 0; i < 30; ++i) step();
    std::vector<Bytes> events = sent(protocol::toServer::STEER_EVENT, 3);
    ASSERT_GE(events.size(), 3u);
    for (const Bytes& e : events) EXPECT_EQ(e, event);

    deliver(ack(true, 0x20, static_cast<uint32_t>(key)));
    deliver(ack(false, protocol::EVENT_STEER, static_cast<uint32_t>(key) + 1));
    step();
    EXPECT_EQ(game->getPendingEvents().size(), 1u);
    deliver(ack(true, protocol::EVENT_STEER, static_cast<uint32_t>(key)));
    step();
    EXPECT_TRUE(game->getPendingEvents().empty());
    server.poll();
    const size_t before = server.receivedOfType(protocol::toServer::STEER_EVENT).size();
    for (int i = 0; i < 30; ++i) step();
    EXPECT_EQ(sent(protocol::toServer::STEER_EVENT).size(), before);
}

// Other players' bombs follow the records; the local player's records are its own to simulate.
TEST_F(OnlineGameTest, BombRecordsFollowTheServerExceptTheLocalPlayersOwn) {
    ASSERT_NE(startMatch({{OTHER_ID, "Bob", 0}}), nullptr);
    activate({cameIntoView(OTHER_ID)});
    auto bomb = [](uint8_t kind, int16_t x, int16_t y, uint16_t owner) {
        protocol::BombRecord b;
        b.kind = kind;
        b.x = x;
        b.y = y;
        b.radius = 300;
        b.ownerId = owner;
        return b;
    };
    const int32_t foreign = static_cast<int32_t>(protocol::bombId(100, -200));
    const int32_t own = static_cast<int32_t>(protocol::bombId(5, 5));
    player(OTHER_ID)->incActiveBombs(1);

    uint32_t sequence = 3;
    auto apply = [&](std::vector<protocol::BombRecord> bombs) {
        deliver(stateUpdate(sequence++, {}, std::move(bombs)));
        step();
        // Waits for its window.
        for (int i = 0; i < 12; ++i) step();
    };
    apply({bomb(protocol::KIND_ADDED, 100, -200, OTHER_ID),
           bomb(protocol::KIND_ADDED, 5, 5, LOCAL_ID)});
    ASSERT_NE(engine()->_bombs.get(foreign), nullptr);
    EXPECT_EQ(engine()->_bombs.get(foreign)->getParent(), game);
    EXPECT_EQ(engine()->_bombs.get(foreign)->getRadius(), 300);
    EXPECT_EQ(engine()->_bombs.get(foreign)->getPosition(), engine::Vec2(100.0f, -200.0f));
    EXPECT_FALSE(engine()->_bombs.contains(own));

    apply({bomb(protocol::KIND_CHANGED, 100, -200, OTHER_ID),
           bomb(protocol::KIND_CHANGED, 5, 5, LOCAL_ID)});
    EXPECT_EQ(engine()->_bombs.size(), 1u);

    apply({bomb(protocol::KIND_REMOVED, 100, -200, OTHER_ID),
           bomb(protocol::KIND_REMOVED, 5, 5, LOCAL_ID)});
    EXPECT_TRUE(engine()->_bombs.empty());
    EXPECT_EQ(player(OTHER_ID)->getActiveBombsCount(), 0);

    // A changed record for an unknown bomb lays it; a detonation of an unknown one is skipped.
    apply({bomb(protocol::KIND_CHANGED, 100, -200, OTHER_ID),
           bomb(protocol::KIND_REMOVED, 1, 1, OTHER_ID)});
    EXPECT_TRUE(engine()->_bombs.contains(foreign));
}

// An update announcing more bombs than the rules let anyone have (a forged one) adds no more
// than they allow: BOMB_MAX_COUNT for each owner, and that many for each player the match knows
// in all, whatever their overlap; a detonation listed after the next bomb frees its place.
TEST_F(OnlineGameTest, ForeignBombsAreKeptWithinWhatTheRulesAllow) {
    ASSERT_NE(startMatch({{OTHER_ID, "Bob", 0}}), nullptr);
    activate({cameIntoView(OTHER_ID)});
    ASSERT_EQ(Config::BOMB_MAX_COUNT, 3u);
    const engine::Vec2 at = game->getLocalPlayer()->getPosition();
    auto bomb = [&](uint8_t kind, int i, uint16_t owner, uint16_t radius = 0) {
        protocol::BombRecord b;
        b.kind = kind;
        b.x = static_cast<int16_t>(at.x) + static_cast<int16_t>(i % 40);
        b.y = static_cast<int16_t>(at.y) + static_cast<int16_t>(i / 40);
        b.radius = radius;
        b.ownerId = owner;
        b.fuseMs = 60000;
        return b;
    };
    auto foreignHeld = [&](uint16_t owner) {
        size_t n = 0;
        for (const auto& [id, b] : engine()->_bombs)
            if (b->getOwner() == owner) ++n;
        return n;
    };
    uint32_t sequence = 3;
    auto apply = [&](std::vector<protocol::BombRecord> bombs) {
        deliver(stateUpdate(sequence++, {}, std::move(bombs)));
        for (int i = 0; i < 13; ++i) step();
    };

    // 300 overlapping bombs of one owner, and one each of 200 owners nobody knows.
    std::vector<protocol::BombRecord> flood;
    for (int i = 0; i < 300; ++i) flood.push_back(bomb(protocol::KIND_ADDED, i, OTHER_ID, 65535));
    for (int i = 0; i < 200; ++i)
        flood.push_back(bomb(protocol::KIND_ADDED, 300 + i, static_cast<uint16_t>(1000 + i)));
    apply(flood);
    EXPECT_EQ(foreignHeld(OTHER_ID), 3u);
    // Two players known: room for six in all.
    EXPECT_EQ(engine()->_bombs.size(), 6u);
    // What is drawn is the bombs kept, no more.
    size_t inScene = 0;
    for (const engine::Node* child : game->getChildren())
        if (dynamic_cast<const Bomb*>(child)) ++inScene;
    EXPECT_EQ(inScene, 6u);

    // A player coming in adds its own share; the local player's bombs are its own matter.
    deliver(protocol::encode(protocol::PlayerInit{{STRANGER_ID, "Cy", 0}}));
    step();
    ASSERT_NE(player(STRANGER_ID), nullptr);
    apply({bomb(protocol::KIND_ADDED, 600, STRANGER_ID), bomb(protocol::KIND_ADDED, 601, 2000),
           bomb(protocol::KIND_ADDED, 602, 2001), bomb(protocol::KIND_ADDED, 603, 2002),
           bomb(protocol::KIND_ADDED, 604, 2003)});
    EXPECT_EQ(foreignHeld(STRANGER_ID), 1u);
    EXPECT_EQ(engine()->_bombs.size(), 9u);

    // Bob's next bomb comes before the detonation that frees its place.
    apply({bomb(protocol::KIND_ADDED, 700, OTHER_ID), bomb(protocol::KIND_REMOVED, 0, OTHER_ID)});
    EXPECT_EQ(foreignHeld(OTHER_ID), 3u);
    EXPECT_TRUE(engine()->_bombs.contains(static_cast<int32_t>(bomb(0, 700, 0).id())));
    EXPECT_FALSE(engine()->_bombs.contains(static_cast<int32_t>(bomb(0, 0, 0).id())));
}

TEST_F(OnlineGameTest, PlayerAndFoodRecordsChangeWhatIsInView) {
    ASSERT_NE(startMatch({{OTHER_ID, "Bob", 0}}), nullptr);
    activate({cameIntoView(OTHER_ID), cameIntoView(STRANGER_ID)});
    EXPECT_EQ(player(OTHER_ID)->getParent(), game);
    EXPECT_EQ(player(STRANGER_ID), nullptr);

    // Pellets far from the local player, so that it eats none of them here.
    const uint32_t placed = protocol::foodId(3000, -2000);
    const uint32_t added = protocol::foodId(3100, -2000);
    engine()->_food->spawnFood(42, UneatenFood{short2{10, 10}, 100});
    protocol::PlayerChange left = cameIntoView(OTHER_ID);
    left.kind = protocol::KIND_REMOVED;
    deliver(stateUpdate(3, {left}, {},
                        {{protocol::KIND_REMOVED, 42},
                         {protocol::KIND_ADDED, added, 2},
                         {protocol::KIND_PLACED, placed, 3}}));
    for (int i = 0; i < 12; ++i) step();
    EXPECT_EQ(player(OTHER_ID)->getParent(), nullptr);
    EXPECT_NE(player(OTHER_ID), nullptr);
    EXPECT_FALSE(engine()->_food->exists(42));
    EXPECT_FALSE(engine()->_food->exists(static_cast<int32_t>(added))) << "kind 1 does nothing";
    // Placed where its id says, worth its value in food units.
    const auto& pellets = engine()->_food->getPellets();
    ASSERT_TRUE(pellets.count(static_cast<int32_t>(placed)));
    EXPECT_EQ(pellets.at(static_cast<int32_t>(placed)),
              (UneatenFood{short2{3000, -2000}, static_cast<int32_t>(3 * Config::FOOD_BASE_MASS)}));

    // A repeat changes nothing; a removal takes it.
    deliver(stateUpdate(4, {}, {}, {{protocol::KIND_PLACED, placed, 3}}));
    for (int i = 0; i < 12; ++i) step();
    EXPECT_EQ(pellets.size(), 1u);
    deliver(stateUpdate(5, {}, {}, {{protocol::KIND_REMOVED, placed}}));
    for (int i = 0; i < 12; ++i) step();
    EXPECT_FALSE(engine()->_food->exists(static_cast<int32_t>(placed)));
    EXPECT_EQ(engine()->_food->getGrid().getLeafCount(), 0u) << "leaves go with their pellets";
}

TEST_F(OnlineGameTest, AcknowledgementsOfDropsAndEating) {
    ASSERT_NE(startMatch(), nullptr);
    activate();
    Player* local = game->getLocalPlayer();
    local->setMass(200000);
    game->onBombPress();
    step();
    ASSERT_EQ(engine()->_bombs.size(), 1u);
    EXPECT_EQ(local->getActiveBombsCount(), 1);
    const auto bombId = static_cast<uint32_t>(engine()->_bombs.begin()->first);

    // A refused drop takes the bomb away and frees its slot.
    deliver(ack(false, protocol::EVENT_BOMB_DROP, 999, bombId));
    step();
    EXPECT_TRUE(engine()->_bombs.empty());
    EXPECT_EQ(local->getActiveBombsCount(), 0);

    // Eating is credited only for the pellets the local player touched (below): approvals
    // naming anything else, even a pellet the field holds, gain nothing and take nothing.
    engine()->_food->spawnFood(42, UneatenFood{short2{3000, 3000}, 800});
    const uint32_t mass = local->getMass();
    deliver(protocol::encode(protocol::EventAck{true, protocol::EVENT_EAT, 998, 42, 2}));
    deliver(ack(true, protocol::EVENT_EAT, protocol::NO_EVENT_KEY, 43));
    deliver(ack(false, protocol::EVENT_EAT, 996, 42));
    step();
    EXPECT_EQ(local->getMass(), mass);
    EXPECT_TRUE(engine()->_food->exists(42));
}

// What the local player touches leaves the field at once and is reported as an eating event
// naming the pellet; the server's approval credits the pellet's food units once, its refusal
// puts the pellet back.
TEST_F(OnlineGameTest, TouchedPelletsAreReportedAndSettledByTheAnswer) {
    ASSERT_NE(startMatch(), nullptr);
    activate();
    Player* local = game->getLocalPlayer();
    const int32_t value = static_cast<int32_t>(2 * Config::FOOD_BASE_MASS);

    // Approved: credited once, whatever repeats.
    const int32_t eaten = touchPellet(value);
    ASSERT_TRUE(game->getTouchedPellets().count(eaten));
    EXPECT_FALSE(engine()->_food->exists(eaten));
    const std::vector<Bytes> events = sent(protocol::EVENT_EAT, 1);
    ASSERT_GE(events.size(), 1u);
    protocol::SnapshotMessage event;
    ASSERT_TRUE(protocol::decode(events[0].data(), events[0].size(), event));
    uint32_t named = 0;
    ASSERT_TRUE(event.eatenFoodId(&named));
    EXPECT_EQ(named, static_cast<uint32_t>(eaten));
    ASSERT_TRUE(game->getPendingEvents().count(static_cast<int32_t>(event.eventKey())));
    const uint32_t mass = local->getMass();
    const Bytes approval =
        protocol::encode(protocol::EventAck{true, protocol::EVENT_EAT, event.eventKey(), named, 2});
    deliver(approval);
    step(0.0f);
    EXPECT_EQ(local->getMass(), mass + 2 * Config::FOOD_BASE_MASS);
    EXPECT_TRUE(game->getTouchedPellets().empty());
    EXPECT_TRUE(game->getPendingEvents().empty());
    deliver(approval);
    step(0.0f);
    EXPECT_EQ(local->getMass(), mass + 2 * Config::FOOD_BASE_MASS) << "a repeat gains nothing";
    // An update from before the meal that still places it does not bring it back; once the
    // server has said it went, a placement is a new pellet on the spot. (The local player moves
    // off, so as not to eat it again.)
    local->setPosition(local->getPosition() + engine::Vec2(0.0f, 1000.0f));
    deliver(stateUpdate(3, {}, {}, {{protocol::KIND_PLACED, named, 2}}));
    for (int i = 0; i < 12; ++i) step();
    EXPECT_FALSE(engine()->_food->exists(eaten));
    deliver(stateUpdate(4, {}, {}, {{protocol::KIND_REMOVED, named}}));
    for (int i = 0; i < 12; ++i) step();
    deliver(stateUpdate(5, {}, {}, {{protocol::KIND_PLACED, named, 2}}));
    for (int i = 0; i < 12; ++i) step();
    EXPECT_TRUE(engine()->_food->exists(eaten));

    // Refused: it comes back as it was, even after the server repeated that it lies there.
    const int32_t refused = touchPellet(value);
    protocol::SnapshotMessage refusedEvent;
    const std::vector<Bytes> more = sent(protocol::EVENT_EAT, 2);
    ASSERT_TRUE(protocol::decode(more.back().data(), more.back().size(), refusedEvent));
    deliver(stateUpdate(6, {}, {}, {{protocol::KIND_PLACED, static_cast<uint32_t>(refused), 2}}));
    for (int i = 0; i < 12; ++i) step();
    ASSERT_EQ(game->getNextState(), nullptr) << "applied";
    EXPECT_FALSE(engine()->_food->exists(refused)) << "kept aside until answered";
    deliver(
        ack(false, protocol::EVENT_EAT, refusedEvent.eventKey(), static_cast<uint32_t>(refused)));
    step(0.0f);
    ASSERT_TRUE(engine()->_food->exists(refused));
    EXPECT_EQ(engine()->_food->getPellets().at(refused).mass, value);
    EXPECT_EQ(local->getMass(), mass + 2 * Config::FOOD_BASE_MASS);
}

// The server's word that a touched pellet is gone neither loses an approval still on its way
// nor lets a refusal bring the pellet back.
TEST_F(OnlineGameTest, ATouchedPelletReportedGoneKeepsItsAnswer) {
    ASSERT_NE(startMatch(), nullptr);
    activate();
    Player* local = game->getLocalPlayer();
    uint32_t sequence = 3;
    auto touchAndLoseIt = [&] {
        const int32_t id = touchPellet(static_cast<int32_t>(Config::FOOD_BASE_MASS));
        const std::vector<Bytes> events = sent(protocol::EVENT_EAT, 1);
        protocol::SnapshotMessage event;
        EXPECT_TRUE(protocol::decode(events.back().data(), events.back().size(), event));
        deliver(
            stateUpdate(sequence++, {}, {}, {{protocol::KIND_REMOVED, static_cast<uint32_t>(id)}}));
        for (int i = 0; i < 12; ++i) step();
        EXPECT_TRUE(game->getTouchedPellets().at(id).removed);
        server.clearReceived();
        return std::make_pair(id, event.eventKey());
    };

    const auto [late, lateKey] = touchAndLoseIt();
    const uint32_t mass = local->getMass();
    deliver(protocol::encode(
        protocol::EventAck{true, protocol::EVENT_EAT, lateKey, static_cast<uint32_t>(late), 1}));
    step(0.0f);
    EXPECT_EQ(local->getMass(), mass + Config::FOOD_BASE_MASS);

    const auto [gone, goneKey] = touchAndLoseIt();
    deliver(ack(false, protocol::EVENT_EAT, goneKey, static_cast<uint32_t>(gone)));
    step(0.0f);
    EXPECT_FALSE(engine()->_food->exists(gone));
    EXPECT_TRUE(game->getTouchedPellets().empty());
    EXPECT_EQ(local->getMass(), mass + Config::FOOD_BASE_MASS);
}

// Another creature's meal in this client's own food check only foretells the server's word:
// the pellet stays gone when the server says it went, and comes back when it does not.
TEST_F(OnlineGameTest, PelletsOthersEatHereWaitForTheServersWord) {
    ASSERT_NE(startMatch({{OTHER_ID, "Bob", 0}}), nullptr);
    activate({cameIntoView(OTHER_ID)});
    Player* other = player(OTHER_ID);
    uint32_t sequence = 3;
    auto eatenByBob = [&](bool serverSaysSo) {
        // Beside the local player, out of its reach.
        const engine::Vec2 p = game->getLocalPlayer()->getPosition() + engine::Vec2(0.0f, 250.0f);
        other->setPosition(p);
        other->setTargetPosition(p, 0);
        if (!other->getParent()) game->addChild(other);
        const short2 at{static_cast<int16_t>(p.x), static_cast<int16_t>(p.y)};
        const int32_t id = NewFood::idAt(at);
        engine()->_food->spawnFood(id, UneatenFood{at, 400});
        for (int i = 0; i < 40 && engine()->_food->exists(id); ++i) step();
        EXPECT_FALSE(engine()->_food->exists(id));
        EXPECT_TRUE(game->getForetoldPellets().count(id));
        EXPECT_TRUE(game->getTouchedPellets().empty()) << "nothing is reported for others";
        // Out of view, Bob eats nothing more.
        other->removeFromParent();
        std::vector<protocol::FoodRecord> food = {
            {protocol::KIND_PLACED, static_cast<uint32_t>(id), 1}};
        if (serverSaysSo) food.push_back({protocol::KIND_REMOVED, static_cast<uint32_t>(id)});
        deliver(stateUpdate(sequence++, {}, {}, food));
        run(OnlineGame::FORETOLD_SECONDS + 0.2f);
        EXPECT_TRUE(game->getForetoldPellets().empty());
        return id;
    };
    EXPECT_FALSE(engine()->_food->exists(eatenByBob(true)));
    EXPECT_TRUE(engine()->_food->exists(eatenByBob(false)));
}

TEST_F(OnlineGameTest, ScoresComeFromTheServer) {
    ASSERT_NE(startMatch({{OTHER_ID, "Bob", 0}}), nullptr);
    activate({cameIntoView(OTHER_ID)});
    run(0.6f);
    ASSERT_NE(game->getScoreboard(), nullptr);
    deliver(protocol::encode(protocol::MetaData{
        protocol::META_SCORES, {{OTHER_ID, 5000}, {LOCAL_ID, 300}, {STRANGER_ID, 9}}}));
    step();
    EXPECT_EQ(player(OTHER_ID)->getScore(), 5000u);
    EXPECT_EQ(game->getLocalPlayer()->getScore(), 300u);
    ASSERT_EQ(game->getScoreboard()->getRanking().size(), 2u);
    EXPECT_EQ(game->getScoreboard()->first(), player(OTHER_ID));
    EXPECT_EQ(game->getLocalPlayer()->getRank(), 2);

    // The kills and time line shows online too, under the rows.
    Scoreboard* board = game->getScoreboard();
    EXPECT_EQ(board->getKillsLabel()->getString(), "Kills: 0");
    EXPECT_EQ(board->getTimeLabel()->getString().rfind("Time: ", 0), 0u);
    EXPECT_LT(board->getKillsLabel()->getPositionY(),
              board->getCards()[2].background->getPositionY());

    // Other sub-kinds change nothing.
    deliver(protocol::encode(protocol::MetaData{2, {}}));
    step();
    EXPECT_EQ(game->getScoreboard()->getRanking().size(), 2u);

    // Asked for from the first second on, then every 3 seconds.
    server.poll();
    server.clearReceived();
    uint32_t sequence = 10;
    auto keepHearing = [&](float until) {
        while (iocore::Time::_time < until) {
            deliver(stateUpdate(sequence++));
            run(0.1f);
        }
    };
    keepHearing(3.9f);
    EXPECT_EQ(sent(protocol::toServer::SCOREBOARD_REQUEST, 1).size(), 1u);
    keepHearing(4.4f);
    EXPECT_EQ(sent(protocol::toServer::SCOREBOARD_REQUEST, 2).size(), 2u);
}

TEST_F(OnlineGameTest, KillsOfOthersAndTheLocalPlayersDeath) {
    ASSERT_NE(startMatch({{OTHER_ID, "Bob", 0}}), nullptr);
    activate({cameIntoView(OTHER_ID)});
    std::vector<MissionReport> reports;
    game->setMissionReporter([&](const MissionReport& r) { reports.push_back(r); });

    deliver(protocol::encode(protocol::PlayerKilled{LOCAL_ID, OTHER_ID}));
    step();
    EXPECT_EQ(User::KILL_COUNT, 1);
    EXPECT_EQ(player(OTHER_ID), nullptr);
    EXPECT_FALSE(game->hasEnded());

    // Killer and victim at once: the kill counts, then the match ends.
    deliver(protocol::encode(protocol::PlayerKilled{LOCAL_ID, LOCAL_ID}));
    step();
    EXPECT_TRUE(game->hasEnded());
    EXPECT_TRUE(game->isReturningToMain());
    EXPECT_EQ(game->getSocket(), nullptr);
    EXPECT_EQ(User::LAST_KILLS, 2);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(sent(protocol::toServer::LEAVE, 1).size(), 1u);
}

TEST_F(OnlineGameTest, MatchOverAndTheExitDialogBothLeave) {
    for (const bool byServer : {true, false}) {
        server.poll();
        server.clearReceived();
        ASSERT_NE(startMatch(), nullptr);
        activate();
        if (byServer) {
            deliver(protocol::encode(protocol::MatchOver{}));
            step();
        } else {
            game->getUI()->_onExit();
        }
        EXPECT_TRUE(game->hasEnded()) << byServer;
        EXPECT_TRUE(game->isReturningToMain()) << byServer;
        EXPECT_EQ(sent(protocol::toServer::LEAVE, 1).size(), 1u) << byServer;
        run(1.5f);
        EXPECT_TRUE(matchtest::mainMenuIsRunning()) << byServer;
        director->reset();
    }
}

// The simulation clock is the match's only clock: the silence is stepped through, not slept.
TEST_F(OnlineGameTest, SilenceShowsTheConnectionThenTheDisconnectDialogOnce) {
    ASSERT_NE(startMatch(), nullptr);
    activate();
    UserInterface* ui = game->getUI();
    const float quiet = iocore::Time::_time - game->getLastMessageTime();
    run(2.9f - quiet, 0.1f);
    EXPECT_EQ(ui->getConnectionDialog(), nullptr);
    run(0.2f, 0.1f);
    Dialog* reconnecting = ui->getConnectionDialog();
    ASSERT_NE(reconnecting, nullptr);
    EXPECT_TRUE(hasLabel(reconnecting, "Reconnecting..."));
    EXPECT_FALSE(game->isReceiving());
    run(4.5f, 0.1f);
    EXPECT_EQ(ui->getConnectionDialog(), reconnecting);
    EXPECT_FALSE(game->isDisconnected());

    run(0.5f, 0.1f);
    EXPECT_TRUE(game->isDisconnected());
    Dialog* lost = ui->getConnectionDialog();
    ASSERT_NE(lost, nullptr);
    EXPECT_TRUE(hasLabel(lost, "Connection Lost"));
    run(5.0f, 0.1f);
    EXPECT_EQ(ui->getConnectionDialog(), lost);

    // The server is heard again: the match receives once more and the dialog goes.
    deliver(stateUpdate(50));
    step();
    EXPECT_TRUE(game->isReceiving());
    EXPECT_EQ(ui->getConnectionDialog(), nullptr);
    // A second silence shows the connection dialog again, but not the disconnect one.
    run(9.0f, 0.1f);
    EXPECT_NE(ui->getConnectionDialog(), nullptr);
    EXPECT_TRUE(hasLabel(ui->getConnectionDialog(), "Reconnecting..."));
}

TEST_F(OnlineGameTest, DatagramsFromAnotherSourceAreDropped) {
    ASSERT_NE(startMatch(), nullptr);
    activate();
    FakeServer intruder;
    ASSERT_TRUE(intruder.start());
    const float heard = game->getLastMessageTime();
    step(0.5f);
    deliverFrom(intruder, protocol::encode(protocol::PlayerKilled{OTHER_ID, LOCAL_ID}));
    deliverFrom(intruder, protocol::encode(protocol::MatchOver{}));
    deliverFrom(intruder, stateUpdate(99));
    step();
    EXPECT_FALSE(game->hasEnded());
    EXPECT_EQ(game->getUpdatesReceived(), 2);
    EXPECT_EQ(game->getLastMessageTime(), heard);
    EXPECT_EQ(game->getSocket()->foreignDropped(), 3u);
}

// Every server message cut short of its layout, and whole messages of types the match does not
// handle, are ignored: no reply, no change, not even to the silence.
TEST_F(OnlineGameTest, MalformedDatagramsAreIgnoredWhole) {
    ASSERT_NE(startMatch({{OTHER_ID, "Bob", 0}}), nullptr);
    activate({cameIntoView(OTHER_ID)});
    game->addToEventQueue(protocol::toServer::STEER_EVENT);
    const auto key = static_cast<uint32_t>(game->getFrameCount());
    step(0.5f);
    server.poll();
    server.clearReceived();

    protocol::BombRecord bomb;
    bomb.kind = protocol::KIND_ADDED;
    bomb.ownerId = OTHER_ID;
    const std::vector<Bytes> whole = {
        stateUpdate(9, {cameIntoView(OTHER_ID)}, {bomb}, {{protocol::KIND_REMOVED, 1}}),
        ack(true, protocol::EVENT_STEER, key),
        ack(false, protocol::EVENT_STEER, key),
        protocol::encode(protocol::MetaData{protocol::META_SCORES, {{OTHER_ID, 1}}}),
        protocol::encode(protocol::PlayerInit{{STRANGER_ID, "Eve", 0}}),
        protocol::encode(protocol::PlayerRemoved{OTHER_ID}),
        protocol::encode(protocol::PlayerKilled{OTHER_ID, LOCAL_ID}),
    };
    const size_t minimum[] = {56, 20, 20, 6, 24, 7, 9};
    std::vector<Bytes> garbage;
    for (size_t m = 0; m < whole.size(); ++m)
        for (size_t n = 1; n < minimum[m]; ++n)
            garbage.emplace_back(whole[m].begin(), whole[m].begin() + static_cast<long>(n));
    // Counts that promise more records than arrived.
    Bytes promising = stateUpdate(9);
    promising[6] = 1;
    garbage.push_back(promising);
    // Types the match does not handle, including the join flow's, at any length.
    for (const uint8_t type : {0, 2, 3, 6, 7, 10, 12, 0x71, 0xFF})
        for (size_t n = 1; n <= 30; n += 7) garbage.push_back(Bytes(n, type));
    garbage.push_back(protocol::encode(protocol::JoinAccepted{"Zed", OTHER_ID, 0, {}}));

    const float heard = game->getLastMessageTime();
    const uint32_t score = player(OTHER_ID)->getScore();
    for (size_t i = 0; i < garbage.size(); ++i) {
        deliver(garbage[i]);
        if (i % 16 == 15) step(0.0f);
    }
    step(0.0f);
    step(0.0f);

    EXPECT_FALSE(game->hasEnded());
    EXPECT_EQ(game->getUpdatesReceived(), 2);
    EXPECT_EQ(game->getLastUpdateSeq(), 2);
    EXPECT_EQ(game->getPendingEvents().size(), 1u);
    EXPECT_EQ(game->getLastMessageTime(), heard);
    EXPECT_EQ(engine()->_players.size(), 2u);
    EXPECT_EQ(player(OTHER_ID)->getParent(), game);
    EXPECT_TRUE(engine()->_bombs.empty());
    EXPECT_EQ(player(OTHER_ID)->getScore(), score);
    EXPECT_EQ(User::KILL_COUNT, 0);
    server.poll();
    EXPECT_TRUE(server.receivedOfType(protocol::toServer::UPDATE_ACK).empty());
    EXPECT_TRUE(server.receivedOfType(protocol::toServer::LEAVE).empty());
    EXPECT_TRUE(server.receivedOfType(protocol::toServer::LATENCY_REPORT).empty());
}

TEST_F(OnlineGameTest, ActivationRanksTheLocalPlayerAndEndsTheHandshake) {
    ASSERT_NE(startMatch({{OTHER_ID, "Bob", 0}, {STRANGER_ID, "Eve", 0}}), nullptr);
    game->getSocket()->readyForHandshake();
    step();
    ASSERT_TRUE(game->getSocket()->inHandshake());
    // The transport's own pings are answered in the match, which measures the latency.
    ASSERT_EQ(sent(protocol::toServer::PING, 1).size(), 1u);
    deliver(protocol::encode(protocol::Pong{}));
    step();
    ASSERT_EQ(sent(protocol::toServer::LATENCY_REPORT, 2).size(), 2u);
    activate();
    EXPECT_FALSE(game->getSocket()->inHandshake());
    EXPECT_EQ(game->getLocalPlayer()->getRank(), 3);
}

// A server that falls silent kills nobody: the time from its last word to the player leaving
// "Connection Lost" is no survival, in the records or the survive report.
TEST_F(OnlineGameTest, TimeCutOffFromADeadServerIsNotSurvival) {
    ASSERT_NE(startMatch(), nullptr);
    std::vector<MissionReport> reports;
    game->setMissionReporter([&](const MissionReport& r) { reports.push_back(r); });
    activate();
    // Two seconds of play, heard from the server all along.
    for (uint32_t seq = 3; seq < 23; ++seq) {
        deliver(stateUpdate(seq));
        run(0.1f, 0.1f);
    }
    const float lastHeard = game->getSurvivalTime();
    EXPECT_GT(lastHeard, 1.9f);
    EXPECT_LE(lastHeard, iocore::Time::_time);

    // Then the server is gone for a minute, the dialog up, and the player presses Ok.
    run(60.0f, 0.1f);
    ASSERT_TRUE(game->isDisconnected());
    EXPECT_FLOAT_EQ(game->getSurvivalTime(), lastHeard);
    game->getUI()->_onExit();
    EXPECT_FLOAT_EQ(User::LAST_TIME, lastHeard);
    EXPECT_LT(User::BEST_TIME, 3.0f);
    const auto survive = std::find_if(reports.begin(), reports.end(), [](const MissionReport& r) {
        return r.kind == Requirements::SURVIVE;
    });
    ASSERT_NE(survive, reports.end());
    EXPECT_EQ(survive->amount, static_cast<int32_t>(lastHeard));
}

// Minimised during an online match, the application keeps stepping frames: the server's match
// goes on, and a client that fell silent would lose its place. Only the sounds are held.
TEST_F(OnlineGameTest, TheBackgroundKeepsAnOnlineMatchRunning) {
    ASSERT_NE(startMatch(), nullptr);
    activate();
    AppDelegate app({});
    app.applicationDidEnterBackground();
    EXPECT_TRUE(app.isFrameLoopRunning());
    EXPECT_TRUE(director->isAnimating());
    EXPECT_TRUE(engine::AudioEngine::shared().isPaused());
    const size_t requests = sent(protocol::toServer::STATE_REQUEST).size();
    deliver(stateUpdate(3));
    run(0.5f, 0.1f);
    EXPECT_GT(sent(protocol::toServer::STATE_REQUEST, requests + 1).size(), requests);
    EXPECT_TRUE(game->isReceiving());
    app.applicationWillEnterForeground();
    EXPECT_FALSE(engine::AudioEngine::shared().isPaused());
}
