// The WebSocket door: a connection is a session of its own under the game port's rules, and the
// door closes, refuses or drops what does not keep to its framing and limits, saying why.
#include "server/WebSocketDoor.h"
#include "support/RawWebSocket.h"
#include "tests/server/ServerHarness.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using protocol::Bytes;
using servertest::Client;
using servertest::eventually;
using servertest::RunningServer;
using servertest::testConfig;
using testsupport::RawWebSocket;

namespace {

Bytes datagram(uint8_t type, size_t length) {
    Bytes bytes(length, 0);
    if (length > 0) bytes[0] = type;
    return bytes;
}

server::WebSocketDoor::Figures doorFigures(RunningServer& server) {
    return server.get().door()->figures();
}

} // namespace

TEST(WebSocketDoor, AConnectionIsASessionOfItsOwnBesideUdpAndEndsWithIt) {
    RunningServer server;
    ASSERT_TRUE(server.started());
    ASSERT_NE(server.wsPort(), 0);

    Client udp(server.udpPort());
    ASSERT_TRUE(udp.join("Udo"));
    auto ws = std::make_unique<Client>(Client::OverWebSocket{}, server.wsPort());
    ASSERT_EQ(ws->webSocket()->state(), engine::WebSocketClient::State::Open);
    auto accepted = ws->join("Wes");
    ASSERT_TRUE(accepted);
    EXPECT_NE(accepted->playerId, udp.playerId);

    // Each sees the other's creature in its view, and its own.
    auto update = ws->requestState(protocol::Snapshot{});
    ASSERT_TRUE(update);
    EXPECT_NE(servertest::findPlayer(*update, ws->playerId), nullptr);
    ASSERT_TRUE(eventually([&] { return server.figures().sessions == 2; }));

    // The session ends with its connection, at once: no silence to wait out.
    ws.reset();
    ASSERT_TRUE(eventually([&] { return server.figures().sessionsLeft == 1; }, 2000));
    EXPECT_EQ(server.figures().sessions, 1);
    EXPECT_TRUE(udp.requestState(protocol::Snapshot{})) << "the UDP player plays on";
}

TEST(WebSocketDoor, ADoorPlayerInARoomOfAnotherWorkerIsServedThereAndEndsWithItsConnection) {
    // Two rooms of one place each on two workers: the UDP player fills the first, so the door's
    // player is in the second, whose traffic its own worker handles.
    server::ServerConfig config = testConfig();
    config.rooms = 2;
    config.maxPlayers = 1;
    config.workers = 2;
    RunningServer server(config);
    ASSERT_TRUE(server.started());
    ASSERT_EQ(server.get().workers(), 2);

    Client udp(server.udpPort());
    ASSERT_TRUE(udp.join("Udo"));
    ASSERT_TRUE(eventually([&] { return server.figures().sessions == 1; }));
    auto ws = std::make_unique<Client>(Client::OverWebSocket{}, server.wsPort());
    ASSERT_TRUE(ws->join("Wes"));
    ASSERT_TRUE(eventually([&] { return server.figures().sessions == 2; }));
    EXPECT_EQ(server.figures().freeSlots, 0);

    // Its requests are answered with views that lead with its own creature, round after round.
    for (int round = 0; round < 5; ++round) {
        auto update = ws->requestState(protocol::Snapshot{});
        ASSERT_TRUE(update) << "round " << round;
        ASSERT_FALSE(update->players.empty());
        EXPECT_EQ(update->players.front().id, ws->playerId);
        ws->send(protocol::UpdateAck{0, update->sequence});
    }
    // Nobody of the other room is named to it.
    ws->drain(100);
    for (const Bytes& d : ws->ofType(protocol::toClient::PLAYER_INIT)) {
        protocol::PlayerInit init;
        ASSERT_TRUE(protocol::decode(d.data(), d.size(), init));
        EXPECT_NE(init.player.name, "Udo");
    }
    // A burst too large for the network thread alone goes to the room's worker: every answer
    // it makes still leaves through the door.
    ws->received.clear();
    constexpr size_t BURST = 150; // within the datagram burst a source is allowed
    for (size_t i = 0; i < BURST; ++i) ws->send(protocol::SettingsProbe{});
    ASSERT_TRUE(eventually(
        [&] {
            ws->drain(10);
            return ws->ofType(protocol::toClient::SETTINGS_ECHO).size() >= BURST;
        },
        3000))
        << ws->ofType(protocol::toClient::SETTINGS_ECHO).size() << " answers";

    // Its connection closing ends its session, and its place is free again at once.
    ws.reset();
    ASSERT_TRUE(eventually([&] { return server.figures().sessionsLeft == 1; }, 2000));
    EXPECT_EQ(server.figures().sessions, 1);
    EXPECT_EQ(server.figures().freeSlots, 1);
    EXPECT_TRUE(udp.requestState(protocol::Snapshot{})) << "the UDP player plays on";
}

