/*
 * Each test drives a server started in the test process with real datagrams and checks what it
 * refuses, drops or clamps. The evidence comes from two sides: what a client receives, and the
 * counters in figures(). Those counters are mostly polled with eventually(), because a reply and
 * the counter that goes with it need not show up at the same moment. Limits are set in the config
 * before the server is built, and the tests send from several loopback addresses where a
 * per-address limit could blur the result.
 */
#include "tests/server/ServerHarness.h"

using namespace servertest;
namespace tc = protocol::toClient;

TEST(ServerLimits, AStrangerNeverGetsBackMoreThanItSent) {
    RunningServer server;
    Client stranger(server.udpPort());
    // Everything a client may send, and some it may not, from a source that never joined.
    const std::vector<Bytes> datagrams = {
        protocol::encode(protocol::Hello{}),
        Bytes{0, 0, 0, 0},
        protocol::encode(protocol::Ping{}),
        protocol::encode(protocol::LatencyReport{10}),
        protocol::encode(protocol::SettingsProbe{}),
        protocol::encode(protocol::Leave{1}),
        protocol::encode(protocol::StateRequest{}),
        protocol::encode(protocol::UpdateAck{0, 1}),
        protocol::encode(protocol::ScoreboardRequest{}),
        protocol::encode(protocol::SteerEvent{}),
        protocol::encode(protocol::SnapshotMessage{protocol::EVENT_BOMB_DROP, 0, {}, {0, 0, 0, 9}}),
        Bytes{0x77, 1, 2, 3},
        Bytes{2, 'x'},
    };
    for (int round = 0; round < 5; ++round) {
        for (const Bytes& d : datagrams) stranger.send(d);
        stranger.drain(30);
    }
    // A last, longer wait collects late replies. Bytes still on their way would be missing from
    // bytesReceived and make the comparison below pass too easily.
    stranger.drain(200);
    // Without this check a server that answered nothing at all would satisfy the upper bound.
    EXPECT_GT(stranger.bytesReceived, 0u) << "HELLO, PING and SETTINGS_PROBE are answered";
    EXPECT_LE(stranger.bytesReceived, stranger.bytesSent);
    EXPECT_TRUE(stranger.ofType(tc::STATE_UPDATE).empty());
    EXPECT_TRUE(stranger.ofType(tc::EVENT_APPROVED).empty());
    EXPECT_TRUE(stranger.ofType(tc::META_DATA).empty());

    // The one exception: the JOIN_ACCEPTED that starts a session.
    Client joiner(server.udpPort());
    ASSERT_TRUE(joiner.join("Big Roster"));
    EXPECT_GT(joiner.bytesReceived, joiner.bytesSent);
}

TEST(ServerLimits, MalformedDatagramsAreDroppedAndCounted) {
    RunningServer server;
    Client ann(server.udpPort());
    ASSERT_TRUE(ann.join("Ann"));
    Client stranger(server.udpPort());
    const std::vector<Bytes> broken = {
        Bytes{},                                             // empty
        Bytes{protocol::toServer::JOIN, 'a', 'b'},           // a JOIN cut short
        Bytes{protocol::toServer::LEAVE, 0},                 // LEAVE without its whole stamp
        Bytes{protocol::toServer::STATE_REQUEST, 0, 0, 1},   // no snapshot
        Bytes{protocol::toServer::UPDATE_ACK, 0, 0, 0, 1},   // half a sequence number
        Bytes{protocol::toServer::SCOREBOARD_REQUEST, 0, 0}, // no sub-kind
        Bytes{protocol::EVENT_STEER, 0, 0, 1, 2},            // no snapshot
        Bytes{0x99, 1, 2, 3},                                // no such type
    };
    // From a session and from a stranger alike.
    for (Client* from : {&ann, &stranger}) {
        from->received.clear();
        // The counter runs on across both senders, so each pass measures from its own start: if
        // Ann's eight datagrams leave it at 8, the stranger's must bring it to exactly 16. The
        // empty datagram has to count too.
        const uint64_t before = server.figures().malformed;
        for (const Bytes& d : broken) from->send(d);
        EXPECT_TRUE(eventually([&] {
            return server.figures().malformed == before + broken.size();
        })) << (from == &ann ? "session" : "stranger");
        from->drain(100);
        const char* who = from == &ann ? "session" : "stranger";
        EXPECT_TRUE(from->ofType(tc::STATE_UPDATE).empty()) << "nothing is answered: " << who;
        EXPECT_TRUE(from->ofType(tc::MATCH_OVER).empty()) << "nothing is answered: " << who;
    }
    // The session goes on as if nothing had come.
    EXPECT_TRUE(ann.requestState(protocol::Snapshot{}));
    // Ann's is the only session: the stranger's cut-short JOIN opened none, and her own broken
    // LEAVE did not end hers.
    EXPECT_EQ(server.figures().sessions, 1);
}

