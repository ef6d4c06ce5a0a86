#include "game/online/JoinFlow.h"

#include "engine/scene/Label.h"
#include "engine/ui/Button.h"
#include "game/online/OnlineGame.h"
#include "game/online/SocketWrapper.h"
#include "game/ui/Dialog.h"
#include "support/FakeServer.h"
#include "support/NodeSearch.h"
#include "support/StillClock.h"
#include "tests/game/match/MatchFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using protocol::Bytes;
using testsupport::FakeServer;

using testsupport::hasLabel;

namespace {

// The dialogs on the scene showing the text (each hangs from a backdrop of its own).
int dialogsShowing(const engine::Node* scene, const std::string& text) {
    int count = 0;
    for (const engine::Node* backdrop : scene->getChildren())
        for (const engine::Node* child : backdrop->getChildren())
            if (dynamic_cast<const Dialog*>(child) && hasLabel(child, text)) ++count;
    return count;
}

Bytes joinAccepted(uint16_t id) {
    protocol::JoinAccepted accepted;
    accepted.name = "whatever";
    accepted.playerId = id;
    accepted.skinId = 7;
    accepted.players = {{21, "Bob", 0}};
    return protocol::encode(accepted);
}

// A menu stand-in running as the scene, and a fake game server on 127.0.0.1 that new
// transports are aimed at.
class JoinFlowTest : public matchtest::MatchFixture {
protected:
    void SetUp() override {
        MatchFixture::SetUp();
        savedHost = SocketWrapper::SERV_ADDR;
        savedPort = SocketWrapper::SERV_PORT;
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(SocketWrapper::setDefaultServer("127.0.0.1", server.port()));
        menu = engine::Scene::create();
        director->runWithScene(menu);
        step(0.0f);
    }

    void TearDown() override {
        server.stop();
        SocketWrapper::SERV_ADDR = savedHost;
        SocketWrapper::SERV_PORT = savedPort;
        MatchFixture::TearDown();
    }

    // A clock that moves 100 ms each time it is read: a whole join window passes in a few
    // dozen polls.
    JoinFlow::Clock fastClock() {
        return [this] { return fakeNow += 100; };
    }

    std::vector<Bytes> received(uint8_t type) const { return server.receivedOfType(type); }
    // What the background server has taken in of a type, once at least `atLeast` of them have
    // come. The limit only keeps a datagram that never comes from hanging the test.
    std::vector<Bytes> awaitReceived(uint8_t type, size_t atLeast) {
        for (int i = 0; i < 200 && received(type).size() < atLeast; ++i)
            server.waitForCount(server.receivedCount() + 1, 100);
        return received(type);
    }

    FakeServer server;
    engine::Scene* menu = nullptr;
    int64_t fakeNow = 1000000;
    std::string savedHost;
    uint16_t savedPort = 0;
};

} // namespace