TEST(WebSocketDoor, TheWebServicesPortHandsItsPlayUpgradesToTheDoor) {
    RunningServer server;
    ASSERT_TRUE(server.started());
    const auto http = static_cast<uint16_t>(server.httpPort());
    Client ws(Client::OverWebSocket{}, http);
    ASSERT_EQ(ws.webSocket()->state(), engine::WebSocketClient::State::Open);
    ASSERT_TRUE(ws.join("Pat"));
    EXPECT_TRUE(ws.requestState(protocol::Snapshot{}));

    // A page served by the web service is of the door's origin there; another site's is not.
    const std::string own = "127.0.0.1:" + std::to_string(http);
    RawWebSocket page(http);
    EXPECT_EQ(page.upgrade("/play", "http://" + own, own), 101);
    RawWebSocket elsewhere(http);
    EXPECT_NE(elsewhere.upgrade("/play", "http://evil.example", own), 101);
    // Other paths stay the web service's own.
    RawWebSocket other(http);
    EXPECT_EQ(other.upgrade("/health"), 200);
}

// The client's transport over the door: the interface and the ping schedule of UDP.
TEST(WebSocketDoor, TheClientsTransportCarriesDatagramsAndPingsThroughTheDoor) {
    RunningServer server;
    ASSERT_TRUE(server.started());
    SocketWrapper socket;
    const std::string url = "ws://127.0.0.1:" + std::to_string(server.httpPort()) + "/play";
    ASSERT_TRUE(socket.setServer(url, 0));
    ASSERT_TRUE(socket.connect());
    EXPECT_TRUE(socket.overWebSocket());
    // Committed before the connection is open: sent once it is.
    ASSERT_TRUE(socket.commit(protocol::encode(protocol::Hello{})));
    std::vector<uint8_t> types;
    socket.setMessageHandler([&](const uint8_t* bytes, int length) {
        if (length > 0) types.push_back(bytes[0]);
        if (length > 0 && bytes[0] == protocol::toClient::PONG) socket.onPong();
    });
    socket.readyForHandshake();
    auto seen = [&](uint8_t type) {
        return std::find(types.begin(), types.end(), type) != types.end();
    };
    ASSERT_TRUE(eventually([&] {
        socket.recieve();
        return seen(protocol::toClient::JOIN_REQUEST) && seen(protocol::toClient::PONG);
    }));
    EXPECT_EQ(socket.handshakePings(), 1);
    EXPECT_GE(socket.messagesIn(), 2u);
    EXPECT_GT(socket.bytesReceived(), 0);
    EXPECT_GE(socket.descriptor(), 0);
}

TEST(WebSocketDoor, TheAddressShareCountsConnectionsAndUdpSourcesTogether) {
    server::ServerConfig config = testConfig();
    config.sessionsPerAddress = 2;
    RunningServer server(config);
    ASSERT_TRUE(server.started());

    Client udp(server.udpPort());
    ASSERT_TRUE(udp.join("One"));
    Client first(Client::OverWebSocket{}, server.wsPort());
    ASSERT_TRUE(first.join("Two"));
    Client second(Client::OverWebSocket{}, server.wsPort());
    second.send(protocol::Hello{});
    ASSERT_TRUE(second.waitFor(protocol::toClient::JOIN_REQUEST));
    second.send(protocol::Join{"Three", 1});
    auto refused = second.waitFor<protocol::JoinRefused>(
        protocol::toClient::JOIN_REFUSED, [](const protocol::JoinRefused&) { return true; });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->reason, protocol::refusal::ADDRESS_LIMIT);
}

