// The headless mode's online run against a scripted server on 127.0.0.1: the menu's Online
// control, the join, the match played by the pilot, and what the run reports.
#include "game/online/OnlineHeadless.h"

#include "engine/platform/Clock.h"
#include "game/app/CommandLine.h"
#include "game/config/Config.h"
#include "game/online/JoinFlow.h"
#include "game/online/OnlineControl.h"
#include "game/online/OnlineGame.h"
#include "game/online/SocketWrapper.h"
#include "game/rules/Player.h"
#include "game/simulation/Geometry.h"
#include "support/FakeServer.h"
#include "tests/game/match/MatchFixture.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using protocol::Bytes;
using testsupport::FakeServer;

namespace {

constexpr uint16_t LOCAL_ID = 5;

class OnlineHeadlessTest : public matchtest::MatchFixture {
protected:
    void SetUp() override {
        MatchFixture::SetUp();
        matchtest::loadCatalogueOnce();
        savedHost = SocketWrapper::SERV_ADDR;
        savedPort = SocketWrapper::SERV_PORT;
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(SocketWrapper::setDefaultServer("127.0.0.1", server.port()));
        User::PLAYER_NAME = "Pilot";
    }

    void TearDown() override {
        server.stop();
        SocketWrapper::SERV_ADDR = savedHost;
        SocketWrapper::SERV_PORT = savedPort;
        MatchFixture::TearDown();
    }

    // A server that lets the player in beside Ann and Ben, shows both and a bomb of Ann's in
    // its first update, answers `updates` state requests in order and then ends the match.
    void scriptServer(int updates) {
        scriptJoin();
        scriptUpdates(updates, std::nullopt);
    }

    // The join only: state requests go unanswered until scriptUpdates.
    void scriptJoin() {
        server.onType(protocol::toServer::HELLO, {protocol::encode(protocol::JoinRequest{})});
        protocol::JoinAccepted accepted;
        accepted.playerId = LOCAL_ID;
        accepted.players = {{6, "Ann", 0}, {8, "Ben", 0}};
        server.onType(protocol::toServer::JOIN, {protocol::encode(accepted)});
        server.runInBackground();
    }

    // The first update places the local player on `spot`, when given. Its record says
    // "changed": the player is in view from the join on, and dressing it again would draw it
    // a new heading.
    void scriptUpdates(int updates, std::optional<engine::Vec2> spot) {
        for (int i = 1; i <= updates; ++i) {
            protocol::StateUpdate update;
            update.sequence = static_cast<uint32_t>(i);
            if (i == 1) {
                update.players = {{protocol::KIND_ADDED, 6, 0, {}, 0},
                                  {protocol::KIND_ADDED, 8, 0, {}, 0}};
                if (spot) {
                    protocol::PlayerChange local{protocol::KIND_CHANGED, LOCAL_ID, 0, {}, 0};
                    local.snapshot.x = static_cast<int16_t>(spot->x);
                    local.snapshot.y = static_cast<int16_t>(spot->y);
                    update.players.push_back(local);
                }
                protocol::BombRecord bomb;
                bomb.kind = protocol::KIND_ADDED;
                bomb.x = 400;
                bomb.y = 300;
                bomb.radius = 250;
                bomb.ownerId = 6;
                update.bombs = {bomb};
            }
            server.onType(protocol::toServer::STATE_REQUEST, {protocol::encode(update)});
        }
        server.onType(protocol::toServer::STATE_REQUEST, {protocol::encode(protocol::MatchOver{})});
    }

    // Every datagram the client sent before its leave has arrived once the leave has: one
    // socket, in order, over the loopback.
    bool waitForLeave() { return server.waitForType(protocol::toServer::LEAVE, 1, 5000); }

    FakeServer server;
    std::string savedHost;
    uint16_t savedPort = 0;
};

// Between two headings in whole degrees, the shorter way round, exactly.
int angularGap(int a, int b) {
    const int gap = ((a - b) % 360 + 360) % 360;
    return std::min(gap, 360 - gap);
}

} // namespace

