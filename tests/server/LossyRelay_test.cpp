// A match of the game behind a relay that loses a fifth of the datagrams each way, in a room of
// the real server beside a bare client that hears the server directly: the match still comes to
// see the other creature where the server has it, its scoreboard is the server's, and every
// event it sends is answered in the end.
#include "engine/base/Math.h"
#include "game/online/OnlineGame.h"
#include "game/online/SocketWrapper.h"
#include "game/rules/Player.h"
#include "game/simulation/Geometry.h"
#include "game/ui/Scoreboard.h"
#include "game/ui/UserInterface.h"
#include "support/LossyRelay.h"
#include "tests/game/match/MatchFixture.h"
#include "tests/server/ServerHarness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

using servertest::nowMs;
using servertest::SmallArenaServer;
using testsupport::LossyRelay;

namespace {

constexpr double LOSS = 0.2;
constexpr uint32_t SEED = 20261223u;
constexpr int CREATURES = 3; // the match's player, the bare client's and a bot
// How long a wait for what must come may take before its absence is a fault: far more than any
// of them takes on a loaded machine.
constexpr int64_t WAIT_MS = 20000;
// How far the match's view of Bea may be off where the server had her a trail earlier.
constexpr float WORST_ERROR = 200.0f;

class LossyRelayTest : public matchtest::MatchFixture {};

struct Sample {
    int64_t ms = 0;
    engine::Vec2 at;
};

// Where the track was at the time, between the samples around it.
std::optional<engine::Vec2> trackAt(const std::vector<Sample>& track, int64_t ms) {
    for (size_t i = 1; i < track.size(); ++i) {
        const Sample& a = track[i - 1];
        const Sample& b = track[i];
        if (a.ms > ms || b.ms < ms) continue;
        const float t = b.ms == a.ms ? 0.0f : static_cast<float>(ms - a.ms) / (b.ms - a.ms);
        return a.at + (b.at - a.at) * t;
    }
    return std::nullopt;
}

// How closely a track seen in the match follows the true one over a stretch of time, at the trail
// that fits it best (searched in steps of 20 ms up to the longest given): the errors at that trail,
// sorted, and the trail. No errors when too few samples fell in the stretch.
struct Fit {
    int lag = 0;
    std::vector<float> errors;
    float median() const { return errors.empty() ? 1e9f : errors[errors.size() / 2]; }
    float worst() const { return errors.empty() ? -1.0f : errors.back(); }
};

Fit bestFit(const std::vector<Sample>& seen, const std::vector<Sample>& truth, int64_t from,
            int64_t to, float longestLagMs) {
    Fit best;
    for (int lag = 0; lag <= longestLagMs; lag += 20) {
        Fit fit{lag, {}};
        for (const Sample& s : seen) {
            if (s.ms < from || s.ms > to) continue;
            if (std::optional<engine::Vec2> t = trackAt(truth, s.ms - lag))
                fit.errors.push_back(t->distance(s.at));
        }
        if (fit.errors.size() < 20) continue;
        std::sort(fit.errors.begin(), fit.errors.end());
        if (best.errors.empty() || fit.median() < best.median()) best = std::move(fit);
    }
    return best;
}

// What differs between the server's scores and the match's board; empty when the board lists
// the server's creatures with the server's scores for all but the match's own player (whose score
// the match keeps from the meals it was granted). A bot's score moves in steps (a pellet is worth
// up to food_map_max_value, boosting drains a few units every second) which the match, trailing
// the server, shows a little later: a board that differs from one round may agree with the next.
std::string boardDifference(const protocol::MetaData& scores, const std::map<int, uint32_t>& shown,
                            int localId) {
    std::map<int, uint32_t> truth;
    for (const protocol::ScoreRecord& r : scores.scores) truth[r.playerId] = r.score;
    if (truth.size() != static_cast<size_t>(CREATURES))
        return "the server lists " + std::to_string(truth.size()) + " creatures";
    for (const auto& [id, score] : truth) {
        const auto it = shown.find(id);
        if (it == shown.end()) return "player " + std::to_string(id) + " is not on the board";
        if (id != localId && it->second != score)
            return "player " + std::to_string(id) + ": " + std::to_string(it->second) +
                   " on the board, " + std::to_string(score) + " on the server";
    }
    if (shown.size() != truth.size()) return "the board lists creatures the server does not";
    return {};
}

} // namespace

