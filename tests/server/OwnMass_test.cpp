// A client's own mass is the server's: the game program in its scripted online mode plays half
// a minute in a room of the real server, boosting and laying bombs, while a watcher in this
// process, a player of the same room, records the mass the server reports for it. At the end the
// client shows the mass the server had for it a moment before, within one food unit.
#include "game/config/Config.h"
#include "support/ChildProcess.h"
#include "tests/server/ServerHarness.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

using servertest::nowMs;
using servertest::SmallArenaServer;
using testsupport::ChildProcess;

namespace {

// What this test reads of a status line of the scripted client.
struct OwnStatus {
    int64_t ms = 0;
    std::string phase;
    int id = 0;
    engine::Vec2 at;
    int64_t mass = 0;
    bool boost = false;
    bool died = false;
    int bombsApproved = 0;
    int meals = 0;

    static std::optional<OwnStatus> parse(const std::string& line) {
        rapidjson::Document doc;
        if (line.empty() || line[0] != '{' || doc.Parse(line.c_str()).HasParseError() ||
            !doc.IsObject() || !doc.HasMember("phase"))
            return std::nullopt;
        OwnStatus s;
        s.ms = doc["ms"].GetInt64();
        s.phase = doc["phase"].GetString();
        s.id = doc["id"].GetInt();
        s.at = engine::Vec2(doc["x"].GetFloat(), doc["y"].GetFloat());
        s.mass = doc["mass"].GetInt64();
        s.boost = doc["boost"].GetBool();
        s.died = doc["died"].GetBool();
        s.bombsApproved = doc["bombs_approved"].GetInt();
        s.meals = doc["meals"].GetInt();
        return s;
    }
};

// The mass the server reported for a creature, and when the watcher heard it.
struct Heard {
    int64_t ms;
    int64_t mass;
};

} // namespace

