#include "tests/server/ServerHarness.h"

#include "engine/base/Math.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>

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
    // The room as it was when Ann joined: six bots. Her creature comes when her client has
    // proved it hears the server, taking a bot's place, and she hears that bot go.
    EXPECT_EQ(accepted->players.size(), 6u);
    EXPECT_TRUE(ann.waitFor(tc::PLAYER_REMOVED));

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

// A join counts once its client acknowledges one of the two latest updates it was sent. A
// server that stalled answers the requests that piled up meanwhile all at once, so the first of
// those updates is too old to prove anything; the newest does. Each batch ends with a PING,
// whose PONG comes after every update sent before it.
TEST(Server, AJoinIsProvedByTheNewestOfTheUpdatesItWasSent) {
    RunningServer server;
    auto pileUp = [](Client& c) {
        std::vector<uint32_t> sequences;
        for (int i = 0; i < 12; ++i) c.send(protocol::StateRequest{0, {}});
        c.send(protocol::Ping{});
        const int64_t end = nowMs() + 2000;
        while (nowMs() < end) {
            auto d = c.receive(static_cast<int>(std::max<int64_t>(1, end - nowMs())));
            if (!d || d->empty()) continue;
            if ((*d)[0] == tc::PONG) break;
            protocol::StateUpdate update;
            if (protocol::decode(d->data(), d->size(), update))
                sequences.push_back(update.sequence);
        }
        return sequences;
    };
    auto isMember = [](Client& c) {
        // Scores are told only to a member; the PONG after them says the answer is complete.
        c.received.clear();
        c.send(protocol::ScoreboardRequest{0, protocol::META_SCORES});
        c.send(protocol::Ping{});
        return c.waitFor(tc::PONG) && !c.ofType(tc::META_DATA).empty();
    };

    Client ann(server.udpPort());
    ASSERT_TRUE(ann.joinUnproven("Ann"));
    const std::vector<uint32_t> sequences = pileUp(ann);
    ASSERT_GE(sequences.size(), 3u) << "the requests' bytes pay for several updates";
    ann.send(protocol::UpdateAck{0, sequences[sequences.size() - 3]});
    EXPECT_FALSE(isMember(ann)) << "an update two behind the newest proves nothing";
    ann.send(protocol::UpdateAck{0, sequences.back()});
    EXPECT_TRUE(isMember(ann));

    // The suite's own proof holds when the answers to requests that piled up are still on
    // their way as it begins.
    Client ben(server.udpPort());
    ASSERT_TRUE(ben.joinUnproven("Ben"));
    for (int i = 0; i < 12; ++i) ben.send(protocol::StateRequest{0, {}});
    ASSERT_TRUE(ben.prove());
    EXPECT_TRUE(isMember(ben));
    EXPECT_TRUE(eventually([&] { return server.figures().sessions == 2; }));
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
    auto self = ann.requestState(protocol::Snapshot{});
    ASSERT_TRUE(self);
    protocol::Snapshot here = self->players.front().snapshot;

    // A steer, and its resend: both acknowledged, the heading applied once.
    here.heading = 45;
    ann.send(keyedEvent(protocol::EVENT_STEER, 1001, here));
    auto steer = ann.waitForAck(protocol::EVENT_STEER, 1001);
    ASSERT_TRUE(steer);
    EXPECT_TRUE(steer->approved);
    ann.send(keyedEvent(protocol::EVENT_STEER, 1001, here));
    EXPECT_TRUE(ann.waitForAck(protocol::EVENT_STEER, 1001));

    // Bomb drops: three slots, the fourth is refused and names the refused bomb.
    for (uint32_t key = 2001; key <= 2003; ++key) {
        ann.send(keyedEvent(protocol::EVENT_BOMB_DROP, key, here));
        auto ack = ann.waitForAck(protocol::EVENT_BOMB_DROP, key);
        ASSERT_TRUE(ack) << key;
        EXPECT_TRUE(ack->approved) << key;
    }
    ann.send(keyedEvent(protocol::EVENT_BOMB_DROP, 2004, here));
    auto refused = ann.waitForAck(protocol::EVENT_BOMB_DROP, 2004);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->approved);
    EXPECT_EQ(refused->subjectId, protocol::bombId(here.x, here.y));

    // A resent drop gets the answer it got the first time, and lays nothing.
    ann.send(keyedEvent(protocol::EVENT_BOMB_DROP, 2001, here));
    auto again = ann.waitForAck(protocol::EVENT_BOMB_DROP, 2001);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->approved);

    // An event without a key is still answered, with the key that says so.
    ann.send(protocol::SteerEvent{0, here});
    EXPECT_TRUE(ann.waitForAck(protocol::EVENT_STEER, protocol::NO_EVENT_KEY));
}