TEST(ServerLimits, ASourceSendingTooFastIsThrottled) {
    server::ServerConfig config = testConfig();
    // With a burst of 20 and 20 more a second, 300 quick pings and the 300 ms drain should give
    // about 20 + 6 = 26 pongs. The bounds of 15 and 40 leave room for a slow machine; 40 is the
    // burst plus one full second of refill.
    config.datagramRate = 20;
    config.datagramBurst = 20;
    RunningServer server(config);
    Client flood(server.udpPort());
    for (int i = 0; i < 300; ++i) flood.send(protocol::Ping{});
    flood.drain(300);
    const size_t pongs = flood.ofType(tc::PONG).size();
    EXPECT_GE(pongs, 15u);
    EXPECT_LE(pongs, 40u) << "the burst and what the rate refills meanwhile";
    EXPECT_TRUE(eventually([&] { return server.figures().throttled >= 250; }));

    // Another source is not held back by the first one's flood.
    Client calm(server.udpPort());
    calm.send(protocol::Ping{});
    EXPECT_TRUE(calm.waitFor(tc::PONG));
}

TEST(ServerLimits, AFullServerAndAnAddressAtItsLimitSaySo) {
    server::ServerConfig config = testConfig();
    config.maxPlayers = 2;
    config.sessionsPerAddress = 1;
    RunningServer server(config);
    // Gives the reason byte that follows the type byte of a refusal, or -1 when none comes within
    // a second or it is too short to carry one.
    auto reasonOf = [](Client& c) -> int {
        c.send(protocol::Join{"someone", 0});
        auto reply = c.waitFor(tc::JOIN_REFUSED, 1000);
        return reply && reply->size() >= 2 ? (*reply)[1] : -1;
    };

    Client first(server.udpPort(), "127.0.0.1");
    ASSERT_TRUE(first.join("first"));
    Client sameAddress(server.udpPort(), "127.0.0.1");
    // One of the two places is still free here, so only the address limit can explain this
    // refusal. The third client below comes from an unused address, so only the full server can
    // explain that one.
    EXPECT_EQ(reasonOf(sameAddress), protocol::refusal::ADDRESS_LIMIT);

    Client second(server.udpPort(), "127.0.0.2");
    ASSERT_TRUE(second.join("second"));
    Client third(server.udpPort(), "127.0.0.3");
    EXPECT_EQ(reasonOf(third), protocol::refusal::FULL);
    EXPECT_TRUE(third.ofType(tc::JOIN_ACCEPTED).empty());
    EXPECT_TRUE(eventually([&] { return server.figures().players == 2; }));
    EXPECT_TRUE(eventually([&] { return server.figures().refusedJoins == 2; }));
    EXPECT_TRUE(eventually([&] { return server.figures().freeSlots == 0; }));
}

