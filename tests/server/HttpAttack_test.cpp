#include "tests/server/HttpAttack.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

using namespace servertest;

namespace {

// The real program with its log read from a pipe; it dies with the test.
class ServerProgram {
public:
    explicit ServerProgram(std::vector<std::string> args) {
        std::vector<std::string> all = {
            (std::filesystem::path(ZORVO_TEST_OUTPUT_DIR).parent_path() / "zorvo-server").string(),
            "--resources",
            std::string(ZORVO_SOURCE_DIR) + "/resources",
            "--port",
            "0",
            "--http-port",
            "0",
            "--bots",
            "2"};
        all.insert(all.end(), args.begin(), args.end());
        testsupport::ChildProcess::Options streams;
        streams.errors = testsupport::ChildProcess::Stream::Pipe;
        _process = std::make_unique<testsupport::ChildProcess>(std::move(all), streams);
    }

    // Reads the log until the line naming both ports; false when it does not come in time.
    bool waitForPorts(int timeoutMs = 10000) {
        const int64_t end = nowMs() + timeoutMs;
        while (_process->started() && nowMs() < end) {
            const std::string& text = _process->errorText();
            const size_t at = text.find("game port udp ");
            const size_t web = text.find("web service http ", at);
            if (at != std::string::npos && web != std::string::npos &&
                text.find('\n', web) != std::string::npos) {
                udpPort = portAfter(text, at);
                httpPort = portAfter(text, web);
                return udpPort > 0 && httpPort > 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    pid_t pid() const { return _process->pid(); }
    // The exit code, or -1 when it has not ended within the time (or died by a signal).
    int waitForExit(int timeoutMs) {
        const std::optional<int> code = _process->waitForExit(timeoutMs);
        _process->errorText();
        return code && *code < 128 ? *code : -1;
    }
    const std::string& log() { return _process->errorText(); }

    int udpPort = -1;
    int httpPort = -1;

private:
    static int portAfter(const std::string& text, size_t at) {
        const size_t colon = text.find(':', at);
        return colon == std::string::npos ? -1 : std::atoi(text.c_str() + colon + 1);
    }

    std::unique_ptr<testsupport::ChildProcess> _process;
};

bool canBindUdp(int port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

} // namespace

// Idle and slow connections live beside the pool that answers: with 200 connections that say
// nothing and 8 that send a request a byte at a time, all still open, /health is answered.
TEST(HttpUnderAttack, HealthAnswersWhileIdleAndSlowConnectionsAreHeldOpen) {
    server::ServerConfig config = testConfig();
    // Deadlines far away, so that every attacker stays for the whole test: what is shown is
    // that they hold no worker, not that they are cut.
    config.httpRequestTimeoutMs = 60000;
    config.httpReadTimeoutMs = 60000;
    RunningServer server(config);
    ASSERT_TRUE(server.started());
    HttpAttack attack(server.httpPort(), 200, 8, 200);
    ASSERT_EQ(attack.connected(), 208);
    // The slow ones are under way: a few bytes of each request are in.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    std::vector<double> ms;
    for (int i = 0; i < 10; ++i) {
        const TimedGet health = timedGet(server.httpPort(), "/health");
        ASSERT_EQ(health.status, 200) << "request " << i << " after " << health.ms << " ms";
        ms.push_back(health.ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The attack was still in place while every answer came.
    EXPECT_EQ(attack.idleOpen(), 200);
    EXPECT_EQ(attack.slowOpen(), 8);
    std::sort(ms.begin(), ms.end());
    std::printf("[ figures  ] /health with 200 idle and 8 slow connections open: median %.2f ms, "
                "max %.2f ms over %zu requests\n",
                ms[ms.size() / 2], ms.back(), ms.size());
}

// A SIGTERM ends the process after its drain whatever the HTTP clients do: idle connections
// and requests that never finish are cut, the exit code is the clean one, and the game port is
// free for a replacement at once.
TEST(HttpUnderAttack, SigtermExitsAfterTheDrainWithSlowClientsConnected) {
    struct Case {
        const char* name;
        int idle;
        int slow;
    } cases[] = {{"idle", 200, 0}, {"idle and slow", 200, 8}};
    for (const Case& c : cases) {
        // Deadlines far away: the drain, not a time-out, has to end the slow requests.
        ServerProgram program({"--drain-ms", "1000", "--http-request-timeout-ms", "60000",
                               "--http-read-timeout-ms", "60000"});
        ASSERT_TRUE(program.waitForPorts()) << program.log();
        HttpAttack attack(program.httpPort, c.idle, c.slow, 2000);
        ASSERT_EQ(attack.connected(), c.idle + c.slow) << c.name;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(attack.slowOpen(), c.slow) << c.name;
        const TimedGet health = timedGet(program.httpPort, "/health");
        EXPECT_EQ(health.status, 200) << c.name;

        const int64_t start = nowMs();
        ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
        // The bound only catches a hang; the figure is printed.
        const int code = program.waitForExit(20000);
        const int64_t took = nowMs() - start;
        EXPECT_EQ(code, 0) << c.name << "\n" << program.log();
        EXPECT_TRUE(canBindUdp(program.udpPort)) << c.name;
        std::printf("[ figures  ] %d idle and %d slow HTTP connections: /health in %.2f ms; "
                    "SIGTERM to exit with a 1000 ms drain: %lld ms\n",
                    c.idle, c.slow, health.ms, static_cast<long long>(took));
        if (code != 0) ::kill(program.pid(), SIGKILL);
    }
}

// Every connection ends by a deadline of its own, whatever the client keeps sending: a new one
// that says nothing, a request that never ends although its bytes keep coming, one that stops
// half-way, and a kept-alive one with no next request. None is closed before its deadline.
TEST(HttpUnderAttack, ConnectionsEndAtTheirDeadlines) {
    struct Case {
        const char* name;
        int readMs, requestMs, idleMs;
        std::string first; // sent at once
        int byteEveryMs;   // then one byte this often (0: nothing more)
        int answers;       // answers expected before the close
        int closesAfterMs; // the deadline that applies
    } cases[] = {
        {"silent", 60000, 800, 60000, "", 0, 0, 800},
        {"endless request", 5000, 800, 60000, "GET /names HTTP/1.1\r\n", 50, 0, 800},
        {"stopped half-way", 400, 60000, 60000, "GET /names HTTP/1.1\r\nHo", 0, 0, 400},
        {"idle after an answer", 60000, 60000, 600, "GET /health HTTP/1.1\r\nHost: z\r\n\r\n", 0, 1,
         600},
    };
    for (const Case& c : cases) {
        server::ServerConfig config = testConfig();
        config.httpReadTimeoutMs = c.readMs;
        config.httpRequestTimeoutMs = c.requestMs;
        config.httpIdleTimeoutMs = c.idleMs;
        RunningServer server(config);
        ASSERT_TRUE(server.started());
        const int64_t start = nowMs();
        TcpConnection connection("127.4.0.1", server.httpPort());
        ASSERT_TRUE(connection.connected()) << c.name;
        if (!c.first.empty()) {
            ASSERT_TRUE(connection.send(c.first)) << c.name;
        }
        bool closed = false;
        // The bound only catches a hang.
        for (const int64_t end = nowMs() + 20000; !closed && nowMs() < end;) {
            closed = connection.closedByServer(c.byteEveryMs > 0 ? c.byteEveryMs : 100);
            if (!closed && c.byteEveryMs > 0) connection.send("a");
        }
        const int64_t took = nowMs() - start;
        EXPECT_TRUE(closed) << c.name;
        EXPECT_EQ(connection.answerCount(), c.answers) << c.name;
        // Measured from before the connection was made, so never short of the server's own.
        EXPECT_GE(took, c.closesAfterMs) << c.name;
        std::printf("[ figures  ] %s: closed after %lld ms (deadline %d ms)\n", c.name,
                    static_cast<long long>(took), c.closesAfterMs);
    }
}

// However the client sends its requests, each whole one is answered once: in one write, a
// byte at a time, several in one write, or followed by the close of the client's side. A
// connection carries at most the configured number; a request that announces a body is refused
// and its connection closed, since what follows its head is no request.
TEST(HttpUnderAttack, RequestsAreAnsweredHoweverTheyArrive) {
    server::ServerConfig config = testConfig();
    config.httpKeepAliveRequests = 3;
    config.httpIdleTimeoutMs = 60000;
    RunningServer server(config);
    ASSERT_TRUE(server.started());
    const std::string health = "GET /health HTTP/1.1\r\nHost: z\r\n\r\n";
    struct Case {
        const char* name;
        std::vector<std::string> writes;
        bool halfClose;
        int answers;
        bool serverCloses;
        bool refused;
    } cases[] = {
        {"one write", {health}, false, 1, false, false},
        {"byte by byte", {}, false, 1, false, false},
        {"two at once", {health + health}, false, 2, false, false},
        {"then the client's side closes", {health}, true, 1, true, false},
        {"past the connection's share", {health + health + health + health}, false, 3, true, false},
        {"with a body",
         {"GET /health HTTP/1.1\r\nHost: z\r\nContent-Length: 5\r\n\r\nhello" + health},
         false,
         1,
         true,
         true},
    };
    for (Case& c : cases) {
        if (c.writes.empty())
            for (char ch : health) c.writes.emplace_back(1, ch);
        TcpConnection connection("127.5.0.1", server.httpPort());
        ASSERT_TRUE(connection.connected()) << c.name;
        for (const std::string& bytes : c.writes) ASSERT_TRUE(connection.send(bytes)) << c.name;
        if (c.halfClose) connection.closeSending();
        EXPECT_TRUE(connection.waitForAnswers(c.answers)) << c.name << "\n" << connection.answered;
        // Nothing more comes; the connection is closed by the server exactly when it should be.
        EXPECT_EQ(connection.closedByServer(c.serverCloses ? 5000 : 200), c.serverCloses) << c.name;
        EXPECT_EQ(connection.answerCount(), c.answers) << c.name << "\n" << connection.answered;
        const bool refused = connection.answered.find("HTTP/1.1 400") != std::string::npos;
        EXPECT_EQ(refused, c.refused) << c.name << "\n" << connection.answered;
    }
}

// One address holds at most its share of connections; more from it are closed at once while
// other addresses are served. When the whole table is full, a newcomer closes the connection
// that has waited longest, so /health always gets in.
TEST(HttpUnderAttack, ConnectionsAreCappedPerAddressAndInAll) {
    server::ServerConfig config = testConfig();
    config.httpConnectionsPerAddress = 4;
    config.httpConnections = 12;
    config.httpRequestTimeoutMs = 60000;
    RunningServer server(config);
    ASSERT_TRUE(server.started());

    std::vector<std::unique_ptr<TcpConnection>> share;
    for (int i = 0; i < 4; ++i)
        share.push_back(std::make_unique<TcpConnection>("127.6.0.1", server.httpPort()));
    TcpConnection oneTooMany("127.6.0.1", server.httpPort());
    ASSERT_TRUE(oneTooMany.connected());
    EXPECT_TRUE(oneTooMany.closedByServer(5000)) << "the address holds its share";
    EXPECT_TRUE(oneTooMany.answered.empty());
    for (auto& c : share) EXPECT_FALSE(c->closedByServer()) << "its share stays open";

    // Eight more from other addresses fill the table; the oldest of all makes room.
    std::vector<std::unique_ptr<TcpConnection>> others;
    for (int i = 0; i < 8; ++i)
        others.push_back(
            std::make_unique<TcpConnection>("127.6.1." + std::to_string(i + 1), server.httpPort()));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (auto& c : others) EXPECT_FALSE(c->closedByServer());
    EXPECT_EQ(timedGet(server.httpPort(), "/health").status, 200);
    EXPECT_TRUE(share.front()->closedByServer(5000)) << "the one waiting longest went";
    int open = 0;
    for (auto& c : share) open += c->closedByServer() ? 0 : 1;
    for (auto& c : others) open += c->closedByServer() ? 0 : 1;
    EXPECT_EQ(open, 11);
}