TEST_F(OnlineHeadlessTest, JoinsFromTheMenuAndPlaysUntilTheServerEndsTheMatch) {
    // Paced as the program runs it: unpaced frames would race far ahead of the server.
    scriptJoin();
    OnlineHeadless::Options options;
    options.frames = 2000;
    OnlineHeadless run(options);
    ASSERT_TRUE(run.begin());
    for (int frame = 0; frame < 600 && !run.game(); ++frame) run.step();
    ASSERT_NE(run.game(), nullptr);
    ASSERT_FALSE(run.game()->isActive());

    // A pilot alone in an empty arena only wanders, and its character (drawn at random) may
    // make it turn by less than a whole degree per decision, which its whole-degree heading
    // never shows: it would go straight all match. At the rim, facing out, every character
    // turns back towards the centre.
    const Player* local = run.game()->getLocalPlayer();
    ASSERT_NE(local, nullptr);
    ASSERT_GT(local->getBombRadius(), local->getRadius());
    const int facing = static_cast<int16_t>(local->getAngle());
    const float rim = static_cast<float>(Config::MAP_RADIUS - local->getRadius());
    const engine::Vec2 spot = polar_to_cart(deg_to_rad(static_cast<float>(facing)), rim);
    scriptUpdates(12, spot);
    run.run();
    ASSERT_TRUE(waitForLeave());

    const OnlineHeadless::Figures& f = run.figures();
    EXPECT_TRUE(f.joined);
    EXPECT_TRUE(f.active);
    EXPECT_TRUE(f.matchEnded);
    EXPECT_FALSE(run.joinFailed());
    EXPECT_EQ(f.localId, LOCAL_ID);
    // The last update may come in the frame that ends the match, which the figures no longer
    // see.
    EXPECT_GE(f.updates, 11);
    EXPECT_LE(f.updates, 12);
    EXPECT_EQ(f.players, 3);
    EXPECT_EQ(f.playersInView, 3);
    // Ann's bomb, and any the pilot laid itself.
    EXPECT_GE(f.bombs, 1);
    EXPECT_LT(f.frames, 2000);

    // The pilot steered through the joystick, back towards the centre, and the turns reached
    // the server.
    const std::vector<Bytes> steers = server.receivedOfType(protocol::toServer::STEER_EVENT);
    ASSERT_FALSE(steers.empty());
    protocol::SnapshotMessage turn;
    ASSERT_TRUE(protocol::decode(steers.front().data(), steers.front().size(), turn));
    EXPECT_LT(angularGap(turn.snapshot.heading, facing + 180), angularGap(facing, facing + 180))
        << "facing " << facing << ", first turn to " << turn.snapshot.heading;
    // Leaving is said even when the server ended the match.
    EXPECT_EQ(server.receivedOfType(protocol::toServer::LEAVE).size(), 1u);

    const std::string report = run.report();
    EXPECT_NE(report.find("players: 3 registered, 3 in view; bombs: "), std::string::npos)
        << report;
    EXPECT_NE(report.find("match: player #5"), std::string::npos) << report;
    EXPECT_NE(report.find(std::to_string(f.updates) + " state updates"), std::string::npos)
        << report;
    EXPECT_NE(report.find("back to the menu"), std::string::npos) << report;
}

// Paced to the wall clock, simulation time never runs ahead of the time that really passed
// and never falls behind the frames stepped.
TEST_F(OnlineHeadlessTest, PacedFramesKeepSimulationTimeWithTheWallClock) {
    scriptServer(1000);
    OnlineHeadless::Options options;
    options.frames = 90;
    OnlineHeadless run(options);
    const double startedAt = engine::clock::wallSeconds();
    ASSERT_TRUE(run.begin());
    run.run();
    const double elapsed = engine::clock::wallSeconds() - startedAt;

    const OnlineHeadless::Figures& f = run.figures();
    ASSERT_TRUE(f.joined);
    EXPECT_TRUE(f.active);
    EXPECT_FALSE(f.matchEnded);
    EXPECT_EQ(f.frames, 90);
    EXPECT_LE(f.matchTime, elapsed);
    EXPECT_GE(f.matchTime, (f.matchFrames - 1) * options.frameTime * 0.99f);
    // Survival starts once the match is active, and never outruns the match.
    EXPECT_GT(f.playTime, 0.0f);
    EXPECT_LE(f.playTime, f.matchTime);
    // Requests go out at the state rate of simulated time, so about ten a second of it.
    EXPECT_GE(f.updates, 3);
}

