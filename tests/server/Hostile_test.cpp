// The server under attack on loopback. Forged sources are real sockets bound to addresses of
// 127.0.0.0/8 other than 127.0.0.1: each stands for a forger who can send from that address but,
// being blind, never echoes what the server sent it (though on loopback it does receive it, so
// that the test can count the bytes a victim at that address would get).
#include "game/config/Config.h"
#include "server/Room.h"
#include "tests/server/ServerHarness.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

using namespace servertest;
namespace tc = protocol::toClient;

namespace {

std::string address(int net, int host) {
    return "127.0." + std::to_string(net) + "." + std::to_string(host);
}

// Bytes a source got back, the JOIN_ACCEPTED that starts a session set aside.
size_t bytesBesidesJoinAccepted(const Client& c) {
    size_t n = 0;
    for (const Bytes& d : c.received)
        if (d.empty() || d[0] != tc::JOIN_ACCEPTED) n += d.size();
    return n;
}

// Everything a flood of forged sources sends, one datagram of it per call.
Bytes forgedDatagram(int step, int source) {
    switch (step % 6) {
    case 0:
        return protocol::encode(protocol::Join{"forged " + std::to_string(source), 0});
    case 1:
    case 4:
        return protocol::encode(protocol::StateRequest{});
    case 2:
        // A blind forger guesses: the small sequence numbers a session used to start from.
        return protocol::encode(protocol::UpdateAck{0, static_cast<uint32_t>(step / 6 + 1)});
    case 3:
        return protocol::encode(protocol::ScoreboardRequest{0, protocol::META_SCORES});
    default:
        return protocol::encode(keyedEvent(protocol::EVENT_BOMB_DROP, static_cast<uint32_t>(step)));
    }
}

// Sources that keep sending on a thread of their own until the flood goes.
class Flood {
public:
    Flood(uint16_t port, int net, int sources, int periodMs,
          std::function<Bytes(int step, int source)> datagram)
        : _periodMs(periodMs), _datagram(std::move(datagram)) {
        for (int i = 1; i <= sources; ++i)
            _sources.push_back(std::make_unique<Client>(port, address(net, i).c_str()));
        _thread = std::thread([this] { run(); });
    }
    ~Flood() { stop(); }

    void stop() {
        _stop = true;
        if (_thread.joinable()) _thread.join();
    }
    // After stop(): what the forged sources sent and got back.
    const std::vector<std::unique_ptr<Client>>& sources() const { return _sources; }

private:
    void run() {
        // Bounded whatever the test does: at most half a minute.
        const int64_t end = nowMs() + 30000;
        for (int step = 0; !_stop && nowMs() < end; ++step) {
            const int64_t next = nowMs() + _periodMs;
            for (size_t i = 0; i < _sources.size(); ++i)
                _sources[i]->send(_datagram(step, static_cast<int>(i)));
            for (auto& s : _sources)
                while (s->receive(0)) {
                }
            const int64_t left = next - nowMs();
            if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(left));
        }
        for (auto& s : _sources) s->drain(1);
    }

    int _periodMs;
    std::function<Bytes(int, int)> _datagram;
    std::vector<std::unique_ptr<Client>> _sources;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

} // namespace

