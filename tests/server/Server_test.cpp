#include "tests/server/ServerHarness.h"

#include <algorithm>

using namespace servertest;
namespace tc = protocol::toClient;

TEST(Server, HandshakeToJoinAcceptedWithTheRoomsCreatures) {
    RunningServer server;
    ASSERT_TRUE(server.started());
    // The bots are placed in the first step.
    ASSERT_TRUE(eventually([&] { return server.figures().bots == 6; }));

    Client ann(server.udpPort());
    ann.send(protocol::SettingsProbe{});
    EXPECT_TRUE(ann.waitFor(tc::SETTINGS_ECHO));
    const auto accepted = ann.join("Ann", 7);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->name, "Ann");
    EXPECT_EQ(accepted->skinId, 7);
    EXPECT_NE(accepted->playerId, 0);
    // Ann took a bot's place: five bots are already in the room.
    EXPECT_EQ(accepted->players.size(), 5u);

    Client ben(server.udpPort());
    const auto second = ben.join("Ben", 2);
    ASSERT_TRUE(second);
    EXPECT_NE(second->playerId, accepted->playerId);
    EXPECT_TRUE(std::any_of(
        second->players.begin(), second->players.end(), [&](const protocol::PlayerRecord& r) {
            return r.id == accepted->playerId && r.name == "Ann" && r.skinId == 7;
        }));
    // Ann hears of Ben.
    auto init = ann.waitFor<protocol::PlayerInit>(
        tc::PLAYER_INIT, [&](const auto& m) { return m.player.id == second->playerId; });
    ASSERT_TRUE(init);
    EXPECT_EQ(init->player, (protocol::PlayerRecord{second->playerId, "Ben", 2}));

    // Pings, pongs and latency reports.
    ann.send(protocol::Ping{});
    EXPECT_TRUE(ann.waitFor(tc::PONG));
    ann.send(protocol::LatencyReport{42});
    ann.send(protocol::ScoreboardRequest{0, protocol::META_SCORES});
    auto scores = ann.waitFor(tc::META_DATA);
    ASSERT_TRUE(scores);
    protocol::MetaData meta;
    ASSERT_TRUE(protocol::decode(scores->data(), scores->size(), meta));
    EXPECT_EQ(meta.subKind, protocol::META_SCORES);
    EXPECT_EQ(meta.scores.size(), 6u) << "every creature of the room";
    EXPECT_TRUE(ann.ofType(tc::PONG).size() == 1u) << "a latency report is not answered";
}

TEST(Server, StateRequestsAreAnsweredWithTheViewAndAcknowledged) {
    RunningServer server;
    Client ann(server.udpPort());
    const auto accepted = ann.join("Ann");
    ASSERT_TRUE(accepted);
    uint32_t last = 0;
    for (int i = 0; i < 3; ++i) {
        auto update = ann.requestState(protocol::Snapshot{});
        ASSERT_TRUE(update);
        EXPECT_GT(update->sequence, last) << "sequence numbers rise";
        last = update->sequence;
        ASSERT_FALSE(update->players.empty());
        EXPECT_EQ(update->players.front().id, accepted->playerId);
        ann.send(protocol::UpdateAck{0, update->sequence});
    }
}

