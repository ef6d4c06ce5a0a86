// Two real clients, each the game program in its scripted online mode, in one room of the real
// server with bots, all on 127.0.0.1: they see each other move, one's bomb kills the other, a
// pellet one eats goes for both, and their scoreboards agree. Each client runs in a process of
// its own because a match keeps its state in process-wide places. Ann always plays over UDP; Bea
// over UDP too, and again through the server's WebSocket door, as a browser player would.
#include "game/config/Config.h"
#include "game/online/OnlineGame.h"
#include "game/rules/Player.h"
#include "support/ChildProcess.h"
#include "tests/server/ServerHarness.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using servertest::nowMs;
using servertest::SmallArenaServer;
using testsupport::ChildProcess;

namespace {

constexpr int ARENA_RADIUS = 500;
// Two clients and two bots.
constexpr int MATCH_CREATURES = 4;
// How far a client's list of pellets near it reaches, and how long it grows (the program's
// defaults): a full list reaches only as far as its last pellet.
constexpr double NEAR_RADIUS = 300.0;
constexpr size_t NEAR_LIMIT = 64;

struct Point {
    double x = 0.0;
    double y = 0.0;
    double distance(const Point& o) const { return std::hypot(x - o.x, y - o.y); }
};

// One status line of a client, as far as these tests read it.
struct Status {
    std::string event;
    int64_t ms = 0;
    std::string phase;
    int id = 0;
    Point at;
    int64_t mass = 0;
    int64_t score = 0;
    int kills = 0;
    // The server's approvals of this client's meals: how many, the last one's pellet and units.
    int meals = 0;
    int64_t lastMealId = 0;
    int lastMealUnits = 0;
    bool died = false;
    int killedBy = -1;
    int pellets = 0;
    int updates = 0;   // state updates the client took in
    int latencyMs = 0; // as the client measures it
    struct Other {
        int id = 0;
        Point at;
        int64_t mass = 0; // as the server reports it
    };
    std::vector<Other> players;
    struct KnownBomb {
        int64_t id = 0;
        Point at;
        int owner = 0;
    };
    std::vector<KnownBomb> bombs;
    struct Pellet {
        Point at;
        int value = 0;    // food units, as the server placed it
        int64_t mass = 0; // what eating it gains
    };
    std::map<int64_t, Pellet> near; // pellets by id
    std::map<int, int64_t> scores;  // scoreboard rows by player id
    int64_t scoresMs = 0;

    // Whether the client would list the pellet at this spot, were it there.
    bool wouldList(const Point& pellet) const {
        double reach = NEAR_RADIUS;
        if (near.size() >= NEAR_LIMIT) {
            reach = 0.0;
            for (const auto& [id, p] : near) reach = std::max(reach, p.at.distance(at));
        }
        return at.distance(pellet) < reach - 5.0;
    }

    const Other* player(int playerId) const {
        for (const Other& o : players)
            if (o.id == playerId) return &o;
        return nullptr;
    }

