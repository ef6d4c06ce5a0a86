#include "game/online/OnlineGame.h"
#include "game/online/SocketWrapper.h"
#include "tests/game/match/MatchFixture.h"
#include "tests/server/ServerHarness.h"

using servertest::nowMs;
using servertest::SmallArenaServer;

namespace {

class OnlineTwoClientsTest : public matchtest::MatchFixture {};

// The join over the match's own transport: HELLO, JOIN_REQUEST, JOIN, JOIN_ACCEPTED.
std::optional<protocol::JoinAccepted> joinOver(SocketWrapper& socket) {
    std::optional<protocol::JoinAccepted> accepted;
    bool asked = false;
    socket.setMessageHandler([&](const uint8_t* bytes, int length) {
        const auto n = static_cast<size_t>(length);
        protocol::JoinAccepted message;
        if (protocol::decode(bytes, n, message)) accepted = message;
        protocol::JoinRequest request;
        if (protocol::decode(bytes, n, request)) asked = true;
    });
    const int64_t end = nowMs() + 3000;
    socket.commit(protocol::encode(protocol::Hello{}));
    bool joined = false;
    while (!accepted && nowMs() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        socket.recieve();
        if (asked && !joined) {
            socket.commit(protocol::encode(protocol::Join{"Ann", 0}));
            joined = true;
        }
    }
    socket.setMessageHandler(nullptr);
    return accepted;
}

} // namespace

// One match of the game and one bare client in a room of the real server: each sees the
// other's creature move, and the match's bomb drop is carried out by the server, which the
// other client sees.
TEST_F(OnlineTwoClientsTest, EachClientSeesTheOtherMove) {
    SmallArenaServer server;
    const int port = server.waitForPort();
    ASSERT_GT(port, 0) << server.log();

    servertest::Client bea(static_cast<uint16_t>(port));
    ASSERT_TRUE(bea.join("Bea").has_value());

    auto socket = std::make_unique<SocketWrapper>();
    ASSERT_TRUE(socket->setServer("127.0.0.1", static_cast<uint16_t>(port)));
    ASSERT_TRUE(socket->connect());
    const std::optional<protocol::JoinAccepted> accepted = joinOver(*socket);
    ASSERT_TRUE(accepted.has_value());
    const uint16_t annId = accepted->playerId;
    engine::Scene* scene = OnlineGame::createScene(std::move(socket), *accepted);
    ASSERT_NE(scene, nullptr);
    director->runWithScene(scene);
    director->step(0.0f);
    auto* game = dynamic_cast<OnlineGame*>(scene->getChildren().front());
    ASSERT_NE(game, nullptr);

    // Both play for a while in real time; Bea reports nothing but asks for the state, so her
    // creature runs straight on as the server moves it.
    std::vector<engine::Vec2> beaSeenByAnn;
    std::vector<protocol::Snapshot> annSeenByBea;
    protocol::Snapshot beaAt;
    bool dropped = false;
    bool beaSawAnnsBomb = false;
    const int64_t end = nowMs() + 4000;
    int64_t last = nowMs();
    while (nowMs() < end && !game->hasEnded()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        const int64_t now = nowMs();
        director->step(static_cast<float>(now - last) / 1000.0f);
        last = now;

        bea.send(protocol::StateRequest{0, beaAt});
        while (auto d = bea.receive(0)) {
            protocol::StateUpdate update;
            if (!protocol::decode(d->data(), d->size(), update)) continue;
            for (const protocol::PlayerChange& c : update.players) {
                if (c.id == bea.playerId) beaAt = c.snapshot;
                if (c.id == annId && c.kind != protocol::KIND_REMOVED)
                    annSeenByBea.push_back(c.snapshot);
            }
            for (const protocol::BombRecord& b : update.bombs)
                beaSawAnnsBomb |= b.ownerId == annId && b.kind == protocol::KIND_ADDED;
        }
        bea.received.clear();

        if (!game->isActive()) continue;
        Player* beaInAnn = iocore::IOEngine::instance->_players.get(bea.playerId);
        if (beaInAnn && beaInAnn->getParent() == game)
            beaSeenByAnn.push_back(beaInAnn->getPosition());
        if (!dropped && now > end - 2000) {
            game->getLocalPlayer()->setMass(200000);
            game->onBombPress();
            dropped = true;
        }
    }
    ASSERT_FALSE(game->hasEnded());
    ASSERT_TRUE(game->isActive());

    ASSERT_GE(beaSeenByAnn.size(), 2u);
    EXPECT_GT(beaSeenByAnn.front().distance(beaSeenByAnn.back()), 20.0f);
    // Ann's creature as the server has it follows where her match moved it.
    ASSERT_GE(annSeenByBea.size(), 2u);
    const protocol::Snapshot& first = annSeenByBea.front();
    const protocol::Snapshot& lastSeen = annSeenByBea.back();
    EXPECT_GT(std::abs(first.x - lastSeen.x) + std::abs(first.y - lastSeen.y), 20);
    // The drop went to the server as an event, and the server laid the bomb for everyone.
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(beaSawAnnsBomb);
    // Every event the match sent has been answered by its key.
    EXPECT_TRUE(game->getPendingEvents().empty());
}