TEST_F(OnlineHeadlessTest, AServerThatNeverAnswersEndsTheRunWithTheFailure) {
    server.runInBackground();
    OnlineHeadless::Options options;
    options.frames = 600;
    options.paceToWallClock = false;
    OnlineHeadless run(options);
    ASSERT_TRUE(run.begin());
    run.run();
    EXPECT_TRUE(run.joinFailed());
    EXPECT_FALSE(run.figures().joined);
    // HELLO was said again through the attempt, and nothing else.
    ASSERT_TRUE(server.waitForType(protocol::toServer::HELLO, 2, 5000));
    const size_t hellos = server.receivedOfType(protocol::toServer::HELLO).size();
    EXPECT_GE(hellos, 2u);
    EXPECT_LE(hellos,
              static_cast<size_t>(JoinFlow::JOIN_WINDOW_MS / JoinFlow::RESEND_INTERVAL_MS + 1));
    EXPECT_EQ(server.receivedCount(), hellos);
    EXPECT_NE(run.report().find("the server did not accept the join"), std::string::npos);
}

// ---- the scripted mode ----

TEST(OnlineControlCommands, ReadsEachCommandAndRefusesTheRestWithAReason) {
    using Kind = OnlineControl::Command::Kind;
    struct Case {
        const char* line;
        std::optional<Kind> kind; // nothing: refused
        float x = 0.0f, y = 0.0f;
        bool on = false;
    };
    const Case cases[] = {
        {"steer 120 -40.5", Kind::Steer, 120.0f, -40.5f},
        {"  steer\t-3 7  \r", Kind::Steer, -3.0f, 7.0f},
        {"bomb", Kind::Bomb},
        {"boost on", Kind::Boost, 0, 0, true},
        {"boost off", Kind::Boost},
        {"pilot on", Kind::Pilot, 0, 0, true},
        {"status", Kind::Status},
        {"quit", Kind::Quit},
        {"steer 1", std::nullopt},
        {"steer 1 2 3", std::nullopt},
        {"steer x 2", std::nullopt},
        {"steer 1e40 0", std::nullopt},
        {"steer nan 0", std::nullopt},
        {"boost", std::nullopt},
        {"boost yes", std::nullopt},
        {"bomb now", std::nullopt},
        {"Bomb", std::nullopt},
        {"", std::nullopt},
        {"rm -rf /", std::nullopt},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<OnlineControl::Command> command = OnlineControl::parse(c.line, &error);
        ASSERT_EQ(command.has_value(), c.kind.has_value()) << "'" << c.line << "': " << error;
        if (!command) {
            EXPECT_FALSE(error.empty()) << c.line;
            continue;
        }
        EXPECT_EQ(command->kind, *c.kind) << c.line;
        EXPECT_EQ(command->point.x, c.x) << c.line;
        EXPECT_EQ(command->point.y, c.y) << c.line;
        EXPECT_EQ(command->on, c.on) << c.line;
    }
}