TEST(ServerLimits, NewSessionsAreLimitedOverall) {
    server::ServerConfig config = testConfig();
    config.newSessionRate = 1;
    config.newSessionBurst = 2;
    RunningServer server(config);
    int accepted = 0, busy = 0;
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 5; ++i) {
        // Each client has its own address, which keeps per-address limits out of the result, and
        // the vector keeps them all alive until the sessions are counted.
        clients.push_back(std::make_unique<Client>(server.udpPort(),
                                                   ("127.0.6." + std::to_string(i + 1)).c_str()));
        Client& c = *clients.back();
        c.send(protocol::Join{"rush", 0});
        // Each client waits at most a second for its verdict and stops at the first one. If all
        // five finish within a second, the burst of 2 gives two accepted and three busy.
        const int64_t end = nowMs() + 1000;
        while (nowMs() < end) {
            auto d = c.receive(20);
            if (!d) continue;
            // A session starts, and counts against the rate, once it has proved its address.
            if ((*d)[0] == tc::JOIN_ACCEPTED && c.prove()) ++accepted;
            if ((*d)[0] == tc::JOIN_REFUSED && (*d)[1] == protocol::refusal::BUSY) ++busy;
            if ((*d)[0] == tc::JOIN_ACCEPTED || (*d)[0] == tc::JOIN_REFUSED) break;
        }
    }
    // Two at once, then about one a second while the rush lasts: the rest are told to wait.
    EXPECT_GE(accepted, 2);
    EXPECT_GE(busy, 1);
    // A client that got no verdict, another refusal reason or a failed proof raises neither count,
    // so the sum would fall short of 5.
    EXPECT_EQ(accepted + busy, 5);
    EXPECT_TRUE(eventually([&] { return server.figures().sessions == accepted; }));
}

TEST(ServerLimits, NamesAreCleanedOfControlBytes) {
    RunningServer server;
    Client watcher(server.udpPort());
    ASSERT_TRUE(watcher.join("watcher"));
    Client joker(server.udpPort());
    joker.send(protocol::Hello{});
    ASSERT_TRUE(joker.waitFor(tc::JOIN_REQUEST));
    // A name with a bell, an escape sequence, a line break and a stray byte.
    Bytes join = protocol::encode(protocol::Join{"", 3});
    const std::string raw = "\aEv\x1b[1mil\nOne\xff";
    // The raw bytes go in after the type byte of an encoded JOIN, so the encoder never sees them
    // and the server gets them unchanged. The encoded message must have room for all 14 bytes
    // after its first.
    std::copy(raw.begin(), raw.end(), join.begin() + 1);
    joker.send(join);
    auto accepted = joker.waitFor(tc::JOIN_ACCEPTED);
    ASSERT_TRUE(accepted);
    ASSERT_TRUE(joker.prove());
    protocol::JoinAccepted a;
    ASSERT_TRUE(protocol::decode(accepted->data(), accepted->size(), a));
    // Four of the 14 bytes go: bell, escape, line break and 0xff. The printable rest of the escape
    // sequence, "[1m", stays.
    EXPECT_EQ(a.name, "Ev[1milOne");
    auto init = watcher.waitFor<protocol::PlayerInit>(
        tc::PLAYER_INIT, [&](const auto& m) { return m.player.id == a.playerId; });
    ASSERT_TRUE(init);
    EXPECT_EQ(init->player.name, "Ev[1milOne") << "others see only the cleaned name";
}

TEST(ServerLimits, ClaimedMovementBeyondTheSpeedIsClamped) {
    RunningServer server;
    Client ann(server.udpPort());
    ASSERT_TRUE(ann.join("Ann"));
    auto first = ann.requestState(protocol::Snapshot{});
    ASSERT_TRUE(first);
    const protocol::Snapshot start = first->players.front().snapshot;
    // A jump of 5000 units a moment later.
    protocol::Snapshot jump = start;
    // Jumping towards and past zero keeps the sum within int16_t for every start: 3000 becomes
    // -2000, and -3000 becomes 2000.
    jump.x = static_cast<int16_t>(start.x > 0 ? start.x - 5000 : start.x + 5000);
    auto after = ann.requestState(jump);
    ASSERT_TRUE(after);
    const protocol::Snapshot landed = after->players.front().snapshot;
    const float moved = engine::Vec2(landed.x - start.x, landed.y - start.y).length();
    EXPECT_LT(moved, 400.0f) << "nowhere near the claimed 5000";
    // The counter shows that the report was taken and cut down; a report merely ignored would also
    // have left the creature near its start.
    EXPECT_TRUE(eventually([&] { return server.figures().clampedReports >= 1; }));
}
