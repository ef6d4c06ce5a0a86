#include "game/online/OnlineGame.h"
#include "game/online/SocketWrapper.h"
#include "server/Room.h"
#include "tests/game/match/MatchFixture.h"
#include "tests/server/ServerHarness.h"

#include <algorithm>
#include <cstdio>
#include <limits>

using server::Room;
using servertest::nowMs;
using servertest::SmallArenaServer;

namespace {

class OnlineTwoClientsTest : public matchtest::MatchFixture {};

// How many of the server's positions of a creature that has just entered are checked: about a
// second of Bea's requests.
constexpr size_t EARLY_SIGHTINGS = 50;

// How far the point lies from the track (the segments between its points).
float distanceToTrack(const std::vector<engine::Vec2>& track, engine::Vec2 p) {
    float best = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < track.size(); ++i) {
        const engine::Vec2 a = track[i];
        const engine::Vec2 b = i + 1 < track.size() ? track[i + 1] : a;
        const engine::Vec2 ab = b - a;
        const float length = ab.lengthSquared();
        const float t = length > 0.0f ? std::clamp((p - a).dot(ab) / length, 0.0f, 1.0f) : 0.0f;
        best = std::min(best, p.distance(a + ab * t));
    }
    return best;
}

} // namespace

// One match of the game and one bare client in a room of the real server: each sees the
// other's creature move, and the match's bomb drop is carried out by the server, which the
// other client sees.
TEST_F(OnlineTwoClientsTest, EachClientSeesTheOtherMove) {
    SmallArenaServer server;
    const int port = server.waitForPort();
    ASSERT_GT(port, 0) << server.log();

    // The match plays on the server's arena: a creature placed near its rim runs along the rim
    // on both sides.
    Config::applyJSONConfig(server.tuning());

    servertest::Client bea(static_cast<uint16_t>(port));
    ASSERT_TRUE(bea.join("Bea").has_value());

    auto socket = std::make_unique<SocketWrapper>();
    ASSERT_TRUE(socket->setServer("127.0.0.1", static_cast<uint16_t>(port)));
    ASSERT_TRUE(socket->connect());
    const std::optional<protocol::JoinAccepted> accepted = servertest::joinOver(*socket, 3000);
    ASSERT_TRUE(accepted.has_value());
    const uint16_t annId = accepted->playerId;
    engine::Scene* scene = OnlineGame::createScene(std::move(socket), *accepted);
    ASSERT_NE(scene, nullptr);
    director->runWithScene(scene);
    director->step(0.0f);
    auto* game = dynamic_cast<OnlineGame*>(scene->getChildren().front());
    ASSERT_NE(game, nullptr);
    // Where the server placed Ann: her creature is made once her match has shown the server it
    // hears it, on the spot the server told her match. The time only bounds the wait.
    protocol::Snapshot beaAt;
    std::optional<protocol::Snapshot> annSpawn;
    int64_t spawnSeenMs = 0;
    int64_t lastStep = nowMs();
    const int64_t enterBy = nowMs() + 10000;
    while (nowMs() < enterBy && !annSpawn) {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        const int64_t now = nowMs();
        director->step(static_cast<float>(now - lastStep) / 1000.0f);
        lastStep = now;
        spawnSeenMs = now;
        const std::optional<protocol::StateUpdate> update = bea.requestState(beaAt, 30);
        if (!update) continue;
        if (const protocol::PlayerChange* own = servertest::findPlayer(*update, bea.playerId))
            beaAt = own->snapshot;
        if (const protocol::PlayerChange* ann = servertest::findPlayer(*update, annId))
            annSpawn = ann->snapshot;
    }
    ASSERT_TRUE(annSpawn.has_value());
    bea.received.clear();
    const engine::Vec2 spawn(annSpawn->x, annSpawn->y);

    // Both play for a while in real time; Bea reports nothing but asks for the state, so her
    // creature runs straight on as the server moves it.
    std::vector<engine::Vec2> beaSeenByAnn;
    std::vector<protocol::Snapshot> annSeenByBea;
    // Ann's own position frame by frame once active, and where the server had her (as Bea
    // sees it) over the first sightings after that.
    std::vector<engine::Vec2> annTrack;
    std::vector<engine::Vec2> earlySightings;
    bool dropped = false;
    bool beaSawAnnsBomb = false;
    int64_t last = lastStep;
    // Two seconds of play once Ann is active, then her bomb.
    int64_t dropAt = 0;
    auto frame = [&] {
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
                if (c.id != annId || c.kind == protocol::KIND_REMOVED) continue;
                annSeenByBea.push_back(c.snapshot);
                if (!annTrack.empty() && earlySightings.size() < EARLY_SIGHTINGS)
                    earlySightings.emplace_back(c.snapshot.x, c.snapshot.y);
            }
            for (const protocol::BombRecord& b : update.bombs)
                beaSawAnnsBomb |= b.ownerId == annId && b.kind == protocol::KIND_ADDED;
        }
        bea.received.clear();

        if (!game->isActive()) return;
        if (annTrack.empty()) {
            dropAt = now + 2000;
            // From her first active frame Ann is where the server put her, give or take what
            // her creature ran on the server since it was seen there.
            const float ran = static_cast<float>(Config::BASE_SPEED) *
                              static_cast<float>(now - spawnSeenMs) / 1000.0f;
            const float off = game->getLocalPlayer()->getPosition().distance(spawn);
            std::printf("Ann placed at (%d, %d); first active %.0f units from it, after %lld ms\n",
                        annSpawn->x, annSpawn->y, off, static_cast<long long>(now - spawnSeenMs));
            EXPECT_LE(off, ran * Room::CLAIM_TOLERANCE + Room::CLAIM_SLACK);
        }
        annTrack.push_back(game->getLocalPlayer()->getPosition());
        Player* beaInAnn = iocore::IOEngine::instance->_players.get(bea.playerId);
        if (beaInAnn && beaInAnn->getParent() == game)
            beaSeenByAnn.push_back(beaInAnn->getPosition());
        if (!dropped && now >= dropAt) {
            game->getLocalPlayer()->setMass(200000);
            game->onBombPress();
            dropped = true;
        }
    };
    // Until the bomb has been laid for everyone and every event the match sent is answered;
    // the time only bounds the wait, so that a hang fails.
    const int64_t end = nowMs() + 20000;
    while (nowMs() < end && !game->hasEnded() &&
           !(dropped && beaSawAnnsBomb && earlySightings.size() >= EARLY_SIGHTINGS &&
             game->getPendingEvents().empty()))
        frame();
    ASSERT_FALSE(game->hasEnded());
    ASSERT_TRUE(game->isActive());
    // The server's copy of Ann was never pulled toward the centre while she entered: from her
    // first active frame on it lies on the way her match moved her (which the server's copy may
    // run ahead of between her reports, or trail by one).
    ASSERT_EQ(earlySightings.size(), EARLY_SIGHTINGS);
    float worstEarlyGap = 0.0f;
    for (const engine::Vec2& seen : earlySightings)
        worstEarlyGap = std::max(worstEarlyGap, distanceToTrack(annTrack, seen));
    EXPECT_LT(worstEarlyGap, Room::CLAIM_SLACK + 20.0f);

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

