// The headless mode's online run against a scripted server on 127.0.0.1: the menu's Online
// control, the join, the match played by the pilot, and what the run reports.
#include "game/online/OnlineHeadless.h"

#include "engine/platform/Clock.h"
#include "game/online/OnlineGame.h"
#include "game/online/SocketWrapper.h"
#include "support/FakeServer.h"
#include "tests/game/match/MatchFixture.h"

#include <gtest/gtest.h>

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
        server.onType(protocol::toServer::HELLO, {protocol::encode(protocol::JoinRequest{})});
        protocol::JoinAccepted accepted;
        accepted.playerId = LOCAL_ID;
        accepted.players = {{6, "Ann", 0}, {8, "Ben", 0}};
        server.onType(protocol::toServer::JOIN, {protocol::encode(accepted)});
        for (int i = 1; i <= updates; ++i) {
            protocol::StateUpdate update;
            update.sequence = static_cast<uint32_t>(i);
            if (i == 1) {
                update.players = {{protocol::KIND_ADDED, 6, 0, {}, 0},
                                  {protocol::KIND_ADDED, 8, 0, {}, 0}};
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
        server.runInBackground();
    }

    FakeServer server;
    std::string savedHost;
    uint16_t savedPort = 0;
};

} // namespace

TEST_F(OnlineHeadlessTest, JoinsFromTheMenuAndPlaysUntilTheServerEndsTheMatch) {
    // Paced as the program runs it: unpaced frames would race far ahead of the server.
    scriptServer(12);
    OnlineHeadless::Options options;
    options.frames = 2000;
    OnlineHeadless run(options);
    ASSERT_TRUE(run.begin());
    run.run();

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

    // The pilot steered through the joystick, and the turns reached the server.
    EXPECT_FALSE(server.receivedOfType(protocol::toServer::STEER_EVENT).empty());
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
    EXPECT_LE(f.playTime, elapsed);
    EXPECT_GE(f.playTime, (f.matchFrames - 1) * options.frameTime * 0.99f);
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
    EXPECT_EQ(server.receivedOfType(protocol::toServer::HELLO).size(), 1u);
    EXPECT_NE(run.report().find("the server did not accept the join"), std::string::npos);
}
