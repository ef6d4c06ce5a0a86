#include "game/online/OnlineGame.h"
#include "game/online/SocketWrapper.h"
#include "tests/game/match/MatchFixture.h"
#include "tests/server/ServerHarness.h"

#include <memory>

using servertest::nowMs;
using servertest::SmallArenaServer;

namespace {

class OnlineRestartTest : public matchtest::MatchFixture {};

} // namespace

// A server restarted on its port knows nothing of the matches that were playing on it: their
// state requests are a stranger's, answered with MATCH_OVER, and the match ends at once instead
// of playing on against nobody.
TEST_F(OnlineRestartTest, AMatchAgainstARestartedServerEnds) {
    auto first = std::make_unique<SmallArenaServer>();
    const int port = first->waitForPort();
    ASSERT_GT(port, 0) << first->log();
    Config::applyJSONConfig(first->tuning());

    auto socket = std::make_unique<SocketWrapper>();
    ASSERT_TRUE(socket->setServer("127.0.0.1", static_cast<uint16_t>(port)));
    ASSERT_TRUE(socket->connect());
    const std::optional<protocol::JoinAccepted> accepted = servertest::joinOver(*socket, 3000);
    ASSERT_TRUE(accepted.has_value());
    engine::Scene* scene = OnlineGame::createScene(std::move(socket), *accepted);
    ASSERT_NE(scene, nullptr);
    director->runWithScene(scene);
    director->step(0.0f);
    auto* game = dynamic_cast<OnlineGame*>(scene->getChildren().front());
    ASSERT_NE(game, nullptr);
    // Held, so that the ended match can still be asked whether it ended.
    game->retain();
    int64_t last = nowMs();
    auto stepUntil = [&](const std::function<bool()>& done, int ms) {
        const int64_t end = nowMs() + ms;
        while (!done() && nowMs() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            const int64_t now = nowMs();
            director->step(static_cast<float>(now - last) / 1000.0f);
            last = now;
        }
        return done();
    };
    EXPECT_TRUE(stepUntil([&] { return game->isActive(); }, 3000));

    first.reset();
    SmallArenaServer::Options options;
    options.port = port;
    SmallArenaServer second(options);
    ASSERT_EQ(second.waitForPort(), port) << second.log();
    EXPECT_FALSE(game->hasEnded());
    EXPECT_TRUE(stepUntil([&] { return game->hasEnded(); }, 3000))
        << "the match hears MATCH_OVER from the server that does not know it";
    game->release();
}