TEST_F(LossyRelayTest, AMatchLosingAFifthEachWayConvergesAndHasItsEventsAnswered) {
    SmallArenaServer::Options options;
    options.bots = CREATURES;
    options.peacefulBots = true;
    SmallArenaServer server(options);
    const int port = server.waitForPort();
    ASSERT_GT(port, 0) << server.log();
    // The match plays on the server's arena.
    Config::applyJSONConfig(server.tuning());
    ASSERT_EQ(Config::MAP_RADIUS, 500u);

    LossyRelay relay(static_cast<uint16_t>(port), LOSS, SEED);
    ASSERT_TRUE(relay.start());

    // Bea hears the server directly: where the server has her is her true position.
    servertest::Client bea(static_cast<uint16_t>(port));
    ASSERT_TRUE(bea.join("Bea").has_value());

    auto socket = std::make_unique<SocketWrapper>();
    ASSERT_TRUE(socket->setServer("127.0.0.1", relay.port()));
    ASSERT_TRUE(socket->connect());
    // The server repeats a JOIN_ACCEPTED only a few times for one pending join (it is the one
    // answer larger than what it answers), so one join in about a hundred and twenty loses all
    // of them over this link; the join then runs out and a JOIN starts another. The wait covers
    // that second join.
    const std::optional<protocol::JoinAccepted> accepted =
        servertest::joinOver(*socket, static_cast<int>(2 * server::Server::PROOF_WINDOW_MS + 2000));
    ASSERT_TRUE(accepted.has_value()) << server.log();
    engine::Scene* scene = OnlineGame::createScene(std::move(socket), *accepted);
    ASSERT_NE(scene, nullptr);
    director->runWithScene(scene);
    director->step(0.0f);
    auto* game = dynamic_cast<OnlineGame*>(scene->getChildren().front());
    ASSERT_NE(game, nullptr);

    std::vector<Sample> beaTrue;  // from the server's updates to her
    std::vector<Sample> beaSeen;  // in the match
    std::vector<Sample> beaGhost; // where the match has her heading for from its last update

    std::optional<protocol::MetaData> serverScores;
    // The match's board the moment the server's scores reach Bea: the two are of one moment.
    std::map<int, uint32_t> shown;
    // Bea plays as a client does: she runs her own creature at the base speed along a wide
    // circle, from where the server first placed her, and ten times a second tells the server
    // where she has got to; the server has her where she says. (Claiming from the server's last
    // echo instead would run her slower than the speed she reports by however stale the echo
    // is, a gap that grows with the machine's load and that no view could follow.) Like any
    // player she runs straight away from a bomb about to catch her: the match's bombs are there
    // to be resent, not to end her.
    std::optional<engine::Vec2> beaAt;
    int64_t beaMovedAt = 0;
    int32_t heading = 0;
    int64_t nextBeaRequest = 0;
    // How long the server takes to answer her, which is how late this machine's load makes
    // every answer: when each came, and after how long.
    int64_t beaAskedAt = 0;
    std::vector<std::pair<int64_t, int64_t>> beaAnswers;
    std::map<uint32_t, protocol::BombRecord> bombsNearBea;
    const int64_t beaStart = nowMs();
    auto runBea = [&](int64_t now) {
        if (!beaAt) return;
        // (Her size as the match knows it; the match's world exists once it has started.)
        const iocore::IOEngine* engine = iocore::IOEngine::instance;
        const Player* seen = engine ? engine->_players.get(bea.playerId) : nullptr;
        const float radius = static_cast<float>(seen ? seen->getRadius() : Config::BASE_SIZE);
        heading = static_cast<int32_t>((now - beaStart) * 40 / 1000 % 360) - 180;
        for (const auto& [id, bomb] : bombsNearBea) {
            const engine::Vec2 away =
                *beaAt - engine::Vec2{static_cast<float>(bomb.x), static_cast<float>(bomb.y)};
            const float reach = static_cast<float>(bomb.radius) + radius + 150.0f;
            if (away.lengthSquared() < reach * reach)
                heading =
                    static_cast<int32_t>(std::lround(std::atan2(away.y, away.x) / DEG_TO_RAD));
        }
        const float run =
            static_cast<float>(Config::BASE_SPEED) * static_cast<float>(now - beaMovedAt) / 1000.0f;
        engine::Vec2 next =
            *beaAt + engine::Vec2::forAngle(static_cast<float>(heading) * DEG_TO_RAD) * run;
        // Along the rim rather than out of the arena, as her creature would slide.
        const float limit = static_cast<float>(Config::MAP_RADIUS) - radius;
        if (next.lengthSquared() > limit * limit) next = next.getNormalized() * limit;
        beaAt = next;
        beaMovedAt = now;
    };
    int64_t last = nowMs();
    // One frame of the match and one look at Bea's mail.
    auto frame = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        const int64_t now = nowMs();
        director->step(static_cast<float>(now - last) / 1000.0f);
        last = now;
        runBea(now);
        if (now >= nextBeaRequest) {
            const engine::Vec2 claim = beaAt.value_or(engine::Vec2::ZERO);
            bea.send(protocol::StateRequest{
                0, protocol::Snapshot::of(claim.x, claim.y, heading, 1.0f, 0)});
            nextBeaRequest = now + 100;
            if (beaAskedAt == 0) beaAskedAt = now;
        }
        while (auto d = bea.receive(0)) {
            protocol::StateUpdate update;
            protocol::MetaData scores;
            if (protocol::decode(d->data(), d->size(), scores)) {
                serverScores = scores;
                shown.clear();
                if (Scoreboard* board = game->getScoreboard())
                    for (const Player* p : board->getRanking()) shown[p->getId()] = p->getScore();
            }
            if (!protocol::decode(d->data(), d->size(), update)) continue;
            for (const protocol::BombRecord& b : update.bombs) {
                if (b.kind == protocol::KIND_REMOVED)
                    bombsNearBea.erase(b.id());
                else
                    bombsNearBea[b.id()] = b;
            }
            if (const protocol::PlayerChange* own = servertest::findPlayer(update, bea.playerId)) {
                const engine::Vec2 there{static_cast<float>(own->snapshot.x),
                                         static_cast<float>(own->snapshot.y)};
                if (!beaAt) {
                    beaAt = there;
                    beaMovedAt = now;
                }
                beaTrue.push_back({now, there});
                if (beaAskedAt > 0) beaAnswers.push_back({now, now - beaAskedAt});
                beaAskedAt = 0;
            }
        }
        bea.received.clear();
        if (game->hasEnded() || !game->isActive()) return;
        Player* seen = iocore::IOEngine::instance->_players.get(bea.playerId);
        if (seen && seen->getParent() == game) {
            beaSeen.push_back({now, seen->getPosition()});
            beaGhost.push_back({now, seen->getGhostPosition()});
        }
    };

    // The match plays once its first update has come through the lossy link.
    const int64_t joined = nowMs();
    while (nowMs() < joined + WAIT_MS && !game->isActive() && !game->hasEnded()) frame();
    ASSERT_TRUE(game->isActive());

    // Five seconds of steering: a turn every fifth of a second and two bombs, all of them
    // events the match resends until the server answers.
    const int64_t start = nowMs();
    int turns = 0;
    int bombsLaid = 0;
    int64_t nextTurn = start;
    while (nowMs() < start + 5000 && !game->hasEnded()) {
        frame();
        if (!game->isActive()) continue;
        if (nowMs() >= nextTurn) {
            game->getUI()->setInputAngle(static_cast<short>((turns * 47) % 360 - 180));
            ++turns;
            nextTurn = nowMs() + 200;
        }
        // Early enough that both have gone off before the view is judged: a bomb near Bea
        // turns her away, and a sudden turn is a jump no view can foresee.
        if ((bombsLaid == 0 && nowMs() > start + 1000) ||
            (bombsLaid == 1 && nowMs() > start + 2500)) {
            game->onBombPress();
            ++bombsLaid;
        }
    }
    ASSERT_FALSE(game->hasEnded());
    ASSERT_TRUE(game->isActive());

    // Steering stops: every event filed is answered in the end (resent until it is); the time
    // only bounds the wait, so that a hang fails.
    const int64_t stopped = nowMs();
    bool drained = false;
    while (nowMs() < stopped + WAIT_MS && !(drained = game->getPendingEvents().empty())) frame();
    const int64_t drainMs = nowMs() - stopped;

    // Then the match keeps following Bea: a second for its view to settle after the last of
    // the bombs, then two over which it is judged. What follows waits for scores for as long
    // as the link takes, while Bea's creature runs on.
    const int64_t settleFrom = nowMs();
    while (nowMs() < settleFrom + 1000 && !game->hasEnded()) frame();
    const int64_t followFrom = nowMs();
    const int32_t updatesBefore = game->getUpdatesReceived();
    while (nowMs() < followFrom + 2000 && !game->hasEnded()) frame();
    const int64_t followTo = nowMs();
    // How often updates came meanwhile, losses and this machine's pace included.
    const float updateInterval =
        static_cast<float>(followTo - followFrom) /
        static_cast<float>(std::max(1, game->getUpdatesReceived() - updatesBefore));
    // The match asks for the scores every few seconds, and over this link a round is lost
    // either way about a third of the time: the comparison waits for a round to have come
    // through, ten rounds at most (all of them lost: one time in tens of thousands).
    auto boardFilled = [&] {
        const Scoreboard* board = game->getScoreboard();
        return board && !board->getRanking().empty();
    };
    const int64_t boardFrom = nowMs();
    const auto rounds = static_cast<int64_t>(10000.0f * OnlineGame::SCOREBOARD_INTERVAL);
    while (nowMs() < boardFrom + rounds && !boardFilled() && !game->hasEnded()) frame();
    ASSERT_TRUE(boardFilled()) << "no round of scores came through to the match";
    // Then Bea asks the server for the scores, and the match's board the moment they reach her
    // is held against them (see boardDifference), a round every fifth of a second until one
    // agrees.
    std::string boardsDiffer = "the server sent Bea no scores";
    bool boardsAgree = false;
    const int64_t asked = nowMs();
    int64_t nextAsk = 0;
    while (nowMs() < asked + WAIT_MS && !game->hasEnded() && !boardsAgree) {
        if (nowMs() >= nextAsk) {
            serverScores.reset();
            bea.send(protocol::ScoreboardRequest{0, protocol::META_SCORES});
            nextAsk = nowMs() + 200;
        }
        frame();
        if (!serverScores) continue;
        boardsDiffer = boardDifference(*serverScores, shown, game->getLocalPlayerId());
        boardsAgree = boardsDiffer.empty();
        serverScores.reset();
    }
    ASSERT_FALSE(game->hasEnded());

    const LossyRelay::Figures up = relay.figures(LossyRelay::TO_SERVER);
    const LossyRelay::Figures down = relay.figures(LossyRelay::TO_CLIENT);
    int approved = 0;
    int rejected = 0;
    for (uint8_t type : {protocol::toClient::EVENT_APPROVED, protocol::toClient::EVENT_REJECTED})
        for (const protocol::Bytes& d : relay.delivered(LossyRelay::TO_CLIENT, type)) {
            protocol::EventAck ack;
            if (!protocol::decode(d.data(), d.size(), ack)) continue;
            if (ack.eventKind == protocol::EVENT_BOMB_DROP) ++(ack.approved ? approved : rejected);
        }

    // Where the match has Bea over the stretch, against where the server had her a little
    // earlier. The match shows a creature by its ghost, which each update puts where the server
    // has it (a tenth of a second ahead, the update's age) and which runs on between updates
    // along the heading the update gave; the creature shown closes on its ghost only when that
    // is more than the correction distance away. So the ghost must follow Bea, however late,
    // and the creature shown must keep within about the correction distance of its ghost.
    // How late the ghost may be: the update telling where Bea is is built up to one update
    // interval after she got there, and a lost one costs another; the match holds each for its
    // window; and every answer is as late as this machine's load makes the server's answers to
    // Bea. The trail is searched up to twice that, so that a longer one shows.
    std::vector<int64_t> answerMs;
    for (const auto& [at, took] : beaAnswers)
        if (at >= followFrom && at <= followTo) answerMs.push_back(took);
    std::sort(answerMs.begin(), answerMs.end());
    const float answerP90 =
        answerMs.empty() ? 0.0f : static_cast<float>(answerMs[answerMs.size() * 9 / 10]);
    const float promisedLagMs = 2.0f * updateInterval + game->windowMs() + 2.0f * answerP90;
    const float correction = std::sqrt(Player::CORRECTION_DISTANCE_SQ);
    // What a tenth of a second's run moves the ghost by when an update comes: its lead.
    const float lead = static_cast<float>(Config::BASE_SPEED) * 0.1f;
    const Fit ghost = bestFit(beaGhost, beaTrue, followFrom, followTo, 2.0f * promisedLagMs);
    // The creature shown trails its ghost by up to the correction distance as well.
    const float shownLagMs =
        promisedLagMs + correction / static_cast<float>(Config::BASE_SPEED) * 1000.0f;
    const Fit view = bestFit(beaSeen, beaTrue, followFrom, followTo, 2.0f * shownLagMs);
    // How far the match shows Bea from her ghost, sample by sample.
    std::vector<float> offGhost;
    for (size_t i = 0; i < beaSeen.size() && i < beaGhost.size(); ++i)
        if (beaSeen[i].ms >= followFrom && beaSeen[i].ms <= followTo)
            offGhost.push_back(beaSeen[i].at.distance(beaGhost[i].at));
    std::sort(offGhost.begin(), offGhost.end());
    const float offGhostMedian = offGhost.empty() ? 1e9f : offGhost[offGhost.size() / 2];
    const float finalError =
        beaSeen.empty() || beaTrue.empty() ? 1e9f : beaSeen.back().at.distance(beaTrue.back().at);

    std::printf(
        "relay: to the server %llu forwarded, %llu dropped; to the client %llu forwarded, "
        "%llu dropped\n"
        "events: %d turns, %d bombs (%d drops approved, %d refused), pending table empty "
        "after %lld ms\n"
        "Bea as the match sees her: trailing by %d ms, error median %.1f, worst %.1f; "
        "at the end %.1f from where the server has her\n"
        "her ghost: trailing by %d ms, error median %.1f, worst %.1f; the view %.1f from it\n",
        static_cast<unsigned long long>(up.forwarded), static_cast<unsigned long long>(up.dropped),
        static_cast<unsigned long long>(down.forwarded),
        static_cast<unsigned long long>(down.dropped), turns, bombsLaid, approved, rejected,
        static_cast<long long>(drainMs), view.lag, static_cast<double>(view.median()),
        static_cast<double>(view.worst()), static_cast<double>(finalError), ghost.lag,
        static_cast<double>(ghost.median()), static_cast<double>(ghost.worst()),
        static_cast<double>(offGhostMedian));

    // The relay did lose about a fifth each way: each datagram is lost by its own draw, so the
    // share lost is held to four standard deviations of that draw over the datagrams counted
    // (which way the match's traffic happened to fall decides the rest).
    for (const LossyRelay::Figures* f : {&up, &down}) {
        const double total = static_cast<double>(f->forwarded + f->dropped);
        ASSERT_GT(total, 40.0);
        EXPECT_NEAR(static_cast<double>(f->dropped) / total, LOSS,
                    4.0 * std::sqrt(LOSS * (1.0 - LOSS) / total));
    }

    // Events: some of them or of their answers were lost, yet the table emptied, and both drops
    // were approved (each answered at least once).
    auto lost = [](const LossyRelay::Figures& f, uint8_t type) {
        const auto it = f.droppedByType.find(type);
        return it == f.droppedByType.end() ? uint64_t{0} : it->second;
    };
    const uint64_t lostEvents =
        lost(up, protocol::toServer::STEER_EVENT) + lost(down, protocol::toClient::EVENT_APPROVED);
    EXPECT_GT(lostEvents, 0u);
    EXPECT_TRUE(drained) << game->getPendingEvents().size() << " events still unanswered";
    EXPECT_EQ(bombsLaid, 2);
    EXPECT_GE(approved, 2);
    EXPECT_EQ(rejected, 0);

    // Convergence: the match has Bea where the server has her, a little late, and shows her
    // within the correction distance of that (and what one update moves it by).
    ASSERT_FALSE(ghost.errors.empty() || view.errors.empty())
        << "the match saw too little of Bea" << server.log();
    std::printf("updates every %.0f ms, window %.0f ms, answers within %.0f ms: the ghost may "
                "trail by %.0f ms\n",
                static_cast<double>(updateInterval), static_cast<double>(game->windowMs()),
                static_cast<double>(answerP90), static_cast<double>(promisedLagMs));
    EXPECT_LE(static_cast<float>(ghost.lag), promisedLagMs);
    EXPECT_LT(ghost.median(), correction);
    EXPECT_LT(offGhostMedian, correction + lead);
    EXPECT_LT(view.worst(), WORST_ERROR);
    // At the end, no further from where the server has her than she runs in that trail, on top
    // of the worst error.
    EXPECT_LT(finalError,
              WORST_ERROR + static_cast<float>(Config::BASE_SPEED) * shownLagMs / 1000.0f);

    // The scoreboard: the server's players (the match has asked for them every three seconds,
    // over the lossy link) and the server's scores.
    EXPECT_TRUE(boardsAgree) << boardsDiffer;
}