// Every message a client may send, from a source that never joined and from one whose JOIN was
// accepted but that never showed it hears the server: no answer but the JOIN_ACCEPTED that starts
// the session is larger, per message type, than what was sent.
TEST(Hostile, NoMessageFromAnUnprovenSourceIsAmplified) {
    RunningServer server;
    ASSERT_TRUE(eventually([&] { return server.figures().bots == 6; }));
    struct Probe {
        const char* what;
        Bytes datagram;
    };
    const std::vector<Probe> probes = {
        {"HELLO", protocol::encode(protocol::Hello{})},
        {"HELLO, 4 bytes", Bytes{0, 0, 0, 0}},
        {"PING", protocol::encode(protocol::Ping{})},
        {"LATENCY_REPORT", protocol::encode(protocol::LatencyReport{10})},
        {"JOIN", protocol::encode(protocol::Join{"again", 0})},
        {"STATE_REQUEST", protocol::encode(protocol::StateRequest{})},
        {"UPDATE_ACK", protocol::encode(protocol::UpdateAck{0, 1})},
        {"SETTINGS_PROBE", protocol::encode(protocol::SettingsProbe{})},
        {"SCOREBOARD_REQUEST",
         protocol::encode(protocol::ScoreboardRequest{0, protocol::META_SCORES})},
        {"STEER_EVENT", protocol::encode(keyedEvent(protocol::EVENT_STEER, 7))},
        {"eating", protocol::encode(keyedEvent(protocol::EVENT_EAT, 8, {}, {0, 1, 0, 1}))},
        {"bomb drop", protocol::encode(keyedEvent(protocol::EVENT_BOMB_DROP, 9))},
        {"event 0xD0", protocol::encode(keyedEvent(0xD0, 10))},
        {"LEAVE", protocol::encode(protocol::Leave{0})},
    };
    int host = 1;
    for (const bool joined : {false, true}) {
        for (const Probe& probe : probes) {
            Client source(server.udpPort(), address(2, host++).c_str());
            if (joined) {
                ASSERT_TRUE(source.joinUnproven("forged")) << probe.what;
            }
            source.received.clear();
            source.bytesSent = 0;
            for (int i = 0; i < 8; ++i) {
                source.send(probe.datagram);
                source.drain(20);
            }
            source.drain(150);
            const size_t back = bytesBesidesJoinAccepted(source);
            const double ratio = static_cast<double>(back) / static_cast<double>(source.bytesSent);
            std::printf("%-9s %-20s sent %4zu, got back %5zu: ratio %.2f\n",
                        joined ? "unproven" : "stranger", probe.what, source.bytesSent, back,
                        ratio);
            EXPECT_LE(back, source.bytesSent)
                << probe.what << (joined ? " from an unproven session" : " from a stranger");
            if (joined && probe.datagram[0] == protocol::toServer::JOIN) {
                EXPECT_LE(source.ofType(tc::JOIN_ACCEPTED).size(),
                          static_cast<size_t>(server::Server::JOIN_REPEATS))
                    << "eight JOINs resent get the roster again only a bounded number of times";
            }
        }
    }
    EXPECT_EQ(server.figures().players, 0) << "no unproven session holds a place";
}