    static std::optional<Status> parse(const std::string& line) {
        rapidjson::Document doc;
        if (line.empty() || line[0] != '{' || doc.Parse(line.c_str()).HasParseError() ||
            !doc.IsObject() || !doc.HasMember("phase"))
            return std::nullopt;
        auto point = [](const rapidjson::Value& v) {
            return Point{v["x"].GetDouble(), v["y"].GetDouble()};
        };
        Status s;
        s.event = doc["event"].GetString();
        s.ms = doc["ms"].GetInt64();
        s.phase = doc["phase"].GetString();
        s.id = doc["id"].GetInt();
        s.at = point(doc);
        s.mass = doc["mass"].GetInt64();
        s.score = doc["score"].GetInt64();
        s.kills = doc["kills"].GetInt();
        s.meals = doc["meals"].GetInt();
        s.lastMealId = doc["last_meal_id"].GetInt64();
        s.lastMealUnits = doc["last_meal_units"].GetInt();
        s.died = doc["died"].GetBool();
        s.killedBy = doc["killed_by"].GetInt();
        s.pellets = doc["pellets"].GetInt();
        s.updates = doc["updates"].GetInt();
        s.latencyMs = doc["latency"].GetInt();
        for (const auto& p : doc["players"].GetArray())
            s.players.push_back({p["id"].GetInt(), point(p), p["mass"].GetInt64()});
        for (const auto& b : doc["bombs"].GetArray())
            s.bombs.push_back({b["id"].GetInt64(), point(b), b["owner"].GetInt()});
        for (const auto& n : doc["near"].GetArray())
            s.near[n["id"].GetInt64()] = {point(n), n["value"].GetInt(), n["mass"].GetInt64()};
        for (const auto& r : doc["scoreboard"].GetArray())
            s.scores[r["id"].GetInt()] = r["score"].GetInt64();
        s.scoresMs = doc["scores_ms"].GetInt64();
        return s;
    }
};

// The game program in its scripted online mode, joined to the test server, with a data folder
// of its own whose cached tuning is the server's (so that it plays on the same arena).
class ControlClient {
public:
    // `server` is HOST:PORT (UDP) or a ws:// URL (the WebSocket door).
    ControlClient(const std::string& name, const std::string& server, const std::string& tuning)
        : _name(name) {
        const std::filesystem::path out(ZORVO_TEST_OUTPUT_DIR);
        _dataDir = out / ("e2e-" + std::to_string(::getpid()) + "-" + name);
        std::error_code ignored;
        std::filesystem::remove_all(_dataDir, ignored);
        std::filesystem::create_directories(_dataDir);
        std::ofstream(_dataDir / "cfg.json") << tuning;

        ChildProcess::Options streams;
        streams.input = ChildProcess::Stream::Pipe;
        streams.output = ChildProcess::Stream::Pipe;
        streams.errors = ChildProcess::Stream::File;
        streams.errorsFile = (_dataDir / "stderr.txt").string();
        // The frames bound the run should the test itself be killed: two minutes at most, which
        // leaves room for every bounded wait below.
        _process = std::make_unique<ChildProcess>(
            std::vector<std::string>{(out.parent_path() / "zorvo").string(), "--headless",
                                     "--online", "--control", "--server", server, "--data-dir",
                                     _dataDir.string(), "--name", name, "--frames", "7200",
                                     "--status-every", "6"},
            streams);
    }

    ~ControlClient() {
        _process.reset();
        // What the client said on stderr is kept for a case that failed.
        std::error_code ignored;
        if (!::testing::Test::HasFailure()) std::filesystem::remove_all(_dataDir, ignored);
    }
    ControlClient(const ControlClient&) = delete;
    ControlClient& operator=(const ControlClient&) = delete;

    bool started() const { return _process->started(); }
    const std::string& name() const { return _name; }

    // Takes in the status lines that arrived.
    void poll() {
        for (const std::string& line : _process->readLines()) {
            if (std::optional<Status> s = Status::parse(line)) {
                history.push_back(std::move(*s));
            } else if (line.find("\"error\"") != std::string::npos) {
                errors.push_back(line);
            }
        }
    }
    bool send(const std::string& command) { return _process->writeLine(command); }
    void steer(const Point& p) {
        char line[64];
        std::snprintf(line, sizeof line, "steer %.1f %.1f", p.x, p.y);
        send(line);
    }

