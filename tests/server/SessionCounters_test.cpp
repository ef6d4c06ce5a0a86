#include "tests/server/ServerHarness.h"

#include <chrono>
#include <thread>

using namespace servertest;
namespace tc = protocol::toClient;

namespace {

uint64_t closedOf(const server::Health::Figures& f) {
    return f.sessionsLeft + f.sessionsSilent + f.sessionsKilled + f.sessionsDrained;
}

} // namespace

// Every way a session ends is counted once under its cause, a resent handshake or LEAVE counts
// nothing twice, and when the drain is over opened equals closed.
TEST(SessionCounters, EveryOpenedSessionIsClosedOnceByItsCause) {
    server::ServerConfig config = testConfig();
    config.sessionTimeoutMs = 600;
    config.sessionsPerAddress = 3;
    RunningServer server(config);
    ASSERT_TRUE(server.started());

    Client leaver(server.udpPort());
    Client silent(server.udpPort());
    Client stayer(server.udpPort());
    ASSERT_TRUE(leaver.join("Leaver"));
    ASSERT_TRUE(silent.join("Silent"));
    ASSERT_TRUE(stayer.join("Stayer"));
    // A JOIN_ACCEPTED that went missing: the client asks again and keeps its one session.
    stayer.send(protocol::Join{"Stayer", 1});
    ASSERT_TRUE(stayer.waitFor(tc::JOIN_ACCEPTED));

    // The address holds its share: this one is refused and opens nothing.
    Client refused(server.udpPort());
    refused.send(protocol::Hello{});
    ASSERT_TRUE(refused.waitFor(tc::JOIN_REQUEST));
    refused.send(protocol::Join{"Refused", 1});
    ASSERT_TRUE(refused.waitFor(tc::JOIN_REFUSED));

    // A LEAVE resent because the client could not know the first one arrived.
    leaver.send(protocol::Leave{0});
    leaver.send(protocol::Leave{0});

    // The stayer keeps talking while the silent one times out.
    const bool silenceEnded = eventually(
        [&] {
            stayer.send(protocol::LatencyReport{10});
            return server.figures().sessionsSilent >= 1;
        },
        3000);
    ASSERT_TRUE(silenceEnded);
    server::Health::Figures f = server.figures();
    EXPECT_EQ(f.sessionsOpened, 3u);
    EXPECT_EQ(f.sessionsLeft, 1u);
    EXPECT_EQ(f.sessionsSilent, 1u);
    EXPECT_EQ(f.refusedJoins, 1u);
    EXPECT_EQ(f.sessions, 1);
    EXPECT_EQ(f.sessionsOpened, closedOf(f) + static_cast<uint64_t>(f.sessions))
        << "while running, opened is closed plus open";

    const std::string json = server.get().health().json();
    for (const char* key : {"\"sessions_opened\":3", "\"sessions_left\":1", "\"sessions_silent\":1",
                            "\"sessions_killed\":0", "\"sessions_drained\":0"})
        EXPECT_NE(json.find(key), std::string::npos) << key << " in " << json;

    stayer.send(protocol::LatencyReport{10});
    EXPECT_EQ(server.stop(), 0);
    f = server.figures();
    EXPECT_EQ(f.sessionsDrained, 1u) << "the stayer was still playing at the drain";
    EXPECT_EQ(f.sessions, 0);
    EXPECT_EQ(f.sessionsOpened, closedOf(f));
    EXPECT_EQ(f.sessionsLeft, 1u);
    EXPECT_EQ(f.sessionsSilent, 1u);
}

// A session that ends and a new one from the same source are two sessions, each closed once.
TEST(SessionCounters, ARejoinAfterLeavingIsASecondSession) {
    RunningServer server;
    ASSERT_TRUE(server.started());
    Client player(server.udpPort());
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(player.join("Again"));
        player.send(protocol::Leave{0});
        ASSERT_TRUE(eventually(
            [&] { return server.figures().sessionsLeft == static_cast<uint64_t>(round + 1); }));
    }
    EXPECT_EQ(server.stop(), 0);
    const server::Health::Figures f = server.figures();
    EXPECT_EQ(f.sessionsOpened, 3u);
    EXPECT_EQ(f.sessionsLeft, 3u);
    EXPECT_EQ(f.sessionsDrained, 0u);
    EXPECT_EQ(f.sessionsOpened, closedOf(f));
}