// A client knows where its creature starts only from a STATE_UPDATE: until one has gone out to
// it, the position of its snapshots (where it stood before it could know) is not taken, while
// the heading is; from then on its claims are measured as always, from where the creature was.
TEST(OnlineEntryTest, TheServerTakesNoPositionBeforeTheClientKnowsItsPlace) {
    // A small arena, so that Bea sees Ann wherever she is.
    SmallArenaServer server;
    const int port = server.waitForPort();
    ASSERT_GT(port, 0) << server.log();
    servertest::Client ann(static_cast<uint16_t>(port));
    servertest::Client bea(static_cast<uint16_t>(port));
    ASSERT_TRUE(ann.join("Ann").has_value());
    ASSERT_TRUE(bea.join("Bea").has_value());

    // Where the server has Ann, as Bea sees her. The times below are taken before each request
    // goes out, so that they come before the server's moment of the answer however late it is
    // read.
    const int64_t seenMs = nowMs();
    std::optional<protocol::StateUpdate> seen = bea.requestState({});
    ASSERT_TRUE(seen.has_value());
    const protocol::PlayerChange* placed = servertest::findPlayer(*seen, ann.playerId);
    ASSERT_NE(placed, nullptr);
    const engine::Vec2 spot(placed->snapshot.x, placed->snapshot.y);
    // What Ann's client claims before it knows: a point well away from her spot.
    const engine::Vec2 away =
        spot.length() > 50.0f ? spot.getNormalized() * -200.0f : engine::Vec2(200.0f, 0.0f);
    const protocol::Snapshot claim = protocol::Snapshot::of(away.x, away.y, 90, 1.0f, 0);
    // What the creature may have run on the server since then: the room's clock may run ahead
    // of the wall clock by the steps its loop had fallen behind (a stall just before answering),
    // at the rate the test server steps at (the default).
    const float catchUpSeconds = static_cast<float>(server::Server::MAX_CATCH_UP_STEPS + 1) /
                                 static_cast<float>(server::ServerConfig().tickRate);
    auto ranSince = [&](int64_t ms) {
        return static_cast<float>(Config::BASE_SPEED) * Room::CLAIM_TOLERANCE *
                   (static_cast<float>(nowMs() - ms) / 1000.0f + catchUpSeconds) +
               2.0f;
    };

    // Not knowing, it claims that point and turns: only the turn is taken.
    const int64_t firstMs = nowMs();
    std::optional<protocol::StateUpdate> first = ann.requestState(claim);
    ASSERT_TRUE(first.has_value());
    const protocol::PlayerChange* own = servertest::findPlayer(*first, ann.playerId);
    ASSERT_NE(own, nullptr);
    const engine::Vec2 firstAt(own->snapshot.x, own->snapshot.y);
    EXPECT_LE(firstAt.distance(spot), ranSince(seenMs));
    EXPECT_EQ(own->snapshot.heading, 90);

    // Told, it may claim: the claim is taken, clamped as any other, measured from where the
    // creature was when its first update went out.
    std::optional<protocol::StateUpdate> second = ann.requestState(claim);
    ASSERT_TRUE(second.has_value());
    own = servertest::findPlayer(*second, ann.playerId);
    ASSERT_NE(own, nullptr);
    const engine::Vec2 secondAt(own->snapshot.x, own->snapshot.y);
    // At least the slack of the way toward the claim, less what the creature ran meanwhile,
    // and at most what it could have run on top.
    EXPECT_LT(secondAt.distance(away),
              firstAt.distance(away) - Room::CLAIM_SLACK + ranSince(firstMs));
    EXPECT_GT(secondAt.distance(away),
              firstAt.distance(away) - Room::CLAIM_SLACK - 2.0f * ranSince(firstMs));
}