TEST(Server, QueuedEventsAreAcknowledgedWithTheirKindAndKey) {
    RunningServer server;
    Client ann(server.udpPort());
    ASSERT_TRUE(ann.join("Ann"));
    auto ackOf = [&](uint8_t kind, uint32_t key) -> std::optional<protocol::EventAck> {
        const int64_t end = nowMs() + 2000;
        while (nowMs() < end) {
            auto d = ann.receive(50);
            protocol::EventAck ack;
            if (d && protocol::decode(d->data(), d->size(), ack) && ack.eventKind == kind &&
                ack.eventKey == key)
                return ack;
        }
        return std::nullopt;
    };
    auto event = [](uint8_t kind, uint32_t key, protocol::Snapshot s = {}) {
        protocol::SnapshotMessage m{kind, 0, s, {}};
        for (int shift = 24; shift >= 0; shift -= 8) m.own.push_back(uint8_t(key >> shift));
        return m;
    };
    auto self = ann.requestState(protocol::Snapshot{});
    ASSERT_TRUE(self);
    protocol::Snapshot here = self->players.front().snapshot;

    // A steer, and its resend: both acknowledged, the heading applied once.
    here.heading = 45;
    ann.send(event(protocol::EVENT_STEER, 1001, here));
    auto steer = ackOf(protocol::EVENT_STEER, 1001);
    ASSERT_TRUE(steer);
    EXPECT_TRUE(steer->approved);
    ann.send(event(protocol::EVENT_STEER, 1001, here));
    EXPECT_TRUE(ackOf(protocol::EVENT_STEER, 1001));

    // Bomb drops: three slots, the fourth is refused and names the refused bomb.
    for (uint32_t key = 2001; key <= 2003; ++key) {
        ann.send(event(protocol::EVENT_BOMB_DROP, key, here));
        auto ack = ackOf(protocol::EVENT_BOMB_DROP, key);
        ASSERT_TRUE(ack) << key;
        EXPECT_TRUE(ack->approved) << key;
    }
    ann.send(event(protocol::EVENT_BOMB_DROP, 2004, here));
    auto refused = ackOf(protocol::EVENT_BOMB_DROP, 2004);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->approved);
    EXPECT_EQ(refused->subjectId, protocol::bombId(here.x, here.y));

    // Eating is the server's call; a client's claim is answered, and refused.
    ann.send(event(protocol::EVENT_EAT, 3001, here));
    auto eat = ackOf(protocol::EVENT_EAT, 3001);
    ASSERT_TRUE(eat);
    EXPECT_FALSE(eat->approved);

    // An event without a key is still answered, with the key that says so.
    ann.send(protocol::SteerEvent{0, here});
    EXPECT_TRUE(ackOf(protocol::EVENT_STEER, protocol::NO_EVENT_KEY));
}

TEST(Server, LeaveAndSilenceEndSessions) {
    server::ServerConfig config = testConfig();
    config.sessionTimeoutMs = 400;
    RunningServer server(config);
    Client ann(server.udpPort());
    Client ben(server.udpPort());
    Client cid(server.udpPort());
    const auto a = ann.join("Ann");
    const auto b = ben.join("Ben");
    ASSERT_TRUE(a && b && cid.join("Cid"));
    ASSERT_TRUE(eventually([&] { return server.figures().sessions == 3; }));

    // Ben leaves: the others hear it at once (bots that made room for the three may have gone
    // before).
    ben.send(protocol::Leave{0});
    EXPECT_TRUE(ann.waitFor<protocol::PlayerRemoved>(
        tc::PLAYER_REMOVED, [&](const auto& m) { return m.playerId == b->playerId; }));

    // Cid falls silent while Ann keeps talking: Cid's session ends, Ann's does not.
    const int64_t end = nowMs() + 1200;
    while (nowMs() < end) {
        ann.send(protocol::Ping{});
        ann.drain(50);
    }
    EXPECT_TRUE(eventually([&] { return server.figures().sessions == 1; }, 1000));
    EXPECT_EQ(server.figures().players, 1);
    // A departed client is a stranger again: its state requests get nothing back.
    cid.received.clear();
    cid.send(protocol::StateRequest{});
    EXPECT_FALSE(cid.waitFor(tc::STATE_UPDATE, 300));
}

TEST(Server, DrainTellsEveryPlayerTheMatchIsOver) {
    RunningServer server;
    Client ann(server.udpPort());
    Client ben(server.udpPort());
    ASSERT_TRUE(ann.join("Ann") && ben.join("Ben"));
    server.get().requestDrain();
    EXPECT_TRUE(ann.waitFor(tc::MATCH_OVER));
    EXPECT_TRUE(ben.waitFor(tc::MATCH_OVER));
    // While draining nobody new gets in, and the health endpoint says why.
    EXPECT_EQ(server.get().health().state(), server::Health::State::Draining);
    Client late(server.udpPort());
    late.send(protocol::Join{"Late", 0});
    auto refused = late.waitFor(tc::JOIN_REFUSED);
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)[1], protocol::refusal::SHUTTING_DOWN);
    EXPECT_EQ(server.stop(), 0);
}