TEST(OwnMass, TheClientsOwnMassIsTheServersAfterHalfAMinuteOfBoostsAndBombs) {
    SmallArenaServer::Options options;
    options.radius = 500; // every creature in every view
    options.bots = 4;     // the client, the watcher and two bots
    options.peacefulBots = true;
    SmallArenaServer server(options);
    const int port = server.waitForPort();
    ASSERT_GT(port, 0) << server.log();

    const std::filesystem::path out(ZORVO_TEST_OUTPUT_DIR);
    const std::filesystem::path data = out / ("own-mass-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data);
    // The tuning the server plays by, as the client caches it.
    std::ofstream(data / "cfg.json") << server.tuning();
    ChildProcess::Options streams;
    streams.input = ChildProcess::Stream::Pipe;
    streams.output = ChildProcess::Stream::Pipe;
    streams.errors = ChildProcess::Stream::File;
    streams.errorsFile = (data / "stderr.txt").string();
    // The frames bound the run should the test itself be killed: seventy seconds at most.
    ChildProcess ann({(out.parent_path() / "zorvo").string(), "--headless", "--online", "--control",
                      "--server", "127.0.0.1:" + std::to_string(port), "--data-dir", data.string(),
                      "--name", "Ann", "--frames", "4200", "--status-every", "6"},
                     streams);
    ASSERT_TRUE(ann.started());

    servertest::Client watcher(static_cast<uint16_t>(port));
    ASSERT_TRUE(watcher.join("Watcher").has_value());

    std::vector<OwnStatus> statuses;
    std::vector<Heard> heard;
    engine::Vec2 watcherAt;
    int64_t watcherHeardMs = 0;
    int16_t watcherHeading = 0;
    bool watcherDied = false;
    // The watcher asks for the state every 50 ms, running honestly (its claims are where its
    // heading took it at the speed) away from the client so that no bomb of the client's can
    // reach it, and notes the client's mass from every update.
    auto watch = [&] {
        const int64_t now = nowMs();
        const float run = watcherHeardMs > 0
                              ? static_cast<float>(Config::BASE_SPEED) * 0.9f *
                                    static_cast<float>(now - watcherHeardMs) / 1000.0f
                              : 0.0f;
        const engine::Vec2 claim =
            watcherAt +
            engine::Vec2::forAngle(static_cast<float>(watcherHeading) * DEG_TO_RAD) * run;
        const engine::Vec2 annAt = statuses.empty() ? engine::Vec2::ZERO : statuses.back().at;
        const engine::Vec2 away =
            annAt.length() > 1.0f ? annAt.getNormalized() * -380.0f : engine::Vec2(-380.0f, 0.0f);
        const engine::Vec2 way = away - claim;
        const auto heading = static_cast<int16_t>(
            std::lround(std::atan2(way.y, way.x) * 180.0f / std::numbers::pi_v<float>));
        std::optional<protocol::StateUpdate> update =
            watcher.requestState(protocol::Snapshot::of(claim.x, claim.y, heading, 1.0f, 0), 200);
        for (const protocol::Bytes& d : watcher.ofType(protocol::toClient::PLAYER_KILLED)) {
            protocol::PlayerKilled kill;
            if (protocol::decode(d.data(), d.size(), kill) && kill.victimId == watcher.playerId)
                watcherDied = true;
        }
        watcher.received.clear();
        if (!update) return;
        if (const protocol::PlayerChange* own = servertest::findPlayer(*update, watcher.playerId)) {
            watcherAt = engine::Vec2(own->snapshot.x, own->snapshot.y);
            watcherHeardMs = nowMs();
            watcherHeading = heading;
        }
        const int annId = statuses.empty() ? 0 : statuses.back().id;
        if (annId == 0) return;
        const protocol::PlayerChange* record =
            servertest::findPlayer(*update, static_cast<uint16_t>(annId));
        if (record && record->mass != 0) heard.push_back(Heard{nowMs(), record->mass});
    };
    auto poll = [&] {
        for (const std::string& line : ann.readLines())
            if (std::optional<OwnStatus> s = OwnStatus::parse(line)) statuses.push_back(*s);
    };

    // Into the match.
    const int64_t joinBy = nowMs() + 15000;
    while (nowMs() < joinBy && (statuses.empty() || statuses.back().phase != "active")) {
        poll();
        watch();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    ASSERT_FALSE(statuses.empty());
    ASSERT_EQ(statuses.back().phase, "active") << std::ifstream(data / "stderr.txt").rdbuf();

    // Half a minute of play: round the arena centre, boosting two seconds in every three, a
    // bomb every two and a half seconds while the watcher is well away.
    const int64_t start = nowMs();
    int64_t nextTurn = 0;
    int64_t nextBomb = start + 1000;
    bool boosting = false;
    while (nowMs() - start < 30000) {
        poll();
        watch();
        ASSERT_FALSE(watcherDied) << "a bomb reached the watcher";
        ASSERT_FALSE(statuses.back().died) << "the client's creature died";
        const int64_t now = nowMs();
        if (now >= nextTurn) {
            const double a = static_cast<double>(now - start) / 1000.0 * 0.8;
            char line[64];
            std::snprintf(line, sizeof line, "steer %.1f %.1f", 200.0 * std::cos(a),
                          200.0 * std::sin(a));
            ann.writeLine(line);
            const bool boost = (now - start) % 3000 < 2000;
            if (boost != boosting) ann.writeLine(boost ? "boost on" : "boost off");
            boosting = boost;
            nextTurn = now + 100;
        }
        if (now >= nextBomb && statuses.back().at.distance(watcherAt) > 350.0f) {
            ann.writeLine("bomb");
            nextBomb = now + 2500;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The last statuses, with the watcher still listening.
    for (int i = 0; i < 5; ++i) {
        poll();
        watch();
    }
    ann.writeLine("quit");

    const OwnStatus& last = statuses.back();
    ASSERT_EQ(last.phase, "active");
    const bool boosted =
        std::any_of(statuses.begin(), statuses.end(), [](const OwnStatus& s) { return s.boost; });
    EXPECT_TRUE(boosted) << "the client never boosted";
    EXPECT_GT(last.bombsApproved, 0) << "the client laid no bomb";
    ASSERT_FALSE(heard.empty()) << "the watcher never saw the client";

    // The client shows the mass of the server's latest update it applied: what the watcher heard
    // within the client's window before the status (a second at most) holds that mass.
    int64_t closest = std::numeric_limits<int64_t>::max();
    int64_t atTheTime = 0;
    int64_t nearestMs = std::numeric_limits<int64_t>::max();
    for (const Heard& h : heard) {
        if (h.ms < last.ms - 1000 || h.ms > last.ms + 200) continue;
        closest = std::min(closest, std::abs(h.mass - last.mass));
        if (std::abs(h.ms - last.ms) < nearestMs) {
            nearestMs = std::abs(h.ms - last.ms);
            atTheTime = h.mass;
        }
    }
    std::printf("after %.1f s: the client has mass %lld, the server %lld (%d meals, %d bombs); "
                "closest in the last second %lld apart\n",
                static_cast<double>(last.ms - start) / 1000.0, static_cast<long long>(last.mass),
                static_cast<long long>(atTheTime), last.meals, last.bombsApproved,
                static_cast<long long>(closest));
    EXPECT_LE(closest, static_cast<int64_t>(Config::FOOD_BASE_MASS));

    EXPECT_TRUE(ann.waitForExit(5000).has_value()) << "the client did not quit";
    std::error_code ignored;
    if (!::testing::Test::HasFailure()) std::filesystem::remove_all(data, ignored);
}