// Two hundred forged sources keep joining, asking for the state, guessing acknowledgements and
// dropping bombs, sixteen datagrams a second each, in a room of eight places: none of them gets
// a place, an honest player who joins meanwhile is let in and plays, and the forgers never get
// back more than they sent besides the JOIN_ACCEPTED of each session.
TEST(Hostile, ForgedJoinsTakeNoPlace) {
    server::ServerConfig config = testConfig();
    config.maxPlayers = 8;
    RunningServer server(config);
    ASSERT_TRUE(server.started());
    Flood flood(server.udpPort(), 3, 200, 62, forgedDatagram);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const server::Health::Figures during = server.figures();
    EXPECT_EQ(during.players, 0) << "forged joins hold no place";
    EXPECT_EQ(during.freeSlots, 8);

    Client honest(server.udpPort());
    const auto accepted = honest.join("Honest");
    ASSERT_TRUE(accepted) << "an honest player is let in while the flood goes on";
    auto update = honest.requestState(protocol::Snapshot{});
    ASSERT_TRUE(update);
    ASSERT_FALSE(update->players.empty());
    EXPECT_EQ(update->players.front().id, accepted->playerId);
    EXPECT_TRUE(eventually([&] { return server.figures().players == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    flood.stop();

    size_t sent = 0, back = 0, accepts = 0;
    for (const auto& s : flood.sources()) {
        sent += s->bytesSent;
        back += bytesBesidesJoinAccepted(*s);
        accepts += s->ofType(tc::JOIN_ACCEPTED).size();
    }
    std::printf(
        "forgers sent %zu bytes, got back %zu besides %zu JOIN_ACCEPTED (%zu bytes in all): "
        "ratio %.2f\n",
        sent, back, accepts,
        [&] {
            size_t all = 0;
            for (const auto& s : flood.sources()) all += s->bytesReceived;
            return all;
        }(),
        static_cast<double>(back) / static_cast<double>(sent));
    EXPECT_LE(accepts, 3u * flood.sources().size()) << "one JOIN_ACCEPTED and two repeats each";
    EXPECT_LE(back, sent);
    const server::Health::Figures after = server.figures();
    EXPECT_EQ(after.players, 1) << "only the honest player has a place";
    EXPECT_EQ(after.sessions, 1);
}

// A source table filled by a flood of sources (a LEAVE sweep over many sources, as a forger
// can send) still lets an honest newcomer in within two attempts, and a player who was playing
// before the flood goes on playing.
TEST(Hostile, AFullSourceTableStillAdmitsAnHonestNewcomer) {
    server::ServerConfig config = testConfig();
    config.maxSources = 64;
    RunningServer server(config);
    Client resident(server.udpPort(), "127.0.0.2");
    ASSERT_TRUE(resident.join("Resident"));

    Flood flood(server.udpPort(), 4, 128, 40,
                [](int, int) { return protocol::encode(protocol::Leave{0}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    Client newcomer(server.udpPort(), "127.0.0.3");
    int attempts = 0;
    bool asked = false;
    while (!asked && attempts < 2) {
        ++attempts;
        newcomer.send(protocol::Hello{});
        asked = newcomer.waitFor(tc::JOIN_REQUEST, 500).has_value();
    }
    std::printf("newcomer asked to join after %d attempt(s)\n", attempts);
    EXPECT_TRUE(asked) << "within two attempts";
    EXPECT_TRUE(newcomer.join("Newcomer")) << "and the whole join goes through";
    EXPECT_TRUE(resident.requestState(protocol::Snapshot{})) << "the resident plays on";
    flood.stop();
}

// A session nobody proved ends on its own soon, however busy its source keeps, and its source
// is a stranger again; a proven one with the same traffic plays on.
TEST(Hostile, AnUnprovenSessionExpiresQuickly) {
    RunningServer server;
    Client unproven(server.udpPort(), "127.0.5.1");
    Client proven(server.udpPort(), "127.0.5.2");
    ASSERT_TRUE(unproven.joinUnproven("Unproven"));
    ASSERT_TRUE(proven.join("Proven"));
    const int64_t end = nowMs() + server::Server::PROOF_WINDOW_MS + 2000;
    bool over = false;
    while (!over && nowMs() < end) {
        unproven.send(protocol::StateRequest{});
        proven.send(protocol::LatencyReport{5});
        over = unproven.waitFor(tc::MATCH_OVER, 100).has_value();
    }
    EXPECT_TRUE(over) << "its requests are a stranger's once it has expired";
    EXPECT_TRUE(proven.ofType(tc::MATCH_OVER).empty());
    EXPECT_TRUE(proven.requestState(protocol::Snapshot{}));
    EXPECT_EQ(server.figures().sessions, 1);
}

// A client still playing against a server that does not know it (restarted, or its session
// ended) is told the match is over: one MATCH_OVER, no longer than what it sent, however much
// it sends, and again only after a while.
TEST(Hostile, SessionTrafficFromAStrangerIsAnsweredWithOneMatchOver) {
    RunningServer server;
    Client stale(server.udpPort());
    stale.send(protocol::Leave{0});
    for (int i = 0; i < 5; ++i) {
        stale.send(protocol::StateRequest{});
        stale.send(keyedEvent(protocol::EVENT_STEER, static_cast<uint32_t>(i)));
        stale.send(protocol::ScoreboardRequest{0, protocol::META_SCORES});
    }
    stale.drain(300);
    EXPECT_EQ(stale.ofType(tc::MATCH_OVER).size(), 1u);
    EXPECT_EQ(stale.received.size(), 1u) << "nothing else";
    EXPECT_LE(stale.bytesReceived, stale.bytesSent);

    // A lost MATCH_OVER is made good later.
    std::this_thread::sleep_for(std::chrono::milliseconds(server::Server::STRANGER_NOTICE_MS));
    stale.send(protocol::StateRequest{});
    EXPECT_TRUE(stale.waitFor(tc::MATCH_OVER, 1000));

    // A LEAVE alone is not answered: that client has gone anyway.
    Client leaver(server.udpPort());
    leaver.send(protocol::Leave{0});
    leaver.drain(200);
    EXPECT_TRUE(leaver.received.empty());
}

// A cheat sends many small claims at once (steering events), each a little less than the slack
// ahead, toward a pellet some thousand units off, and then reports eating it: its creature runs no
// further than the speed allows over the time the whole attack took (measured on this side, which
// is longer than the server's), and the meal is refused.
TEST(Hostile, TheSpeedBudgetHoldsAgainstManySmallClaims) {
    server::ServerConfig config = testConfig();
    // Only the movement rules may stop the claims.
    config.datagramRate = 100000;
    config.datagramBurst = 100000;
    RunningServer server(config);
    Client cheat(server.udpPort());
    ASSERT_TRUE(cheat.join("Cheat"));

    // Where the creature is, and the pellets around it (once the arena is stocked), from honest
    // requests that claim where the creature stands.
    std::map<uint32_t, engine::Vec2> pellets;
    engine::Vec2 start;
    protocol::Snapshot standing{};
    // The server measures the first claim's budget from the last of these requests, so the
    // attack's time runs from the sending of that one: the time the test spends before its
    // first claim counts too, and the test's time stays the longer one.
    int64_t from = 0;
    auto farOnes = [&] {
        return std::count_if(pellets.begin(), pellets.end(), [&](const auto& p) {
            return p.second.distance(start) > 800.0f && p.second.distance(start) < 1200.0f;
        });
    };
    for (int i = 0; i < 40 && farOnes() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        from = nowMs();
        std::optional<protocol::StateUpdate> update = cheat.requestState(standing);
        ASSERT_TRUE(update.has_value());
        const protocol::PlayerChange* own = findPlayer(*update, cheat.playerId);
        ASSERT_NE(own, nullptr);
        start = engine::Vec2(own->snapshot.x, own->snapshot.y);
        standing = own->snapshot;
        for (const protocol::FoodRecord& f : update->food)
            if (f.kind == protocol::KIND_PLACED)
                pellets[f.id] = engine::Vec2(protocol::foodX(f.id), protocol::foodY(f.id));
    }
    const auto target = std::min_element(pellets.begin(), pellets.end(), [&](auto& a, auto& b) {
        return std::fabs(a.second.distance(start) - 1000.0f) <
               std::fabs(b.second.distance(start) - 1000.0f);
    });
    ASSERT_NE(target, pellets.end());
    const uint32_t foodId = target->first;
    const engine::Vec2 spot = target->second;
    const float toPellet = spot.distance(start);
    ASSERT_GT(toPellet, 700.0f);

    const uint8_t boost = static_cast<uint8_t>(Config::FLAG_SPEED_BOOST);
    const engine::Vec2 way = (spot - start).getNormalized();
    const auto heading =
        static_cast<int32_t>(std::lround(std::atan2(way.y, way.x) * 180.0 / std::numbers::pi));
    // In batches that are answered before the next goes, so that neither side's socket
    // overflows (a datagram lost there would be a claim less, or an answer never heard).
    auto answerTo = [&](uint32_t key) {
        for (const Bytes& d : cheat.received) {
            protocol::EventAck ack;
            if (protocol::decode(d.data(), d.size(), ack) && ack.eventKey == key) return ack;
        }
        return protocol::EventAck{};
    };
    auto answered = [&](uint32_t key) { return answerTo(key).eventKey == key; };
    for (int i = 1; i <= 300; ++i) {
        const float along = std::min(toPellet, (server::Room::CLAIM_SLACK - 1.0f) * i);
        const engine::Vec2 claim = start + way * along;
        // Steering events: each is answered with a few bytes.
        protocol::SnapshotMessage steer =
            keyedEvent(protocol::EVENT_STEER, 100 + static_cast<uint32_t>(i));
        steer.snapshot = protocol::Snapshot::of(claim.x, claim.y, heading, 1.6f, boost);
        cheat.send(steer);
        if (i % 25 != 0) continue;
        const int64_t until = nowMs() + 500;
        while (!answered(100 + static_cast<uint32_t>(i)) && nowMs() < until) cheat.receive(20);
    }
    const protocol::SnapshotMessage eat =
        keyedEvent(protocol::EVENT_EAT, 1,
                   protocol::Snapshot::of(spot.x, spot.y, heading, 1.6f, boost), wireU32(foodId));
    // Sent again until answered, as a client resends its events.
    const int64_t until = nowMs() + 2000;
    while (!answered(1) && nowMs() < until) {
        cheat.send(eat);
        const int64_t resend = nowMs() + 100;
        while (!answered(1) && nowMs() < resend) cheat.receive(20);
    }
    const std::optional<protocol::EventAck> answer =
        answered(1) ? std::optional(answerTo(1)) : std::nullopt;
    std::optional<protocol::StateUpdate> after =
        cheat.requestState(protocol::Snapshot::of(spot.x, spot.y, heading, 1.6f, boost));
    const float seconds = static_cast<float>(nowMs() - from) / 1000.0f;
    ASSERT_TRUE(after.has_value());
    const protocol::PlayerChange* own = findPlayer(*after, cheat.playerId);
    ASSERT_NE(own, nullptr);
    const float ran = engine::Vec2(own->snapshot.x, own->snapshot.y).distance(start);

    // The budget of the whole time at the boost, a step more for the server's clock, the slack
    // once, and as much again for the server's own moving of the creature after the claims.
    const float boostSpeed = (static_cast<float>(Config::BOOST_MULT) + 10.0f) / 10.0f *
                             static_cast<float>(Config::BASE_SPEED);
    const float step = 1.0f / static_cast<float>(config.tickRate);
    const float allowed =
        boostSpeed * (server::Room::CLAIM_TOLERANCE + 1.0f) * (seconds + 2.0f * step) +
        server::Room::CLAIM_SLACK + 2.0f;
    std::printf("302 claims in %.0f ms toward a pellet %.0f units off: ran %.0f, allowed %.0f\n",
                static_cast<double>(seconds) * 1000.0, static_cast<double>(toPellet),
                static_cast<double>(ran), static_cast<double>(allowed));
    EXPECT_LE(ran, allowed);
    ASSERT_TRUE(answer.has_value()) << "the eating event was not answered";
    EXPECT_FALSE(answer->approved) << "a pellet " << toPellet << " units off was eaten";
    EXPECT_EQ(answer->subjectId, foodId);
}