// The pellets a client is told of are the ones it can eat: walking onto one and reporting the
// touch is approved with the pellet's food units; the resend gets the same answer and eats
// nothing more; a pellet out of reach, gone, or not named is refused.
TEST(Server, EatingEventsAreCheckedAndAnsweredOnce) {
    RunningServer server;
    Client ann(server.udpPort());
    ASSERT_TRUE(ann.join("Ann"));
    auto ackOf = [&](uint32_t key) { return ann.waitForAck(protocol::EVENT_EAT, key); };
    auto eat = [](uint32_t key, engine::Vec2 at, std::optional<uint32_t> food) {
        return protocol::encode(keyedEvent(protocol::EVENT_EAT, key,
                                           protocol::Snapshot::of(at.x, at.y, 0, 1.0f, 0),
                                           food ? wireU32(*food) : Bytes{}));
    };

    // The pellets around the creature arrive as placed records.
    std::map<uint32_t, uint8_t> pellets;
    engine::Vec2 here;
    for (int i = 0; i < 40 && pellets.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the arena is stocked
        auto update = ann.requestState(protocol::Snapshot{});
        ASSERT_TRUE(update);
        here = engine::Vec2(update->players.front().snapshot.x, update->players.front().snapshot.y);
        for (const protocol::FoodRecord& f : update->food)
            if (f.kind == protocol::KIND_PLACED) pellets[f.id] = f.value;
    }
    ASSERT_FALSE(pellets.empty());
    auto spot = [](uint32_t id) { return engine::Vec2(protocol::foodX(id), protocol::foodY(id)); };
    uint32_t nearest = pellets.begin()->first, farthest = nearest;
    for (const auto& [id, value] : pellets) {
        if (spot(id).distance(here) < spot(nearest).distance(here)) nearest = id;
        if (spot(id).distance(here) > spot(farthest).distance(here)) farthest = id;
    }
    ASSERT_GT(spot(farthest).distance(spot(nearest)), 400.0f);

    // Walk there at a pace the server takes.
    for (int i = 0; i < 30 && here.distance(spot(nearest)) > 1.0f; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const engine::Vec2 way = spot(nearest) - here;
        const engine::Vec2 to =
            way.length() <= 100.0f ? spot(nearest) : here + way.getNormalized() * 100.0f;
        auto update = ann.requestState(protocol::Snapshot::of(to.x, to.y, 0, 1.0f, 0));
        ASSERT_TRUE(update);
        here = engine::Vec2(update->players.front().snapshot.x, update->players.front().snapshot.y);
    }
    ASSERT_LE(here.distance(spot(nearest)), 1.0f);

    const Bytes first = eat(4001, here, nearest);
    ann.send(first);
    auto approved = ackOf(4001);
    ASSERT_TRUE(approved);
    EXPECT_TRUE(approved->approved);
    EXPECT_EQ(approved->subjectId, nearest);
    EXPECT_EQ(approved->units, pellets[nearest]);
    ann.send(first);
    auto repeated = ackOf(4001);
    ASSERT_TRUE(repeated);
    EXPECT_EQ(*repeated, *approved);

    struct Case {
        uint32_t key;
        std::optional<uint32_t> food;
        const char* what;
    } refused[] = {{4002, nearest, "eaten already"},
                   {4003, farthest, "out of reach"},
                   {4004, std::nullopt, "names no pellet"}};
    for (const Case& c : refused) {
        ann.send(eat(c.key, here, c.food));
        auto answer = ackOf(c.key);
        ASSERT_TRUE(answer) << c.what;
        EXPECT_FALSE(answer->approved) << c.what;
        EXPECT_EQ(answer->units, 0) << c.what;
    }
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

// A resent event is known by its key for as long as the client may resend it, however many
// other events came in between: it gets the answer it got and is not carried out again. A key
// the session used for one event and sends again with other bytes is refused and not acted on.
TEST(Server, ResentEventsAreKnownByTheirKeyAndAReusedKeyIsRefused) {
    RunningServer server;
    Client ann(server.udpPort());
    ASSERT_TRUE(ann.join("Ann"));
    auto self = ann.requestState(protocol::Snapshot{});
    ASSERT_TRUE(self);
    protocol::Snapshot here = self->players.front().snapshot;

    // Three drops fill the bomb slots.
    const Bytes firstDrop = protocol::encode(keyedEvent(protocol::EVENT_BOMB_DROP, 100, here));
    ann.send(firstDrop);
    ASSERT_TRUE(ann.waitForAck(protocol::EVENT_BOMB_DROP, 100));
    for (uint32_t key = 101; key <= 102; ++key) {
        ann.send(keyedEvent(protocol::EVENT_BOMB_DROP, key, here));
        auto ack = ann.waitForAck(protocol::EVENT_BOMB_DROP, key);
        ASSERT_TRUE(ack && ack->approved) << key;
    }
    // Many other events later the first drop is resent: the same approval, and no bomb laid
    // (a fourth would be refused for want of a slot).
    for (uint32_t key = 200; key < 260; ++key) {
        ann.send(keyedEvent(protocol::EVENT_STEER, key, here));
        ASSERT_TRUE(ann.waitForAck(protocol::EVENT_STEER, key)) << key;
    }
    ann.send(firstDrop);
    auto again = ann.waitForAck(protocol::EVENT_BOMB_DROP, 100);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->approved) << "the answer the drop got, not a refusal for a full slot";

    // Key 101 again, but another event: refused, and the heading it asks for is not taken.
    protocol::Snapshot turned = here;
    turned.heading = static_cast<int16_t>(here.heading > 0 ? here.heading - 90 : here.heading + 90);
    ann.send(keyedEvent(protocol::EVENT_STEER, 101, turned));
    auto reused = ann.waitForAck(protocol::EVENT_STEER, 101);
    ASSERT_TRUE(reused);
    EXPECT_FALSE(reused->approved);
    auto after = ann.requestState(here);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->players.front().snapshot.heading, here.heading);
}