// Commands come through a pipe that is never waited on, go through the HUD's controls to the
// server, and every line written is a JSON status or an error.
TEST_F(OnlineHeadlessTest, ScriptedRunPlaysCommandsAndWritesStatusLines) {
    scriptServer(1000);
    OnlineHeadless::Options options;
    options.frames = 2000;
    options.autopilot = false;
    OnlineHeadless run(options);
    ASSERT_TRUE(run.begin());

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    OnlineControl::Options controlOptions;
    controlOptions.input = pipeFds[0];
    controlOptions.output = out;
    controlOptions.statusEvery = 10;
    OnlineControl control(run, controlOptions);
    auto say = [&](const std::string& text) {
        ASSERT_EQ(::write(pipeFds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    };

    // Nothing waiting on the pipe: the frames go on.
    const int64_t until = engine::clock::wallMillis() + 5000;
    while (!(run.game() && run.game()->isActive()) && engine::clock::wallMillis() < until)
        control.step();
    ASSERT_TRUE(run.game() && run.game()->isActive());

    // Behind the creature, then a bomb, half a line and the rest of it. Its heading was drawn
    // at random: a point in a fixed direction would be straight ahead now and then, and no
    // turn would be reported.
    const Player* local = run.game()->getLocalPlayer();
    const int facing = static_cast<int16_t>(local->getAngle());
    const engine::Vec2 behind =
        local->getPosition() + polar_to_cart(deg_to_rad(static_cast<float>(facing + 180)), 1000.0f);
    say("steer " + std::to_string(behind.x) + " " + std::to_string(behind.y) + "\nbomb\nbo");
    for (int i = 0; i < 30; ++i) control.step();
    say("gus\nstatus\n");
    for (int i = 0; i < 30; ++i) control.step();
    say("quit\n");
    control.run(100);
    ::close(pipeFds[1]);
    ::close(pipeFds[0]);
    EXPECT_TRUE(control.quitRequested());
    ASSERT_TRUE(waitForLeave());

    // The turn and the drop reached the server as events; the quit as a leave.
    const std::vector<Bytes> steers = server.receivedOfType(protocol::toServer::STEER_EVENT);
    ASSERT_FALSE(steers.empty());
    protocol::SnapshotMessage turn;
    ASSERT_TRUE(protocol::decode(steers.back().data(), steers.back().size(), turn));
    EXPECT_LE(angularGap(turn.snapshot.heading, facing + 180), 2)
        << "facing " << facing << ", turned to " << turn.snapshot.heading;
    EXPECT_FALSE(server.receivedOfType(protocol::EVENT_BOMB_DROP).empty());
    EXPECT_EQ(server.receivedOfType(protocol::toServer::LEAVE).size(), 1u);

    std::rewind(out);
    std::vector<std::string> events;
    std::vector<std::string> errors;
    char buffer[16384];
    int lines = 0;
    bool sawOwnBomb = false;
    bool sawAnn = false;
    while (std::fgets(buffer, sizeof buffer, out)) {
        ++lines;
        rapidjson::Document doc;
        ASSERT_FALSE(doc.Parse(buffer).HasParseError()) << buffer;
        const std::string event = doc["event"].GetString();
        if (event == "error") {
            errors.push_back(doc["message"].GetString());
            continue;
        }
        if (event != "status") events.push_back(event);
        EXPECT_EQ(doc["id"].GetInt(), doc["phase"] == "joining" ? 0 : LOCAL_ID) << buffer;
        for (const auto& bomb : doc["bombs"].GetArray())
            sawOwnBomb |= bomb["owner"].GetInt() == LOCAL_ID;
        for (const auto& player : doc["players"].GetArray())
            sawAnn |= player["id"].GetInt() == 6 && player["name"] == "Ann";
    }
    std::fclose(out);
    EXPECT_EQ(lines, control.linesWritten());
    // Events once each, in order; the quit is the last word.
    EXPECT_EQ(events, (std::vector<std::string>{"joined", "active", "quit"}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("unknown command"), std::string::npos);
    EXPECT_TRUE(sawOwnBomb);
    EXPECT_TRUE(sawAnn);
}

TEST(OnlineControlFlags, TheScriptedModeComesWithTheOnlineHeadlessRunOnly) {
    auto parse = [](std::vector<const char*> args) {
        args.insert(args.begin(), "zorvo");
        return CommandLine::parse(static_cast<int>(args.size()), args.data());
    };
    const CommandLine cl =
        parse({"--headless", "--online", "--control", "--status-every", "3", "--name", "Ann Lee"});
    EXPECT_TRUE(cl.error.empty()) << cl.error;
    EXPECT_TRUE(cl.control);
    EXPECT_EQ(cl.statusEvery, 3);
    EXPECT_EQ(cl.playerName, "Ann Lee");
    EXPECT_EQ(parse({"--headless", "--online"}).statusEvery, 6);

    EXPECT_NE(parse({"--control"}).error.find("--control needs --headless --online"),
              std::string::npos);
    EXPECT_NE(parse({"--headless", "--control"}).error.find("needs"), std::string::npos);
    EXPECT_NE(parse({"--headless", "--online", "--control", "--status-every", "0"})
                  .error.find("--status-every takes"),
              std::string::npos);
    EXPECT_NE(parse({"--name"}).error.find("--name needs a value"), std::string::npos);
    EXPECT_TRUE(parse({"--control", "--help"}).error.empty());
}