// The server's requests are answered in whatever order they come, each once, and
// JOIN_ACCEPTED hands the transport to the online match.
TEST_F(JoinFlowTest, AnswersTheServerAndStartsTheMatch) {
    struct Case {
        std::string name;
        bool pingFirst;
        Bytes expectedName; // the 16 bytes of the name field
    } cases[] = {
        {"Zed", true, Bytes{'Z', 'e', 'd', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"ABCDEFGHIJKLMNOPQRST", false,
         Bytes{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.stop();
        server.clearScript();
        server.clearReceived();
        if (c.pingFirst) {
            server.onType(protocol::toServer::HELLO, {protocol::encode(protocol::PingRequest{})});
            // The ping gets its pong; the latency report that follows gets the join request.
            server.onType(1, {protocol::encode(protocol::Pong{})});
            server.onType(1, {protocol::encode(protocol::JoinRequest{})});
        } else {
            server.onType(protocol::toServer::HELLO, {protocol::encode(protocol::JoinRequest{})});
        }
        server.onType(protocol::toServer::JOIN, {joinAccepted(9)});
        server.runInBackground();
        User::PLAYER_NAME = c.name;
        User::CURR_SKIN_ID = 0x107; // only the low byte travels

        // The join's clock stands still: its window cannot run out while the server answers, and
        // no time passes between the ping and the pong.
        const testsupport::StillClock clock;
        JoinFlow* flow = JoinFlow::start(menu, JoinFlow::Options{clock.function(), {}, {}, {}});
        ASSERT_NE(flow, nullptr);
        // The flow goes with the menu when the match replaces it.
        flow->retain();
        ASSERT_NE(flow->getConnectingDialog(), nullptr);
        EXPECT_TRUE(hasLabel(flow->getConnectingDialog(), "Joining Game"));
        // The attempt waits a second.
        run(0.9f);
        EXPECT_TRUE(received(protocol::toServer::HELLO).empty());
        run(0.2f);
        EXPECT_TRUE(flow->isJoined());
        EXPECT_FALSE(clock.jumped()) << "the join window ran out";
        EXPECT_EQ(flow->getConnectingDialog(), nullptr);
        flow->release();

        const std::vector<FakeServer::Datagram> all = server.received();
        ASSERT_GE(all.size(), 2u);
        EXPECT_EQ(all[0].bytes, Bytes{protocol::toServer::HELLO});
        EXPECT_EQ(received(protocol::toServer::HELLO).size(), 1u);
        if (c.pingFirst) {
            ASSERT_GE(all.size(), 4u);
            EXPECT_EQ(all[1].bytes, Bytes{protocol::toServer::PING});
            protocol::LatencyReport report;
            ASSERT_TRUE(protocol::decode(all[2].bytes.data(), all[2].bytes.size(), report));
            EXPECT_EQ(report.latencyMs, 0);
        }
        const std::vector<Bytes> joins = received(protocol::toServer::JOIN);
        ASSERT_EQ(joins.size(), 1u);
        Bytes expected{protocol::toServer::JOIN};
        expected.insert(expected.end(), c.expectedName.begin(), c.expectedName.end());
        expected.push_back(0x07);
        EXPECT_EQ(joins[0], expected);

        // The match runs from the next frame, on the join's transport.
        step(0.0f);
        engine::Scene* running = director->getRunningScene();
        ASSERT_NE(running, menu);
        auto* game = dynamic_cast<OnlineGame*>(running->getChildren().front());
        ASSERT_NE(game, nullptr);
        EXPECT_EQ(game->getLocalPlayerId(), 9);
        ASSERT_NE(game->getSocket(), nullptr);
        EXPECT_TRUE(game->getSocket()->inHandshake());
        // Its first state request went out as it was set up.
        EXPECT_EQ(awaitReceived(protocol::toServer::STATE_REQUEST, 1).size(), 1u);

        // Back to a menu for the next case.
        server.stop();
        director->reset();
        menu = engine::Scene::create();
        director->runWithScene(menu);
        step(0.0f);
    }
}

TEST_F(JoinFlowTest, NoAcceptanceShowsTheFailureDialogOnce) {
    // The server answers, but never with a whole JOIN_ACCEPTED.
    Bytes cut = joinAccepted(9);
    cut.resize(protocol::JOIN_ACCEPTED_MIN_SIZE - 1);
    server.onType(protocol::toServer::HELLO, {protocol::encode(protocol::JoinRequest{})}, -1);
    server.onType(protocol::toServer::JOIN, {cut}, -1);
    server.runInBackground();

    JoinFlow* flow = JoinFlow::start(menu, JoinFlow::Options{fastClock(), {}, {}, {}});
    ASSERT_NE(flow, nullptr);
    run(1.1f);
    EXPECT_FALSE(flow->isJoined());
    EXPECT_TRUE(flow->hasFailed());
    EXPECT_TRUE(flow->isFailureShown());
    EXPECT_EQ(flow->getConnectingDialog(), nullptr);
    ASSERT_NE(flow->getFailureDialog(), nullptr);
    EXPECT_TRUE(hasLabel(flow->getFailureDialog(), "Failed to establish\nconnection with server"));
    EXPECT_EQ(director->getRunningScene(), menu);

    // Asked for a JOIN, the attempt said it again with every HELLO after the first.
    const size_t hellos = awaitReceived(protocol::toServer::HELLO, 2).size();
    EXPECT_GE(hellos, 2u);
    EXPECT_GE(awaitReceived(protocol::toServer::JOIN, 2 * hellos - 3).size(), 2 * hellos - 3);

    // A second time-out while the dialog is still up shows no second one.
    ASSERT_EQ(JoinFlow::start(menu), flow);
    run(1.1f);
    EXPECT_TRUE(flow->hasFailed());
    EXPECT_EQ(dialogsShowing(menu, "Failed to establish\nconnection with server"), 1);
    EXPECT_GT(awaitReceived(protocol::toServer::HELLO, hellos + 1).size(), hellos);

    flow->confirmFailedConnection();
    run(0.5f);
    EXPECT_FALSE(flow->isFailureShown());
    EXPECT_EQ(dialogsShowing(menu, "Failed to establish\nconnection with server"), 0);
}

TEST_F(JoinFlowTest, AMenusOwnFailureDialogIsUsedWhenGiven) {
    int failures = 0;
    JoinFlow* flow =
        JoinFlow::start(menu, JoinFlow::Options{fastClock(), [&] { ++failures; }, {}, {}});
    ASSERT_NE(flow, nullptr);
    // A join under way refuses a second one.
    EXPECT_EQ(JoinFlow::start(menu), nullptr);
    run(1.1f);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(flow->getFailureDialog(), nullptr);
}

// A datagram lost either way costs the join one resend interval: HELLO goes again while the
// attempt lasts, and JOIN with it once the server has asked, every interval and no more often.
TEST_F(JoinFlowTest, ALostDatagramEitherWayIsMadeGoodWithinTheAttempt) {
    struct Case {
        const char* name;
        int helloIgnored; // HELLOs the server does not hear (or whose answer is lost)
        int joinIgnored;  // likewise JOINs
    } cases[] = {{"first HELLO lost", 1, 0}, {"first JOIN lost", 0, 1}, {"both, twice", 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.stop();
        server.clearScript();
        server.clearReceived();
        server.onType(protocol::toServer::HELLO, {}, c.helloIgnored);
        server.onType(protocol::toServer::HELLO, {protocol::encode(protocol::JoinRequest{})}, -1);
        server.onType(protocol::toServer::JOIN, {}, c.joinIgnored);
        server.onType(protocol::toServer::JOIN, {joinAccepted(9)}, -1);
        server.runInBackground();

        // 10 ms a look: the window is 300 looks long, and the server answers within one.
        int64_t clockAt = 0;
        int accepted = 0;
        JoinFlow::Options options;
        options.clock = [&] { return clockAt += 10; };
        options.onFailure = [] { ADD_FAILURE() << "the join failed"; };
        options.makeMatch = [&](std::unique_ptr<SocketWrapper>, const protocol::JoinAccepted& a) {
            EXPECT_EQ(a.playerId, 9);
            ++accepted;
            return engine::Scene::create();
        };
        JoinFlow* flow = JoinFlow::start(menu, options);
        ASSERT_NE(flow, nullptr);
        flow->retain();
        run(1.1f);
        EXPECT_TRUE(flow->isJoined());
        EXPECT_EQ(accepted, 1);
        // Each loss cost the join one interval at most.
        EXPECT_LE(clockAt - flow->getJoinStartMs(),
                  (c.helloIgnored + c.joinIgnored) * JoinFlow::RESEND_INTERVAL_MS + 100);
        EXPECT_GE(received(protocol::toServer::HELLO).size(),
                  static_cast<size_t>(c.helloIgnored + 1));
        EXPECT_GE(received(protocol::toServer::JOIN).size(),
                  static_cast<size_t>(c.joinIgnored + 1));
        EXPECT_EQ(server.received().front().bytes, Bytes{protocol::toServer::HELLO});
        flow->release();

        server.stop();
        director->reset();
        menu = engine::Scene::create();
        director->runWithScene(menu);
        step(0.0f);
    }
}

// With nobody answering, HELLO goes once per interval for the rest of the window.
TEST_F(JoinFlowTest, HelloIsSaidAgainEveryIntervalUntilTheWindowEnds) {
    // 50 ms a look: the dialog takes the first, and the attempt says HELLO at the second and
    // then every interval while the window lasts.
    constexpr int64_t LOOK = 50;
    int64_t clockAt = 0;
    int failures = 0;
    JoinFlow* flow = JoinFlow::start(
        menu, JoinFlow::Options{[&] { return clockAt += LOOK; }, [&] { ++failures; }, {}, {}});
    ASSERT_NE(flow, nullptr);
    run(1.1f);
    EXPECT_EQ(failures, 1);
    server.poll();
    const size_t expected = static_cast<size_t>(
        (JoinFlow::JOIN_WINDOW_MS - 2 * LOOK) / JoinFlow::RESEND_INTERVAL_MS + 1);
    ASSERT_GT(expected, 2u) << "the window holds resends";
    EXPECT_EQ(received(protocol::toServer::HELLO).size(), expected);
    EXPECT_EQ(server.receivedCount(), expected) << "nothing but HELLO while nobody asked";
}

// The server's refusal ends the attempt at once, and the player reads why: in the flow's own
// dialog, or through the menu's refusal handler.
TEST_F(JoinFlowTest, ARefusalEndsTheAttemptWithItsReason) {
    server.onType(protocol::toServer::HELLO, {protocol::encode(protocol::JoinRequest{})}, -1);
    server.onType(protocol::toServer::JOIN, {protocol::encode(protocol::JoinRefused{1})}, -1);
    server.runInBackground();

    // A clock that stands still: only the refusal can end the attempt.
    const testsupport::StillClock clock;
    JoinFlow* flow = JoinFlow::start(menu, JoinFlow::Options{clock.function(), {}, {}, {}});
    ASSERT_NE(flow, nullptr);
    run(1.1f);
    EXPECT_FALSE(clock.jumped()) << "no refusal ended the attempt";
    EXPECT_FALSE(flow->isJoined());
    EXPECT_TRUE(flow->hasFailed());
    EXPECT_TRUE(flow->wasRefused());
    EXPECT_EQ(flow->getRefusalReason(), protocol::refusal::FULL);
    EXPECT_EQ(flow->getConnectingDialog(), nullptr);
    ASSERT_NE(flow->getFailureDialog(), nullptr);
    EXPECT_TRUE(hasLabel(flow->getFailureDialog(), JoinFlow::refusalText(protocol::refusal::FULL)));
    EXPECT_EQ(director->getRunningScene(), menu);
    flow->confirmFailedConnection();
    run(0.5f);

    // Through the menu's refusal handler; every reason has its own words.
    std::vector<std::string> told;
    int failures = 0;
    server.stop();
    server.clearScript();
    server.onType(protocol::toServer::HELLO, {protocol::encode(protocol::JoinRequest{})}, -1);
    server.onType(protocol::toServer::JOIN, {protocol::encode(protocol::JoinRefused{3})}, -1);
    server.runInBackground();
    engine::Scene* other = engine::Scene::create();
    director->replaceScene(other);
    step(0.0f);
    JoinFlow* own = JoinFlow::start(
        other, JoinFlow::Options{clock.function(),
                                 [&] { ++failures; },
                                 {},
                                 [&](const std::string& text) { told.push_back(text); }});
    ASSERT_NE(own, nullptr);
    run(1.1f);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], JoinFlow::refusalText(protocol::refusal::BUSY));
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(own->getFailureDialog(), nullptr);

    std::set<std::string> texts;
    for (uint8_t reason = 0; reason <= 5; ++reason) texts.insert(JoinFlow::refusalText(reason));
    EXPECT_EQ(texts.size(), 5u) << "four reasons and one for any other";
    EXPECT_EQ(texts.count(JoinFlow::CONNECTION_FAILED_TEXT), 0u);
}