// A creature's coming and going is told again with every update for half a second, so that a
// client that lost the first word still learns it: only the latest of the two, and over UDP
// only (the WebSocket door loses nothing). The half second is measured from before Ben asked to
// join, so a reply later than that proves nothing and is not judged.
TEST(Server, ComingsAndGoingsAreRepeatedWithUpdatesForHalfASecondOverUdp) {
    RunningServer server;
    ASSERT_TRUE(server.started());
    ASSERT_NE(server.wsPort(), 0);
    Client ann(server.udpPort());
    ASSERT_TRUE(ann.join("Ann"));
    Client wes(Client::OverWebSocket{}, server.wsPort());
    ASSERT_TRUE(wes.join("Wes"));
    ASSERT_TRUE(eventually([&] { return server.figures().sessions == 2; }));

    auto told = [](Client& c, uint8_t type, uint16_t id) {
        size_t n = 0;
        for (const Bytes& d : c.ofType(type)) {
            protocol::PlayerInit init;
            protocol::PlayerRemoved removed;
            if ((protocol::decode(d.data(), d.size(), init) && init.player.id == id) ||
                (protocol::decode(d.data(), d.size(), removed) && removed.playerId == id))
                ++n;
        }
        return n;
    };
    // One state request and what follows its update.
    auto afterAnUpdate = [](Client& c) {
        c.received.clear();
        const bool answered = c.requestState(protocol::Snapshot{}).has_value();
        c.drain(100);
        return answered;
    };

    const int64_t beforeBen = nowMs();
    Client ben(server.udpPort());
    const auto b = ben.join("Ben");
    ASSERT_TRUE(b);
    ASSERT_TRUE(ann.waitFor<protocol::PlayerInit>(
        tc::PLAYER_INIT, [&](const auto& m) { return m.player.id == b->playerId; }));
    ASSERT_TRUE(wes.waitFor<protocol::PlayerInit>(
        tc::PLAYER_INIT, [&](const auto& m) { return m.player.id == b->playerId; }));
    const int64_t annHeard = nowMs();

    ASSERT_TRUE(afterAnUpdate(ann));
    if (nowMs() - beforeBen < 450) {
        EXPECT_EQ(told(ann, tc::PLAYER_INIT, b->playerId), 1u) << "said again with the update";
    } else {
        std::printf("the update came %lld ms after Ben's join: too late to judge the repeat\n",
                    static_cast<long long>(nowMs() - beforeBen));
    }
    ASSERT_TRUE(afterAnUpdate(wes));
    EXPECT_EQ(told(wes, tc::PLAYER_INIT, b->playerId), 0u) << "the door loses nothing";

    // Half a second after Ann heard of Ben, the news is old: it is not repeated any more.
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::max<int64_t>(0, annHeard + 600 - nowMs())));
    ASSERT_TRUE(afterAnUpdate(ann));
    EXPECT_EQ(told(ann, tc::PLAYER_INIT, b->playerId), 0u);

    // Ben leaves: the latest news of him is his going, and his coming is never said again.
    const int64_t beforeLeave = nowMs();
    ben.send(protocol::Leave{0});
    ASSERT_TRUE(ann.waitFor<protocol::PlayerRemoved>(
        tc::PLAYER_REMOVED, [&](const auto& m) { return m.playerId == b->playerId; }));
    ASSERT_TRUE(afterAnUpdate(ann));
    if (nowMs() - beforeLeave < 450) {
        EXPECT_EQ(told(ann, tc::PLAYER_REMOVED, b->playerId), 1u);
    }
    EXPECT_EQ(told(ann, tc::PLAYER_INIT, b->playerId), 0u);
}

