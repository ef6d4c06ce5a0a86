// The game program's online headless run, against a scripted server on 127.0.0.1, when its
// frames run out in the middle of a match: it leaves the match, so the server frees the place at
// once instead of waiting out the session's silence.
#include "game/online/protocol.h"
#include "support/ChildProcess.h"
#include "support/FakeServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using testsupport::ChildProcess;
using testsupport::FakeServer;

namespace {

// Lets the player in, then answers every state request with a newer update and never ends the
// match.
void scriptEndlessMatch(FakeServer& server) {
    server.onType(protocol::toServer::HELLO, {protocol::encode(protocol::JoinRequest{})});
    protocol::JoinAccepted accepted;
    accepted.playerId = 5;
    accepted.players = {{6, "Ann", 0}};
    server.onType(protocol::toServer::JOIN, {protocol::encode(accepted)});
    for (uint32_t sequence = 1; sequence <= 2000; ++sequence) {
        protocol::StateUpdate update;
        update.sequence = sequence;
        server.onType(protocol::toServer::STATE_REQUEST, {protocol::encode(update)});
    }
}

} // namespace

TEST(OnlineRunEnd, TheFramesRunningOutLeaveTheMatch) {
    struct Case {
        const char* what;
        std::vector<std::string> flags;
    };
    const Case cases[] = {
        {"autopilot", {}},
        {"scripted", {"--control"}},
    };
    const std::filesystem::path out(ZORVO_TEST_OUTPUT_DIR);
    for (const Case& c : cases) {
        FakeServer server;
        ASSERT_TRUE(server.start());
        scriptEndlessMatch(server);
        server.runInBackground();

        const std::filesystem::path data =
            out / ("run-end-" + std::to_string(::getpid()) + "-" + c.what);
        std::filesystem::create_directories(data);
        std::vector<std::string> args{(out.parent_path() / "zorvo").string(),
                                      "--headless",
                                      "--online",
                                      "--server",
                                      "127.0.0.1:" + std::to_string(server.port()),
                                      "--data-dir",
                                      data.string(),
                                      "--frames",
                                      "180"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        ChildProcess::Options streams;
        // The scripted run reads its commands from stdin: an open pipe that never says anything.
        streams.input = ChildProcess::Stream::Pipe;
        streams.output = ChildProcess::Stream::File;
        streams.outputFile = (data / "stdout.txt").string();
        streams.errors = ChildProcess::Stream::File;
        streams.errorsFile = (data / "stderr.txt").string();
        ChildProcess program(args, streams);
        ASSERT_TRUE(program.started()) << c.what;
        // 180 frames paced at 60 a second, the join and the start-up: well within the bound.
        const std::optional<int> exit = program.waitForExit(30000);
        server.stop();
        ASSERT_TRUE(exit.has_value()) << c.what << ": the run did not end";
        EXPECT_EQ(*exit, 0) << c.what << ": the run did not join";

        EXPECT_GE(server.receivedOfType(protocol::toServer::STATE_REQUEST).size(), 2u)
            << c.what << ": the match never played";
        EXPECT_EQ(server.receivedOfType(protocol::toServer::LEAVE).size(), 1u)
            << c.what << ": the server was not told the player left";
        std::error_code ignored;
        if (!::testing::Test::HasFailure()) std::filesystem::remove_all(data, ignored);
    }
}