TEST(WebSocketDoor, MessagesOutsideTheFramingCloseTheConnectionWithAReason) {
    RunningServer server;
    ASSERT_TRUE(server.started());
    const size_t most = protocol::MAX_DATAGRAM;
    struct Case {
        const char* what;
        std::function<void(RawWebSocket&)> send;
        uint16_t status;
    } cases[] = {
        {"a text message",
         [](RawWebSocket& c) {
             const std::string text = "hello";
             c.sendFrame(1, reinterpret_cast<const uint8_t*>(text.data()), text.size());
         },
         server::WebSocketDoor::UNSUPPORTED},
        {"a frame of a megabyte",
         [](RawWebSocket& c) { c.sendBinary(datagram(protocol::toServer::HELLO, 1 << 20)); },
         server::WebSocketDoor::TOO_BIG},
        {"one byte more than a datagram",
         [&](RawWebSocket& c) { c.sendBinary(datagram(protocol::toServer::HELLO, most + 1)); },
         server::WebSocketDoor::TOO_BIG},
        {"fragments adding up to more than a datagram",
         [&](RawWebSocket& c) {
             const Bytes half = datagram(protocol::toServer::HELLO, most / 2 + 1);
             c.sendFrame(2, half.data(), half.size(), false);
             c.sendFrame(0, half.data(), half.size(), true);
         },
         server::WebSocketDoor::TOO_BIG},
    };
    for (const Case& c : cases) {
        RawWebSocket raw(server.wsPort());
        ASSERT_EQ(raw.upgrade(), 101) << c.what;
        c.send(raw);
        auto close = raw.waitForClose(2000);
        ASSERT_TRUE(close) << c.what << ": no close frame";
        EXPECT_EQ(close->status, c.status) << c.what;
        EXPECT_FALSE(close->reason.empty()) << c.what;
        EXPECT_TRUE(raw.endedWithin(2000)) << c.what;
    }

    // A datagram of the largest size still goes through, as one message.
    RawWebSocket largest(server.wsPort());
    ASSERT_EQ(largest.upgrade(), 101);
    largest.sendBinary(datagram(protocol::toServer::HELLO, most));
    auto answer = largest.readFrame(2000);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->opcode, 2);
    ASSERT_FALSE(answer->payload.empty());
    EXPECT_EQ(answer->payload[0], protocol::toClient::JOIN_REQUEST);

    const auto f = doorFigures(server);
    EXPECT_EQ(f.closedText, 1u);
    EXPECT_EQ(f.closedOversized, 3u);
}

TEST(WebSocketDoor, TheHandshakeTakesOnlyThePlayPathAndTheOriginsAllowed) {
    server::ServerConfig config = testConfig();
    config.wsOrigins = "http://games.example:8000,https://other.example";
    RunningServer server(config);
    ASSERT_TRUE(server.started());
    const std::string own = "127.0.0.1:" + std::to_string(server.wsPort());
    struct Case {
        const char* what;
        std::string path, origin, host;
        bool upgraded;
    } cases[] = {
        {"a program that sends no origin", "/play", "", "", true},
        {"the page's own origin", "/play", "http://" + own, own, true},
        {"an origin of the setting", "/play", "http://games.example:8000", own, true},
        {"another origin of the setting", "/play", "https://other.example", own, true},
        {"another site's page", "/play", "http://evil.example", own, false},
        {"the right host on another port", "/play", "http://127.0.0.1:1", own, false},
        {"another path", "/", "", "", false},
        {"a path beside it", "/play/more", "", "", false},
    };
    for (const Case& c : cases) {
        RawWebSocket raw(server.wsPort());
        const int status = raw.upgrade(c.path, c.origin, c.host);
        if (c.upgraded)
            EXPECT_EQ(status, 101) << c.what;
        else
            EXPECT_NE(status, 101) << c.what;
    }
}

