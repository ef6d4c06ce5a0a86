#include "tests/server/ServerHarness.h"

#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

using namespace servertest;

// A flood of refused joins writes a bounded number of lines: the first ones of each interval,
// then one line saying how many more were held back. Nothing is lost from the count: the lines
// written plus those held back are every refusal the server made.
TEST(LogFlood, RefusedJoinsWriteBoundedLinesAndCountTheRest) {
    const server::ServerConfig defaults;
    const long long linesPerInterval = defaults.logRepeatLimit;
    const long long intervalMs = defaults.logRepeatMs;
    testsupport::ChildProcess::Options streams;
    streams.errors = testsupport::ChildProcess::Stream::Pipe;
    testsupport::ChildProcess process(
        {(std::filesystem::path(ZORVO_TEST_OUTPUT_DIR).parent_path() / "zorvo-server").string(),
         "--resources", std::string(ZORVO_SOURCE_DIR) + "/resources", "--port", "0", "--http-port",
         "0", "--bots", "0", "--log-level", "info", "--drain-ms", "3000", "--datagram-rate",
         "1000000", "--datagram-burst", "1000000"},
        streams);
    ASSERT_TRUE(process.started());
    int port = -1;
    for (const int64_t end = nowMs() + 10000; port < 0 && nowMs() < end;) {
        const std::string& text = process.errorText();
        const size_t at = text.find("game port udp ");
        const size_t comma = text.find(',', at);
        if (at != std::string::npos && comma != std::string::npos)
            port = std::atoi(text.c_str() + text.find(':', at) + 1);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GT(port, 0) << process.errorText();

    // A draining server refuses every JOIN, each with its own line until the limit bites.
    ASSERT_EQ(::kill(process.pid(), SIGTERM), 0);
    ASSERT_TRUE(eventually([&] {
        return process.errorText().find("draining:") != std::string::npos;
    })) << process.errorText();
    Client flood(static_cast<uint16_t>(port));
    const Bytes join = protocol::encode(protocol::Join{"Flood", 1});
    const int64_t start = nowMs();
    int refused = 0;
    // Bounded by the count, by the drain's own end and by a window of joins in flight.
    while (refused < 200000 && nowMs() - start < 2500) {
        for (int i = 0; i < 64; ++i) flood.send(join);
        for (int i = 0; i < 64; ++i) {
            auto reply = flood.receive(20);
            if (!reply) break;
            if ((*reply)[0] == protocol::toClient::JOIN_REFUSED) ++refused;
        }
        flood.received.clear();
        process.errorText(); // keep the pipe flowing
    }
    const int64_t floodMs = nowMs() - start;
    ASSERT_GT(refused, 1000);
    ASSERT_TRUE(process.waitForExit(20000));
    const std::string log = process.errorText();

    // The number after a phrase in the text, or -1.
    auto numberAfter = [](const std::string& text, const std::string& phrase) -> long long {
        const size_t at = text.find(phrase);
        return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + phrase.size());
    };
    const long long total = numberAfter(log, "joins refused ");
    ASSERT_GE(total, 0) << log;
    long long written = 0;
    long long heldBack = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (const long long held = numberAfter(line, "held back "); held >= 0)
            heldBack += held;
        else if (line.find("refused: shutting down") != std::string::npos)
            ++written;
    }
    std::printf("[ figures  ] %lld refused joins in %lld ms: %lld lines written, %lld held back, "
                "log %zu bytes\n",
                total, static_cast<long long>(floodMs), written, heldBack, log.size());
    EXPECT_GE(total, refused);
    EXPECT_EQ(written + heldBack, total);
    const long long intervals = floodMs / intervalMs + 2;
    EXPECT_LE(written, linesPerInterval * intervals);
}
