#include "tests/server/ServerHarness.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

extern char** environ;

using namespace servertest;

namespace {

std::string serverBinary() {
    return (std::filesystem::path(ZORVO_TEST_OUTPUT_DIR).parent_path() / "zorvo-server").string();
}

// The real program, with its log read from a pipe; killed if a test leaves it running.
class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> args) {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> all = {serverBinary(), "--resources",
                                        std::string(ZORVO_SOURCE_DIR) + "/resources"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) _pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        _log = pipeFds[0];
        ::fcntl(_log, F_SETFL, O_NONBLOCK);
    }
    ~ServerProcess() {
        if (_pid > 0 && !_exited) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
        if (_log >= 0) ::close(_log);
    }

    bool running() const { return _pid > 0; }
    pid_t pid() const { return _pid; }

    // Reads the log until the line naming the game port, within the time.
    int waitForPort(int timeoutMs = 10000) {
        const int64_t end = nowMs() + timeoutMs;
        while (nowMs() < end) {
            readLog();
            const size_t at = _text.find("game port udp ");
            if (at != std::string::npos) {
                const size_t colon = _text.find(':', at + 14);
                const size_t comma = _text.find(',', colon);
                if (colon != std::string::npos && comma != std::string::npos)
                    return std::stoi(_text.substr(colon + 1, comma - colon - 1));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    // The exit code, or -1 when it has not ended within the time (or died by a signal).
    int waitForExit(int timeoutMs = 10000) {
        const int64_t end = nowMs() + timeoutMs;
        while (nowMs() < end) {
            int status = 0;
            if (::waitpid(_pid, &status, WNOHANG) == _pid) {
                _exited = true;
                readLog();
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            readLog();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    const std::string& log() {
        readLog();
        return _text;
    }

private:
    void readLog() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(_log, buffer, sizeof buffer);
            if (n <= 0) break;
            _text.append(buffer, static_cast<size_t>(n));
        }
    }

    pid_t _pid = -1;
    int _log = -1;
    bool _exited = false;
    std::string _text;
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