namespace {

// Rounds of state requests from every client, each answered by an update its own creature
// leads, and acknowledged as a client acknowledges it.
void expectEachLeadsItsOwnUpdates(std::vector<std::unique_ptr<Client>>& clients, int rounds) {
    for (int round = 0; round < rounds; ++round) {
        for (auto& client : clients) {
            auto update = client->requestState(protocol::Snapshot{});
            ASSERT_TRUE(update) << client->playerId << ", round " << round;
            ASSERT_FALSE(update->players.empty());
            EXPECT_EQ(update->players.front().id, client->playerId);
            client->send(protocol::UpdateAck{0, update->sequence});
        }
    }
}

} // namespace

TEST(Server, OneWorkerTakesAndAnswersDatagramsBetweenTheRoomsItSteps) {
    // One thread steps three rooms and, between every two of them, takes what came and answers
    // it: joins, state requests and their updates must come out as from a server that takes
    // datagrams only between whole steps.
    server::ServerConfig config = testConfig();
    config.rooms = 3;
    config.maxPlayers = 1;
    config.workers = 1;
    config.serialIntakeUs = 0;
    RunningServer server(config);
    ASSERT_TRUE(server.started());
    ASSERT_EQ(server.get().workers(), 1);
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<Client>(server.udpPort()));
        ASSERT_TRUE(clients.back()->join("one " + std::to_string(i))) << i;
    }
    EXPECT_TRUE(eventually([&] {
        return server.figures().sessions == 3 && server.figures().freeSlots == 0;
    })) << "one person in each room: sessions "
        << server.figures().sessions << ", free places " << server.figures().freeSlots;
    expectEachLeadsItsOwnUpdates(clients, 5);
}

TEST(Server, ACrowdJoiningAtOnceIsSpreadOverRoomsThatRunOnSeveralWorkers) {
    server::ServerConfig config = testConfig();
    config.rooms = 4;
    config.maxPlayers = 2;
    config.workers = 4;
    RunningServer server(config);
    ASSERT_TRUE(server.started());
    EXPECT_EQ(server.get().workers(), 4);

    // Eight joins accepted before any of them proves itself: each room is chosen counting the
    // newcomers still proving themselves there, so all eight find a place when they do.
    std::vector<std::unique_ptr<Client>> crowd;
    for (int i = 0; i < 8; ++i) {
        crowd.push_back(std::make_unique<Client>(server.udpPort()));
        ASSERT_TRUE(crowd.back()->joinUnproven("crowd " + std::to_string(i)));
    }
    // Each proves itself with the newest update it was sent: a pending session is answered
    // once its requests pay for the update, and a slow build's late answers must not outrun the
    // acknowledgement.
    for (size_t i = 0; i < crowd.size(); ++i) {
        Client& client = *crowd[i];
        uint32_t newest = 0;
        for (int request = 0; request < 20 && newest == 0; ++request) {
            client.send(protocol::StateRequest{0, {}});
            client.drain(100);
            for (const Bytes& d : client.ofType(tc::STATE_UPDATE)) {
                protocol::StateUpdate update;
                if (protocol::decode(d.data(), d.size(), update))
                    newest = std::max(newest, update.sequence);
            }
        }
        ASSERT_NE(newest, 0u) << "client " << i;
        client.send(protocol::UpdateAck{0, newest});
        ASSERT_TRUE(eventually([&] {
            return server.figures().sessions == static_cast<int>(i + 1);
        })) << "client "
            << i << ": sessions " << server.figures().sessions;
    }
    EXPECT_EQ(server.figures().freeSlots, 0);

    // Every client is served by its room's worker: its own creature leads each update, and
    // its events are answered.
    expectEachLeadsItsOwnUpdates(crowd, 3);
    // Each hears of the one other person of its room, and of nobody else's: the pairs are
    // mutual.
    for (auto& client : crowd) client->drain(100);
    // (Player ids are a room's own, so the clients are told apart by name.)
    std::map<std::string, std::set<std::string>> heard;
    for (size_t i = 0; i < crowd.size(); ++i) {
        for (const Bytes& d : crowd[i]->ofType(tc::PLAYER_INIT)) {
            protocol::PlayerInit init;
            ASSERT_TRUE(protocol::decode(d.data(), d.size(), init));
            if (init.player.name.rfind("crowd ", 0) == 0)
                heard["crowd " + std::to_string(i)].insert(init.player.name);
        }
    }
    ASSERT_EQ(heard.size(), 8u);
    for (const auto& [name, others] : heard) {
        ASSERT_EQ(others.size(), 1u) << name;
        EXPECT_EQ(heard[*others.begin()], std::set<std::string>{name});
    }
    EXPECT_EQ(server.stop(), 0);
}
