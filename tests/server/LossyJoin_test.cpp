// The menu's join flow against the real server behind a relay that loses a fifth of the
// datagrams each way: a hundred joins in a row, each a fresh transport, nearly all end in the
// match. The attempt runs on a clock that moves a little at every look, so a whole join window
// passes in a fraction of a second while the server and the relay answer at loopback speed.
#include "engine/scene/Scene.h"
#include "game/config/User.h"
#include "game/online/JoinFlow.h"
#include "game/online/SocketWrapper.h"
#include "support/LossyRelay.h"
#include "tests/game/match/MatchFixture.h"
#include "tests/server/ServerHarness.h"

#include <cstdio>
#include <memory>
#include <string>

using testsupport::LossyRelay;

namespace {

constexpr double JOIN_LOSS = 0.2;
constexpr uint32_t JOIN_SEED = 20261226u;
constexpr int JOINS = 100;
// Clock milliseconds per look: the attempt looks once per poll of at most a few real ones.
constexpr int64_t CLOCK_STEP_MS = 25;

class LossyJoinTest : public matchtest::MatchFixture {
protected:
    void SetUp() override {
        MatchFixture::SetUp();
        savedHost = SocketWrapper::SERV_ADDR;
        savedPort = SocketWrapper::SERV_PORT;
    }
    void TearDown() override {
        SocketWrapper::SERV_ADDR = savedHost;
        SocketWrapper::SERV_PORT = savedPort;
        MatchFixture::TearDown();
    }

    std::string savedHost;
    uint16_t savedPort = 0;
};

} // namespace

TEST_F(LossyJoinTest, NearlyEveryJoinOverALinkLosingAFifthEachWaySucceeds) {
    // The server is a process of its own: the menu steps the director here meanwhile. Every
    // join comes from one address through the relay, one after another; only the lossy link
    // may stand in their way.
    const std::string most = std::to_string(JOINS + 10);
    servertest::SmallArenaServer::Options serverOptions;
    serverOptions.flags = {"--max-players",      most,   "--sessions-per-address", most,
                           "--new-session-rate", "1000", "--new-session-burst",    "1000"};
    servertest::SmallArenaServer server(serverOptions);
    const int port = server.waitForPort();
    ASSERT_GT(port, 0) << server.log();
    LossyRelay relay(static_cast<uint16_t>(port), JOIN_LOSS, JOIN_SEED);
    ASSERT_TRUE(relay.start());
    ASSERT_TRUE(SocketWrapper::setDefaultServer("127.0.0.1", relay.port()));
    User::PLAYER_NAME = "Ann";

    int64_t fakeNow = 1000000;
    int joined = 0;
    int failed = 0;
    int refused = 0;
    JoinFlow::Options options;
    options.clock = [&] { return fakeNow += CLOCK_STEP_MS; };
    options.onFailure = [&] { ++failed; };
    options.onRefusal = [&](const std::string&) { ++refused; };
    options.makeMatch = [&](std::unique_ptr<SocketWrapper> socket,
                            const protocol::JoinAccepted& accepted) -> engine::Scene* {
        ++joined;
        EXPECT_NE(accepted.playerId, 0);
        // The place goes back to the room (said a few times: the link loses some).
        for (int i = 0; i < 4; ++i) socket->commit(protocol::encode(protocol::Leave{}));
        return engine::Scene::create();
    };

    for (int i = 0; i < JOINS; ++i) {
        engine::Scene* menu = engine::Scene::create();
        director->replaceScene(menu);
        step(0.0f);
        JoinFlow* flow = JoinFlow::start(menu, options);
        ASSERT_NE(flow, nullptr);
        // The dialog's second before the attempt, then the attempt itself.
        fakeNow += static_cast<int64_t>(JoinFlow::ATTEMPT_DELAY * 1000.0f);
        flow->attemptConnection();
        ASSERT_EQ(joined + failed + refused, i + 1) << "every attempt ends one way or the other";
    }
    std::printf("joins over the lossy link: %d of %d succeeded\n", joined, JOINS);
    EXPECT_EQ(refused, 0);
    EXPECT_GE(joined, 95);
    // The link did lose datagrams both ways.
    EXPECT_GT(relay.figures(LossyRelay::TO_SERVER).dropped, 10u);
    EXPECT_GT(relay.figures(LossyRelay::TO_CLIENT).dropped, 10u);
}
