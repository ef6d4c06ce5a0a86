// The WebSocket door under every attack at once (a session that never reads, one that sends
// ten thousand messages a second, frames of a megabyte, text, a thousand handshakes that never
// end), beside honest players of both doors: each honest request is still answered, a newcomer
// still gets in, and each attacker gets what the door promises it. The latency figures are
// printed for the record; tools/loadgen measures them properly (see docs/protocol.md).
#include "server/WebSocketDoor.h"
#include "support/DoorAttackers.h"
#include "tests/server/ServerHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using servertest::Client;
using servertest::nowMs;
using servertest::RunningServer;
using testsupport::DoorAttackers;

namespace {

struct Rounds {
    std::vector<double> latencyMs;
    int unanswered = 0;
    double p99() const {
        std::vector<double> l = latencyMs;
        std::sort(l.begin(), l.end());
        return l.empty() ? 0.0 : l[std::min(l.size() - 1, l.size() * 99 / 100)];
    }
};

// How long an honest request may wait for its answer before it counts as unanswered: long
// enough that a machine busy with other work (a sanitizer build, other tests beside this one)
// is not taken for a server that stopped answering; how long answers take is the p99's business.
constexpr int ANSWER_WAIT_MS = 3000;

// Requests from each honest client in turn for the time, each answer waited for (bounded).
void play(std::vector<Client*> clients, int ms, Rounds& rounds) {
    const int64_t end = nowMs() + ms;
    while (nowMs() < end) {
        for (Client* c : clients) {
            const auto sent = std::chrono::steady_clock::now();
            if (!c->requestState(protocol::Snapshot{}, ANSWER_WAIT_MS)) {
                ++rounds.unanswered;
                continue;
            }
            rounds.latencyMs.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent)
                    .count());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

TEST(WebSocketDoorUnderAttack, HonestPlayersOfBothDoorsAreServedThroughEveryAttack) {
    server::ServerConfig config = servertest::testConfig();
    // Fewer places than held handshakes (and far fewer for handshakes), so that they overflow
    // the door.
    config.wsConnections = 256;
    config.wsHandshakeTimeoutMs = 1000;
    RunningServer server(config);
    ASSERT_TRUE(server.started());

    Client udp(server.udpPort(), "127.0.0.2");
    ASSERT_TRUE(udp.join("Udo"));
    Client ws(Client::OverWebSocket{}, server.wsPort());
    ASSERT_TRUE(ws.join("Wes"));
    Rounds quiet, attacked;
    play({&udp, &ws}, 500, quiet);

    DoorAttackers::Options options;
    options.wsPort = server.wsPort();
    options.neverReads = true;
    options.floodRate = 10000;
    options.bigFrames = true;
    options.text = true;
    options.halfHandshakes = 1000;
    DoorAttackers attackers(options);
    attackers.start();
    play({&udp, &ws}, 1500, attacked);
    // A newcomer gets in while the door is full of unfinished handshakes.
    Client newcomer(Client::OverWebSocket{}, server.wsPort(), 3000);
    const bool newcomerJoined = newcomer.join("New").has_value();
    play({&udp, &ws}, 500, attacked);
    attackers.stop();

    std::printf("honest request-to-update p99: quiet %.2f ms (%zu), attacked %.2f ms (%zu)\n",
                quiet.p99(), quiet.latencyMs.size(), attacked.p99(), attacked.latencyMs.size());
    EXPECT_EQ(quiet.unanswered + attacked.unanswered, 0);
    EXPECT_TRUE(newcomerJoined);

    const DoorAttackers::Counts& seen = attackers.counts();
    EXPECT_GE(seen.halfOpened.load(), 1000u);
    EXPECT_GT(seen.floodSent.load(), 10000u);
    EXPECT_GT(server.figures().throttled, 0u) << "the flood is held to the datagram rate";
    EXPECT_GT(seen.bigFramesClosed.load(), 0u);
    EXPECT_GT(seen.textClosed.load(), 0u);
    EXPECT_EQ(seen.wrongCloses.load(), 0u);
    EXPECT_TRUE(seen.neverReaderJoined.load());
    const server::WebSocketDoor::Figures door = server.get().door()->figures();
    EXPECT_GT(door.handshakesCut + door.refused, 0u) << "the door overflowed and made room";
    EXPECT_LE(door.queuedBytes, static_cast<size_t>(door.open) * config.wsSendQueueBytes);
}
