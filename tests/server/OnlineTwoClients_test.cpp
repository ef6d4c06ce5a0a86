#include "game/online/OnlineGame.h"
#include "game/online/SocketWrapper.h"
#include "tests/game/match/MatchFixture.h"
#include "tests/server/ServerHarness.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

using servertest::nowMs;

namespace {

// The real server program on a small arena (so that two creatures are always in each other's
// view), without bots. It runs as a process of its own: its rooms switch the simulation's
// globals while they step, which the match in this process reads.
class SmallArenaServer {
public:
    SmallArenaServer() {
        const std::filesystem::path out(ZORVO_TEST_OUTPUT_DIR);
        std::filesystem::create_directories(out);
        std::ifstream in(std::string(ZORVO_SOURCE_DIR) + "/resources/values/defaults.json");
        std::stringstream text;
        text << in.rdbuf();
        std::string tuning = text.str();
        const std::string key = "\"map_radius\": 10000";
        const size_t at = tuning.find(key);
        if (at == std::string::npos) return;
        tuning.replace(at, key.size(), "\"map_radius\": 500");
        _config = (out / "online-two-clients.json").string();
        std::ofstream(_config) << tuning;

        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args = {(out.parent_path() / "zorvo-server").string(),
                                         "--resources",
                                         std::string(ZORVO_SOURCE_DIR) + "/resources",
                                         "--config-file",
                                         _config,
                                         "--port",
                                         "0",
                                         "--http-port",
                                         "0",
                                         "--bots",
                                         "0",
                                         "--seed",
                                         "7",
                                         "--log-level",
                                         "info"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) _pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        _log = pipeFds[0];
        ::fcntl(_log, F_SETFL, O_NONBLOCK);
    }
    ~SmallArenaServer() {
        if (_pid > 0) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
        if (_log >= 0) ::close(_log);
    }
    SmallArenaServer(const SmallArenaServer&) = delete;
    SmallArenaServer& operator=(const SmallArenaServer&) = delete;

    // The game port from the log, or -1 when it is not named within the time.
    int waitForPort(int timeoutMs = 10000) {
        const int64_t end = nowMs() + timeoutMs;
        while (_pid > 0 && nowMs() < end) {
            char buffer[4096];
            ssize_t n = 0;
            while (_log >= 0 && (n = ::read(_log, buffer, sizeof buffer)) > 0)
                _text.append(buffer, static_cast<size_t>(n));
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
    const std::string& log() const { return _text; }

private:
    std::string _config;
    pid_t _pid = -1;
    int _log = -1;
    std::string _text;
};

class OnlineTwoClientsTest : public matchtest::MatchFixture {};

// The join over the match's own transport: HELLO, JOIN_REQUEST, JOIN, JOIN_ACCEPTED.
std::optional<protocol::JoinAccepted> joinOver(SocketWrapper& socket) {
    std::optional<protocol::JoinAccepted> accepted;
    bool asked = false;
    socket.setMessageHandler([&](const uint8_t* bytes, int length) {
        const auto n = static_cast<size_t>(length);
        protocol::JoinAccepted message;
        if (protocol::decode(bytes, n, message)) accepted = message;
        protocol::JoinRequest request;
        if (protocol::decode(bytes, n, request)) asked = true;
    });
    const int64_t end = nowMs() + 3000;
    socket.commit(protocol::encode(protocol::Hello{}));
    bool joined = false;
    while (!accepted && nowMs() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        socket.recieve();
        if (asked && !joined) {
            socket.commit(protocol::encode(protocol::Join{"Ann", 0}));
            joined = true;
        }
    }
    socket.setMessageHandler(nullptr);
    return accepted;
}

} // namespace

// One match of the game and one bare client in a room of the real server: each sees the
// other's creature move, and the match's bomb drop is carried out by the server, which the
// other client sees.
TEST_F(OnlineTwoClientsTest, EachClientSeesTheOtherMove) {
    SmallArenaServer server;
    const int port = server.waitForPort();
    ASSERT_GT(port, 0) << server.log();

    servertest::Client bea(static_cast<uint16_t>(port));
    ASSERT_TRUE(bea.join("Bea").has_value());

    auto socket = std::make_unique<SocketWrapper>();
    ASSERT_TRUE(socket->setServer("127.0.0.1", static_cast<uint16_t>(port)));
    ASSERT_TRUE(socket->connect());
    const std::optional<protocol::JoinAccepted> accepted = joinOver(*socket);
    ASSERT_TRUE(accepted.has_value());
    const uint16_t annId = accepted->playerId;
    engine::Scene* scene = OnlineGame::createScene(std::move(socket), *accepted);
    ASSERT_NE(scene, nullptr);
    director->runWithScene(scene);
    director->step(0.0f);
    auto* game = dynamic_cast<OnlineGame*>(scene->getChildren().front());
    ASSERT_NE(game, nullptr);

    // Both play for a while in real time; Bea reports nothing but asks for the state, so her
    // creature runs straight on as the server moves it.
    std::vector<engine::Vec2> beaSeenByAnn;
    std::vector<protocol::Snapshot> annSeenByBea;
    protocol::Snapshot beaAt;
    bool dropped = false;
    bool beaSawAnnsBomb = false;
    const int64_t end = nowMs() + 4000;
    int64_t last = nowMs();
    while (nowMs() < end && !game->hasEnded()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        const int64_t now = nowMs();
        director->step(static_cast<float>(now - last) / 1000.0f);
        last = now;

        bea.send(protocol::StateRequest{0, beaAt});
        while (auto d = bea.receive(0)) {
            protocol::StateUpdate update;
            if (!protocol::decode(d->data(), d->size(), update)) continue;
            for (const protocol::PlayerChange& c : update.players) {
                if (c.id == bea.playerId) beaAt = c.snapshot;
                if (c.id == annId && c.kind != protocol::KIND_REMOVED)
                    annSeenByBea.push_back(c.snapshot);
            }
            for (const protocol::BombRecord& b : update.bombs)
                beaSawAnnsBomb |= b.ownerId == annId && b.kind == protocol::KIND_ADDED;
        }
        bea.received.clear();

        if (!game->isActive()) continue;
        Player* beaInAnn = iocore::IOEngine::instance->_players.get(bea.playerId);
        if (beaInAnn && beaInAnn->getParent() == game)
            beaSeenByAnn.push_back(beaInAnn->getPosition());
        if (!dropped && now > end - 2000) {
            game->getLocalPlayer()->setMass(200000);
            game->onBombPress();
            dropped = true;
        }
    }
    ASSERT_FALSE(game->hasEnded());
    ASSERT_TRUE(game->isActive());

    ASSERT_GE(beaSeenByAnn.size(), 2u);
    EXPECT_GT(beaSeenByAnn.front().distance(beaSeenByAnn.back()), 20.0f);
    // Ann's creature as the server has it follows where her match moved it.
    ASSERT_GE(annSeenByBea.size(), 2u);
    const protocol::Snapshot& first = annSeenByBea.front();
    const protocol::Snapshot& lastSeen = annSeenByBea.back();
    EXPECT_GT(std::abs(first.x - lastSeen.x) + std::abs(first.y - lastSeen.y), 20);
    // The drop went to the server as an event, and the server laid the bomb for everyone.
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(beaSawAnnsBomb);
    // Every event the match sent has been answered by its key.
    EXPECT_TRUE(game->getPendingEvents().empty());
}