TEST(WebSocketDoor, ASlowReaderIsDroppedNotBufferedWithoutEnd) {
    server::ServerConfig config = testConfig();
    config.wsSendQueueBytes = 16834;
    config.bots = 20;
    // The rate limit is not what this is about: every request is answered.
    config.datagramRate = 1000000;
    config.datagramBurst = 1000000;
    RunningServer server(config);
    ASSERT_TRUE(server.started());

    // Joined honestly over a socket whose receive buffer is small, then it stops reading and
    // asks for the scores, again and again.
    Client honest(Client::OverWebSocket{}, server.wsPort());
    ASSERT_TRUE(honest.join("Reads"));
    RawWebSocket reader(server.wsPort(), "127.0.0.1", 2048);
    ASSERT_EQ(reader.upgrade(), 101);
    reader.sendBinary(protocol::encode(protocol::Hello{}));
    reader.sendBinary(protocol::encode(protocol::Join{"Never reads", 1}));
    uint32_t sequence = 0;
    for (int i = 0; i < 50 && sequence == 0; ++i) {
        reader.sendBinary(protocol::encode(protocol::StateRequest{0, {}}));
        auto frame = reader.readFrame(200);
        protocol::StateUpdate update;
        while (frame && !(frame->payload.size() > 0 &&
                          protocol::decode(frame->payload.data(), frame->payload.size(), update)))
            frame = reader.readFrame(100);
        if (frame) sequence = update.sequence;
    }
    ASSERT_NE(sequence, 0u);
    reader.sendBinary(protocol::encode(protocol::UpdateAck{0, sequence}));
    ASSERT_TRUE(eventually([&] { return server.figures().sessions == 2; }));

    for (int round = 0; round < 40 && doorFigures(server).closedSlow == 0; ++round) {
        for (int i = 0; i < 200; ++i)
            reader.sendBinary(protocol::encode(protocol::ScoreboardRequest{0, 1}));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(doorFigures(server).closedSlow, 1u);
    EXPECT_LE(doorFigures(server).queuedBytes, config.wsSendQueueBytes)
        << "what waits for the honest client is all that is left queued";
    ASSERT_TRUE(eventually([&] { return server.figures().sessions == 1; }));
    EXPECT_TRUE(reader.endedWithin(3000));
    EXPECT_TRUE(honest.requestState(protocol::Snapshot{})) << "the honest reader plays on";
}

TEST(WebSocketDoor, SilentConnectionsAndUnfinishedHandshakesTimeOut) {
    server::ServerConfig config = testConfig();
    config.wsHandshakeTimeoutMs = 1000;
    config.wsIdleTimeoutMs = 1000;
    RunningServer server(config);
    ASSERT_TRUE(server.started());

    RawWebSocket half(server.wsPort());
    ASSERT_TRUE(half.write("GET /play HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    RawWebSocket mute(server.wsPort());
    RawWebSocket silent(server.wsPort());
    ASSERT_EQ(silent.upgrade(), 101);
    // Each is cut by its deadline (a second, rounded up by the library to whole seconds, and
    // looked at about once a second), not left open.
    EXPECT_TRUE(half.endedWithin(4000));
    EXPECT_TRUE(mute.endedWithin(4000));
    EXPECT_TRUE(silent.endedWithin(4000));

    // One that keeps talking stays.
    Client talker(Client::OverWebSocket{}, server.wsPort());
    for (int i = 0; i < 15; ++i) {
        talker.send(protocol::Hello{});
        ASSERT_TRUE(talker.waitFor(protocol::toClient::JOIN_REQUEST, 1000)) << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    EXPECT_EQ(talker.webSocket()->state(), engine::WebSocketClient::State::Open);
}

TEST(WebSocketDoor, TheDrainTellsDoorPlayersTheMatchIsOverAndClosesTheirConnections) {
    RunningServer server;
    ASSERT_TRUE(server.started());
    Client ws(Client::OverWebSocket{}, server.wsPort());
    ASSERT_TRUE(ws.join("Wes"));
    server.get().requestDrain();
    EXPECT_TRUE(ws.waitFor(protocol::toClient::MATCH_OVER, 2000));
    EXPECT_EQ(server.stop(), 0);
    ASSERT_TRUE(eventually(
        [&] {
            ws.receive(5);
            return ws.webSocket()->state() == engine::WebSocketClient::State::Closed;
        },
        2000));
    EXPECT_EQ(ws.webSocket()->closeStatus(), server::WebSocketDoor::GOING_AWAY);
}
