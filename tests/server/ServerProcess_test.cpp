#include "tests/server/ServerHarness.h"

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <optional>

using namespace servertest;

namespace {

std::string serverBinary() {
    return (std::filesystem::path(ZORVO_TEST_OUTPUT_DIR).parent_path() / "zorvo-server").string();
}

// The real program, with its log read from a pipe; it dies with the test.
class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> args) {
        std::vector<std::string> all = {serverBinary(), "--resources",
                                        std::string(ZORVO_SOURCE_DIR) + "/resources"};
        all.insert(all.end(), args.begin(), args.end());
        testsupport::ChildProcess::Options streams;
        streams.errors = testsupport::ChildProcess::Stream::Pipe;
        _process = std::make_unique<testsupport::ChildProcess>(std::move(all), streams);
    }

    bool running() const { return _process->started(); }
    pid_t pid() const { return _process->pid(); }

    // Reads the log until the line naming the game port, within the time.
    int waitForPort(int timeoutMs = 10000) {
        const int64_t end = nowMs() + timeoutMs;
        while (nowMs() < end) {
            const std::string& text = log();
            const size_t at = text.find("game port udp ");
            if (at != std::string::npos) {
                const size_t colon = text.find(':', at + 14);
                const size_t comma = text.find(',', colon);
                if (colon != std::string::npos && comma != std::string::npos)
                    return std::stoi(text.substr(colon + 1, comma - colon - 1));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    // The exit code, or -1 when it has not ended within the time (or died by a signal).
    int waitForExit(int timeoutMs = 10000) {
        const std::optional<int> code = _process->waitForExit(timeoutMs);
        log();
        return code && *code < 128 ? *code : -1;
    }
    const std::string& log() { return _process->errorText(); }

private:
    std::unique_ptr<testsupport::ChildProcess> _process;
};

} // namespace

TEST(ServerProcess, SigtermDrainsEveryPlayerAndExitsCleanly) {
    ASSERT_TRUE(std::filesystem::exists(serverBinary())) << serverBinary();
    ServerProcess process({"--port", "0", "--http-port", "0", "--drain-ms", "300", "--bots", "3"});
    ASSERT_TRUE(process.running());
    const int port = process.waitForPort();
    ASSERT_GT(port, 0) << process.log();
    Client ann(static_cast<uint16_t>(port));
    Client ben(static_cast<uint16_t>(port));
    ASSERT_TRUE(ann.join("Ann"));
    ASSERT_TRUE(ben.join("Ben"));

    ASSERT_EQ(::kill(process.pid(), SIGTERM), 0);
    EXPECT_TRUE(ann.waitFor(protocol::toClient::MATCH_OVER));
    EXPECT_TRUE(ben.waitFor(protocol::toClient::MATCH_OVER));
    EXPECT_EQ(process.waitForExit(), 0) << process.log();
    EXPECT_NE(process.log().find("draining"), std::string::npos);
}

TEST(ServerProcess, ExitCodesSayWhatWentWrong) {
    ASSERT_TRUE(std::filesystem::exists(serverBinary())) << serverBinary();
    // A port that is taken.
    int taken = -1;
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t length = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
        taken = ntohs(a.sin_port);
        struct Case {
            std::vector<std::string> args;
            int code;
        } cases[] = {
            {{"--help"}, 0},
            {{"--port", "eighty"}, 2},
            {{"--no-such-flag"}, 2},
            {{"--port", std::to_string(taken), "--http-port", "0"}, 3},
            {{"--port", "0", "--http-port", "0", "--names-file", "/nonexistent/names"}, 4},
        };
        for (const Case& c : cases) {
            ServerProcess process(c.args);
            ASSERT_TRUE(process.running());
            EXPECT_EQ(process.waitForExit(), c.code) << c.args.front() << "\n" << process.log();
        }
        ::close(fd);
    }
}

// A test process that is killed outright (a crash, a time-out) takes its server with it: the
// server would otherwise hold its ports and play on for its own idle time.
TEST(ServerProcess, DiesWithTheTestProcessThatStartedIt) {
    ASSERT_TRUE(std::filesystem::exists(serverBinary())) << serverBinary();
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t test = ::fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        // The stand-in for a test process: starts a server, says which, and is killed with no
        // destructor run.
        ::close(report[0]);
        ServerProcess process({"--port", "0", "--http-port", "0"});
        const pid_t server = process.running() && process.waitForPort() > 0 ? process.pid() : -1;
        [[maybe_unused]] const ssize_t told = ::write(report[1], &server, sizeof server);
        ::kill(::getpid(), SIGKILL);
    }
    ::close(report[1]);
    pid_t server = -1;
    ASSERT_EQ(::read(report[0], &server, sizeof server), static_cast<ssize_t>(sizeof server));
    ::close(report[0]);
    ASSERT_GT(server, 0) << "the stand-in could not start its server";
    int status = 0;
    ASSERT_EQ(::waitpid(test, &status, 0), test);
    ASSERT_TRUE(WIFSIGNALED(status));

    // Gone, or a zombie waiting for the system to reap it (it is no longer this process's
    // child). The wait only bounds a hang.
    auto alive = [server] {
        std::ifstream stat("/proc/" + std::to_string(server) + "/stat");
        std::string pid, name, state;
        return stat >> pid >> name >> state && state != "Z";
    };
    const int64_t end = nowMs() + 10000;
    while (alive() && nowMs() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(alive()) << "server " << server << " outlived the test process";
    if (alive()) ::kill(server, SIGKILL);
}