    const Status* last() const { return history.empty() ? nullptr : &history.back(); }
    bool active() const { return last() && last()->phase == "active"; }
    int id() const { return last() ? last()->id : 0; }
    bool sawEvent(const std::string& event) const {
        return std::any_of(history.begin(), history.end(),
                           [&](const Status& s) { return s.event == event; });
    }
    // Where the client had its own creature at the time, between the two statuses around it.
    std::optional<Point> ownPositionAt(int64_t ms) const {
        for (size_t i = 1; i < history.size(); ++i) {
            const Status& a = history[i - 1];
            const Status& b = history[i];
            if (a.phase != "active" || b.phase != "active" || a.ms > ms || b.ms < ms) continue;
            const double t = b.ms == a.ms ? 0.0 : static_cast<double>(ms - a.ms) / (b.ms - a.ms);
            return Point{a.at.x + (b.at.x - a.at.x) * t, a.at.y + (b.at.y - a.at.y) * t};
        }
        return std::nullopt;
    }
    std::optional<int> waitForExit(int timeoutMs) { return _process->waitForExit(timeoutMs); }
    std::string errorsText() const {
        std::ifstream in(_dataDir / "stderr.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::vector<Status> history;
    std::vector<std::string> errors;

private:
    std::string _name;
    std::filesystem::path _dataDir;
    std::unique_ptr<ChildProcess> _process;
};

// What differs between two boards, one of each client; empty when they tell the same: every
// creature of the room, the same ones on both, and the same score on both for every creature
// neither client plays (a client's own row follows its own meals first). See agreeingBoards for
// why two boards are compared only once they have had time to settle.
std::string boardsDifference(int annId, int beaId, const Status& atAnn, const Status& atBea) {
    std::vector<int> annIds, beaIds;
    for (const auto& [id, score] : atAnn.scores) annIds.push_back(id);
    for (const auto& [id, score] : atBea.scores) beaIds.push_back(id);
    if (annIds.size() != static_cast<size_t>(MATCH_CREATURES) || annIds != beaIds)
        return "Ann's board lists " + std::to_string(annIds.size()) + " creatures, Bea's " +
               std::to_string(beaIds.size()) + (annIds == beaIds ? "" : ", not the same ones");
    int compared = 0;
    for (const auto& [id, score] : atAnn.scores) {
        if (id == annId || id == beaId) continue;
        if (score != atBea.scores.at(id))
            return "player " + std::to_string(id) + ": " + std::to_string(score) + " for Ann, " +
                   std::to_string(atBea.scores.at(id)) + " for Bea";
        ++compared;
    }
    if (compared != MATCH_CREATURES - 2)
        return "the boards do not list both clients' own creatures";
    return {};
}

// How Bea reaches the server.
enum class Door { Udp, WebSocket };

class OnlineEndToEndTest : public ::testing::TestWithParam<Door> {
protected:
    void SetUp() override {
        SmallArenaServer::Options options;
        options.radius = ARENA_RADIUS;
        options.bots = MATCH_CREATURES;
        options.peacefulBots = true;
        server = std::make_unique<SmallArenaServer>(options);
        const int port = server->waitForPort();
        ASSERT_GT(port, 0) << server->log();
        // The door as a browser finds it: at /play on the web service's port.
        const int wsPort = server->waitForHttpPort();
        ASSERT_GT(wsPort, 0) << server->log();
        const std::string udp = "127.0.0.1:" + std::to_string(port);
        const std::string ws = "ws://127.0.0.1:" + std::to_string(wsPort) + "/play";
        ann = std::make_unique<ControlClient>("Ann", udp, server->tuning());
        bea = std::make_unique<ControlClient>("Bea", GetParam() == Door::WebSocket ? ws : udp,
                                              server->tuning());
        ASSERT_TRUE(ann->started() && bea->started());
        ASSERT_TRUE(playUntil([&] { return ann->active() && bea->active(); }, WAIT_MS))
            << "Ann:\n"
            << ann->errorsText() << "\nBea:\n"
            << bea->errorsText();
        // The door Bea came through is the one asked for.
        const bool throughTheDoor = server->log().find("join from ws#") != std::string::npos;
        ASSERT_EQ(throughTheDoor, GetParam() == Door::WebSocket) << server->log();
        // A little play first, until both have been told the pellets around them and had their
        // first round of scores.
        circle(1500);
        ASSERT_TRUE(circleUntil(
            [&] {
                return ann->last()->scoresMs > 0 && bea->last()->scoresMs > 0 &&
                       ann->last()->pellets + bea->last()->pellets > 0;
            },
            WAIT_MS))
            << "Ann knows " << ann->last()->pellets << " pellets, Bea " << bea->last()->pellets
            << "; scores came at " << ann->last()->scoresMs << " and " << bea->last()->scoresMs;
    }

    void TearDown() override {
        // Clients first: they would otherwise sit out the silence of a server that has gone.
        bea.reset();
        ann.reset();
        server.reset();
    }

    // Polls both clients (and runs `each` every tenth of a second) until the predicate holds or
    // the time is up.
    bool playUntil(const std::function<bool()>& done, int timeoutMs,
                   const std::function<void()>& each = {}) {
        const int64_t end = nowMs() + timeoutMs;
        int64_t nextTurn = 0;
        while (nowMs() < end) {
            ann->poll();
            bea->poll();
            if (done()) return true;
            if (each && nowMs() >= nextTurn) {
                each();
                nextTurn = nowMs() + 100;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ann->poll();
        bea->poll();
        return done();
    }

    // Both steer round the arena centre, on opposite sides of it, until the predicate holds or
    // the time is up.
    bool circleUntil(const std::function<bool()>& done, int timeoutMs) {
        return playUntil(done, timeoutMs, circling());
    }
    std::function<void()> circling() {
        const int64_t start = nowMs();
        return [this, start] {
            const double a = static_cast<double>(nowMs() - start) / 1000.0;
            ann->steer({250.0 * std::cos(a), 250.0 * std::sin(a)});
            bea->steer({-250.0 * std::cos(a), -250.0 * std::sin(a)});
        };
    }
    void circle(int ms) {
        circleUntil([] { return false; }, ms);
    }

    // Plays on (`each` as in playUntil) until the latest boards of the two clients, both renewed
    // by a round of scores after `sinceMs`, agree (see boardsDifference) and `also` holds for
    // them: those two statuses, or nothing, with the last difference in `why`.
    //
    // A board shows each creature's score as the client last heard it: from a round of scores
    // (asked for every three seconds) or from the creature's mass in a state update (ten a
    // second). The two clients hear the same server but never at the same moment, and a bot's
    // score moves in steps (a pellet is worth up to food_map_max_value, boosting drains a few
    // units every second): while one client has taken in the update with a step and the other
    // not yet, the boards differ by it, however close the two statuses are in time. Once the
    // bot's score holds still for longer than the two clients' updates take to arrive, both
    // show the server's. So agreement is waited for; boards that never agree are a fault.
    std::optional<std::pair<Status, Status>>
    agreeingBoards(int64_t sinceMs, std::string* why,
                   const std::function<bool(const Status&, const Status&)>& also = {},
                   const std::function<void()>& each = {}) {
        std::optional<std::pair<Status, Status>> agreed;
        playUntil(
            [&] {
                const Status& a = *ann->last();
                const Status& b = *bea->last();
                if (a.scoresMs <= sinceMs || b.scoresMs <= sinceMs) {
                    *why = "no round of scores since then on both";
                    return false;
                }
                *why = boardsDifference(ann->id(), bea->id(), a, b);
                if (why->empty() && also && !also(a, b))
                    *why = "the boards agree, but not as asked";
                if (!why->empty()) return false;
                agreed = std::pair{a, b};
                return true;
            },
            WAIT_MS, each);
        return agreed;
    }

    // How long a wait for what must come may take before its absence is a fault: far more than
    // any of them takes on a loaded machine, and well within the clients' frames.
    static constexpr int WAIT_MS = 20000;

    std::unique_ptr<SmallArenaServer> server;
    std::unique_ptr<ControlClient> ann;
    std::unique_ptr<ControlClient> bea;
};

// How far one client's view of the other strayed from where the other had itself a little
// earlier, over the statuses from `sinceMs` on. A creature is seen where the server last had it,
// one state interval and the interpolation window later: the view trails. The trail is the delay
// that fits best, searched up to twice what the clients allow it (see promisedTrailMs), so that
// a longer one shows.
struct Agreement {
    int lagMs = 0;
    double promisedLagMs = 0.0;
    std::vector<double> errors;
    double travelled = 0.0; // by the creature as seen
    double median() const {
        std::vector<double> e = errors;
        std::sort(e.begin(), e.end());
        return e.empty() ? 1e9 : e[e.size() / 2];
    }
    double worst() const {
        return errors.empty() ? 1e9 : *std::max_element(errors.begin(), errors.end());
    }
};

// The client's own pace over its active statuses from `sinceMs` on: how long it took per state
// update (it asks for the next one an interval after the last arrived, and each of its requests
// carries its own position to the server), and the longest latency it measured.
struct Pace {
    double updateIntervalMs = 0.0;
    int latencyMs = 0;
};
Pace paceOf(const ControlClient& c, int64_t sinceMs) {
    const Status* first = nullptr;
    const Status* last = nullptr;
    Pace pace;
    for (const Status& s : c.history) {
        if (s.ms < sinceMs || s.phase != "active") continue;
        if (!first) first = &s;
        last = &s;
        pace.latencyMs = std::max(pace.latencyMs, s.latencyMs);
    }
    if (first && last && last->updates > first->updates)
        pace.updateIntervalMs =
            static_cast<double>(last->ms - first->ms) / (last->updates - first->updates);
    return pace;
}

// What the view of `seen` on `viewer` may trail by: the seen client's position reaches the
// server with its next request (up to one of its update intervals later), the update that
// carries it to the viewer is asked for up to one of the viewer's intervals after that, the
// viewer holds each update for its window (a state interval and its latency), and a creature
// closes on its ghost only once that is more than the correction distance ahead (at the base
// speed, that long). The intervals are the ones the two clients had, this machine's pace
// included.
double promisedTrailMs(const ControlClient& viewer, const ControlClient& seen, int64_t sinceMs) {
    const Pace v = paceOf(viewer, sinceMs);
    const Pace s = paceOf(seen, sinceMs);
    const double windowMs = 1000.0 / OnlineGame::STATE_RATE + v.latencyMs;
    const double deadBandMs = std::sqrt(Player::CORRECTION_DISTANCE_SQ) /
                              static_cast<double>(Config::BASE_SPEED) * 1000.0;
    return s.updateIntervalMs + v.updateIntervalMs + windowMs + deadBandMs;
}

Agreement compare(const ControlClient& viewer, const ControlClient& seen, int64_t sinceMs) {
    const double promised = promisedTrailMs(viewer, seen, sinceMs);
    std::optional<Agreement> best;
    for (int lag = 0; lag <= 2.0 * promised; lag += 20) {
        Agreement a;
        a.lagMs = lag;
        a.promisedLagMs = promised;
        std::optional<Point> previous;
        for (const Status& s : viewer.history) {
            if (s.ms < sinceMs || s.phase != "active") continue;
            const Status::Other* other = s.player(seen.id());
            if (!other) continue;
            if (previous) a.travelled += previous->distance(other->at);
            previous = other->at;
            if (std::optional<Point> own = seen.ownPositionAt(s.ms - lag))
                a.errors.push_back(own->distance(other->at));
        }
        if (!best || (a.errors.size() >= 10 && a.median() < best->median())) best = a;
    }
    return *best;
}

} // namespace

TEST_P(OnlineEndToEndTest, EachSeesTheOtherMoveAndTheScoreboardsAgree) {
    const int64_t from = nowMs();
    // Some thirty statuses of each (three seconds at the program's pace) while both circle.
    auto statusesSince = [&](const ControlClient& c) {
        return std::count_if(c.history.begin(), c.history.end(),
                             [&](const Status& s) { return s.ms >= from && s.phase == "active"; });
    };
    ASSERT_TRUE(circleUntil([&] { return statusesSince(*ann) >= 30 && statusesSince(*bea) >= 30; },
                            WAIT_MS));
    ASSERT_TRUE(ann->active() && bea->active());

    const Agreement annOfBea = compare(*ann, *bea, from);
    const Agreement beaOfAnn = compare(*bea, *ann, from);
    for (const auto& [who, a] :
         {std::pair{"Ann's view of Bea", annOfBea}, std::pair{"Bea's view of Ann", beaOfAnn}}) {
        std::printf("%s: %zu samples, trailing by %d ms (%.0f allowed), error median %.1f, worst "
                    "%.1f; travelled %.0f\n",
                    who, a.errors.size(), a.lagMs, a.promisedLagMs, a.median(), a.worst(),
                    a.travelled);
        ASSERT_GE(a.errors.size(), 10u) << who;
        // It moved: the circles are some 1500 units round.
        EXPECT_GT(a.travelled, 300.0) << who;
        EXPECT_LE(a.lagMs, a.promisedLagMs) << who;
        // Within three creature widths, and never a quarter of the arena off: the other
        // creature glides after where the server last had it, and the server's copy follows
        // the other client's reports (sent ten times a second) at a bounded pace.
        EXPECT_LT(a.median(), 100.0) << who;
        EXPECT_LT(a.worst(), 250.0) << who;
    }

    std::string why;
    const auto boards = agreeingBoards(from, &why, {}, circling());
    ASSERT_TRUE(boards.has_value()) << "the boards never agreed: " << why;
}

TEST_P(OnlineEndToEndTest, ABombOfOneKillsTheOther) {
    // Together first, then Ann lays a bomb and steers away while Bea is steered into it.
    bool laid = false;
    Point bomb;
    const bool died = playUntil([&] { return bea->last()->died; }, WAIT_MS,
                                [&] {
                                    const Status& a = *ann->last();
                                    const Status& b = *bea->last();
                                    if (!laid) {
                                        ann->steer(b.at);
                                        bea->steer(a.at);
                                        if (a.phase == "active" && a.at.distance(b.at) < 60.0) {
                                            ann->send("bomb");
                                            laid = true;
                                            bomb = a.at;
                                        }
                                        return;
                                    }
                                    // Where the bomb is as Bea knows it, once she does.
                                    for (const Status::KnownBomb& known : b.bombs)
                                        if (known.owner == ann->id()) bomb = known.at;
                                    bea->steer(bomb);
                                    ann->steer({-bomb.x, -bomb.y});
                                });
    ASSERT_TRUE(laid) << "the two never came together";
    ASSERT_TRUE(died) << "Bea survived the bomb";

    // The dead client leaves the match and its run ends (both clients are read meanwhile, so
    // that neither waits on a full pipe); the lines it wrote last are read in after it.
    ASSERT_TRUE(playUntil([&] { return bea->waitForExit(0).has_value(); }, WAIT_MS))
        << "Bea's run goes on";
    bea->poll();
    EXPECT_EQ(bea->waitForExit(0), std::optional<int>(0));
    EXPECT_EQ(bea->last()->killedBy, ann->id());
    EXPECT_TRUE(bea->sawEvent("died"));
    EXPECT_TRUE(bea->sawEvent("ended"));
    // Ann hears of it and is credited (with more kills when a bot that came along was caught in
    // the same blast).
    ASSERT_TRUE(playUntil(
        [&] { return ann->last()->kills >= 1 && !ann->last()->player(bea->id()); }, WAIT_MS))
        << "Ann " << ann->last()->phase << ", " << ann->last()->kills << " kills"
        << (ann->last()->died ? ", killed by " + std::to_string(ann->last()->killedBy) : "");
    EXPECT_TRUE(ann->sawEvent("kill"));
    EXPECT_FALSE(ann->last()->died);
    EXPECT_EQ(ann->last()->phase, "active");
    EXPECT_TRUE(ann->errors.empty()) << ann->errors.front();
}

// Ann eats a pellet worth something that Bea knows too: the server credits exactly its worth, her
// own mass shows it and so does her mass as Bea hears of it, the pellet goes for both, and the
// next scores on both boards count the meal.
TEST_P(OnlineEndToEndTest, APelletEatenByOneGoesForBothAndItsWorthIsCredited) {
    // A bot may get there first (they hunt the players, so one is often at Ann's side), which
    // proves nothing; then another pellet is tried.
    bool eaten = false;
    for (int attempt = 0; attempt < 8 && !eaten; ++attempt) {
        int64_t pellet = -1;
        Status::Pellet target;
        const bool found = playUntil(
            [&] {
                double best = 1e9;
                for (const auto& [id, p] : ann->last()->near) {
                    const double d = p.at.distance(ann->last()->at);
                    if (p.value > 0 && bea->last()->near.count(id) && d < best) {
                        best = d;
                        pellet = id;
                        target = p;
                    }
                }
                return pellet >= 0;
            },
            5000,
            [&] {
                // Side by side, so that what is near one is near the other.
                ann->steer(bea->last()->at);
                bea->steer(ann->last()->at);
            });
        if (!found) {
            // The small arena holds few pellets; its stock is topped up every few seconds.
            std::printf("no pellet worth something near both: Ann knows %d (%zu near), Bea %d "
                        "(%zu near)\n",
                        ann->last()->pellets, ann->last()->near.size(), bea->last()->pellets,
                        bea->last()->near.size());
            continue;
        }
        // Both were told the same worth, and its mass is that many base units.
        EXPECT_EQ(bea->last()->near.at(pellet).value, target.value);
        EXPECT_EQ(target.mass, static_cast<int64_t>(target.value) * Config::FOOD_BASE_MASS);

        const Point where = target.at;
        // Absent from the list counts only where the list reaches.
        auto gone = [&](const ControlClient& c) {
            return !c.last()->near.count(pellet) && c.last()->wouldList(where);
        };
        // Ann eats it; Bea heads straight away from it to wait out of its reach, so that it goes
        // for her only by the server's word (a client takes a pellet it touches away before
        // the server answers).
        Point aside = where;
        {
            const double dx = bea->last()->at.x - where.x;
            const double dy = bea->last()->at.y - where.y;
            const double length = std::max(1.0, std::hypot(dx, dy));
            aside = {where.x + dx / length * 150.0, where.y + dy / length * 150.0};
        }
        const size_t annFrom = ann->history.size();
        ASSERT_TRUE(playUntil([&] { return gone(*ann) && gone(*bea); }, WAIT_MS,
                              [&] {
                                  ann->steer(where);
                                  bea->steer(aside);
                              }))
            << "pellet " << pellet << " is still there for " << (gone(*ann) ? "Bea" : "Ann");

        // The server's approval names the pellet (it comes with or just after its going).
        auto mealAt = [&]() -> std::optional<size_t> {
            for (size_t i = std::max<size_t>(annFrom, 1); i < ann->history.size(); ++i)
                if (ann->history[i].lastMealId == pellet) return i;
            return std::nullopt;
        };
        if (!playUntil([&] { return mealAt().has_value(); }, 1500)) {
            std::printf("pellet %lld at (%.0f, %.0f) went, not to Ann (meals %d, last %lld; Ann at "
                        "(%.0f, %.0f))\n",
                        static_cast<long long>(pellet), where.x, where.y, ann->last()->meals,
                        static_cast<long long>(ann->last()->lastMealId), ann->last()->at.x,
                        ann->last()->at.y);
            std::printf("  Bea meals %d, last %lld, at (%.0f, %.0f)\n", bea->last()->meals,
                        static_cast<long long>(bea->last()->lastMealId), bea->last()->at.x,
                        bea->last()->at.y);
            for (const Status::Other& o : ann->last()->players)
                std::printf("  #%d at %.0f from it (Ann #%d, Bea #%d)\n", o.id,
                            o.at.distance(where), ann->id(), bea->id());
            continue;
        }
        // Copies: the history grows (and moves) as play goes on.
        const Status before = ann->history[*mealAt() - 1];
        const Status after = ann->history[*mealAt()];
        EXPECT_EQ(after.lastMealUnits, target.value);
        std::printf("pellet %lld worth %d eaten by Ann: mass %lld -> %lld over %d meal(s)\n",
                    static_cast<long long>(pellet), target.value,
                    static_cast<long long>(before.mass), static_cast<long long>(after.mass),
                    after.meals - before.meals);
        // Only her meals change her own mass here; with this one alone between the two
        // statuses, by exactly its worth.
        if (after.meals - before.meals != 1) continue;
        EXPECT_EQ(after.mass - before.mass,
                  static_cast<int64_t>(target.value) * Config::FOOD_BASE_MASS);

        // Bea hears of the same mass: the server credited the meal as Ann's client did.
        const int64_t mealMs = after.ms;
        EXPECT_TRUE(playUntil(
            [&] {
                const Status::Other* seen = bea->last()->player(ann->id());
                if (!seen || bea->last()->ms < mealMs) return false;
                for (size_t i = *mealAt(); i < ann->history.size(); ++i)
                    if (ann->history[i].mass == seen->mass) return true;
                return false;
            },
            WAIT_MS))
            << "Bea never saw Ann's mass after the meal";

        // Gone for good: a client that touched a pellet the server then gives to nobody puts
        // it back.
        EXPECT_TRUE(gone(*ann) && gone(*bea));

        // The rounds of scores after the meal count it on both boards, and the boards agree.
        std::string why;
        const auto boards =
            agreeingBoards(mealMs, &why, [&](const Status& atAnn, const Status& atBea) {
                return atAnn.scores.at(ann->id()) >= after.score &&
                       atBea.scores.at(ann->id()) >= after.score;
            });
        ASSERT_TRUE(boards.has_value())
            << "no boards after the meal that count it and agree: " << why
            << "; Ann's score after the meal " << after.score;
        eaten = true;
    }
    EXPECT_TRUE(eaten) << "no pellet eaten by Ann alone";
}

INSTANTIATE_TEST_SUITE_P(BeaOver, OnlineEndToEndTest, ::testing::Values(Door::Udp, Door::WebSocket),
                         [](const ::testing::TestParamInfo<Door>& info) {
                             return info.param == Door::Udp ? "Udp" : "WebSocket";
                         });
