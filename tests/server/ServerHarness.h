#pragma once

// Helpers of the server suite: a server running in this process on a thread of its own, and
// real UDP clients on 127.0.0.1 that speak through the shared codec. Every wait is bounded.

#include "engine/platform/WebSocketClient.h"
#include "game/online/SocketWrapper.h"
#include "game/online/protocol.h"
#include "server/Server.h"
#include "server/ServerConfig.h"
#include "support/ChildProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace servertest {

using protocol::Bytes;

inline int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Settings for a test server: every port (UDP, web service, WebSocket door) chosen by the system,
// the shipped resources, a fixed seed, quiet logs, and limits generous enough that only the test's
// own choices bite.
inline server::ServerConfig testConfig() {
    server::ServerConfig config;
    config.port = 0;
    config.httpPort = 0;
    config.wsPort = 0;
    config.resources = std::string(ZORVO_SOURCE_DIR) + "/resources";
    config.seed = 12345;
    config.logLevel = server::Log::Level::Warn;
    config.bots = 6;
    config.drainMs = 300;
    server::resolveResourcePaths(&config);
    return config;
}

// Polls until the predicate holds or the time is up; true when it held.
// The join over a match's own transport (HELLO, JOIN_REQUEST, JOIN, JOIN_ACCEPTED), each step
// sent again until answered, so that a lossy link does not end it: the server answers a
// repeated HELLO or JOIN of a source alike.
inline std::optional<protocol::JoinAccepted> joinOver(SocketWrapper& socket, int timeoutMs) {
    std::optional<protocol::JoinAccepted> accepted;
    bool asked = false;
    socket.setMessageHandler([&](const uint8_t* bytes, int length) {
        const auto n = static_cast<size_t>(length);
        protocol::JoinAccepted message;
        if (protocol::decode(bytes, n, message)) accepted = message;
        protocol::JoinRequest request;
        if (protocol::decode(bytes, n, request)) asked = true;
    });
    const int64_t end = nowMs() + timeoutMs;
    int64_t nextSend = 0;
    while (!accepted && nowMs() < end) {
        if (nowMs() >= nextSend) {
            socket.commit(asked ? protocol::encode(protocol::Join{"Ann", 0})
                                : protocol::encode(protocol::Hello{}));
            nextSend = nowMs() + 200;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        socket.recieve();
    }
    socket.setMessageHandler(nullptr);
    return accepted;
}

inline bool eventually(const std::function<bool()>& predicate, int timeoutMs = 3000) {
    const int64_t end = nowMs() + timeoutMs;
    while (nowMs() < end) {
        if (predicate()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return predicate();
}

// A server in this process, serving on its own thread until the harness goes.
class RunningServer {
public:
    explicit RunningServer(server::ServerConfig config = testConfig())
        : _server(std::make_unique<server::Server>(std::move(config))) {
        std::string error;
        _started = _server->start(&error) == server::Server::Start::Ok;
        EXPECT_TRUE(_started) << error;
        if (_started) _thread = std::thread([this] { _exitCode = _server->run(); });
    }
    ~RunningServer() { stop(); }
    RunningServer(const RunningServer&) = delete;
    RunningServer& operator=(const RunningServer&) = delete;

    // Drains and waits for the loop to end.
    int stop() {
        if (_thread.joinable()) {
            _server->requestDrain();
            _thread.join();
        }
        return _exitCode;
    }

    bool started() const { return _started; }
    uint16_t udpPort() const { return static_cast<uint16_t>(_server->udpPort()); }
    int httpPort() const { return _server->httpPort(); }
    uint16_t wsPort() const { return static_cast<uint16_t>(_server->wsPort()); }
    server::Health::Figures figures() const { return _server->health().figures(); }
    server::Server& get() { return *_server; }

private:
    std::unique_ptr<server::Server> _server;
    std::thread _thread;
    bool _started = false;
    int _exitCode = -1;
};

// A u32 as the wire carries it (big-endian), as event keys and pellet ids are.
inline Bytes wireU32(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// A client event the server answers by its key: the key leads the event's own bytes and `more`
// follows it.
inline protocol::SnapshotMessage
keyedEvent(uint8_t kind, uint32_t key, const protocol::Snapshot& at = {}, const Bytes& more = {}) {
    protocol::SnapshotMessage m{kind, 0, at, wireU32(key)};
    m.own.insert(m.own.end(), more.begin(), more.end());
    return m;
}

// One client socket, UDP or a connection to the WebSocket door. It keeps what arrived and counts
// bytes both ways.
class Client {
public:
    struct OverWebSocket {};

    explicit Client(uint16_t serverPort, const char* localAddress = "127.0.0.1")
        : _serverPort(serverPort) {
        _fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, localAddress, &local.sin_addr);
        EXPECT_EQ(::bind(_fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    }
    // A connection to the door at ws://127.0.0.1:wsPort/play (its own port or the web
    // service's), open (or failed) on return.
    Client(OverWebSocket, uint16_t wsPort, int timeoutMs = 2000)
        : _serverPort(wsPort), _ws(std::make_unique<engine::WebSocketClient>()) {
        _ws->open("ws://127.0.0.1:" + std::to_string(wsPort) + "/play");
        const int64_t end = nowMs() + timeoutMs;
        while (_ws->state() == engine::WebSocketClient::State::Connecting && nowMs() < end) {
            _ws->poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~Client() {
        if (_fd >= 0) ::close(_fd);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // The door connection, for its state and close reason; null over UDP.
    engine::WebSocketClient* webSocket() { return _ws.get(); }

    void send(const Bytes& bytes) {
        if (_ws) {
            _ws->send(bytes.data(), bytes.size());
            _ws->poll();
            bytesSent += bytes.size();
            return;
        }
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(_serverPort);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        bytesSent += bytes.size();
    }
    template <class M> void send(const M& message) { send(protocol::encode(message)); }

    // The next datagram within the time, or nothing.
    std::optional<Bytes> receive(int timeoutMs) {
        if (_ws) return receiveMessage(timeoutMs);
        pollfd p{_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
        Bytes buffer(65536);
        const ssize_t n = ::recv(_fd, buffer.data(), buffer.size(), 0);
        if (n < 0) return std::nullopt;
        buffer.resize(static_cast<size_t>(n));
        bytesReceived += buffer.size();
        received.push_back(buffer);
        return buffer;
    }

    // Reads until a datagram of the type arrives (others are kept in `received`).
    std::optional<Bytes> waitFor(uint8_t type, int timeoutMs = 2000) {
        const int64_t end = nowMs() + timeoutMs;
        while (nowMs() < end) {
            auto d = receive(static_cast<int>(std::max<int64_t>(1, end - nowMs())));
            if (d && !d->empty() && (*d)[0] == type) return d;
        }
        return std::nullopt;
    }
    // Reads until a message of type M that the predicate accepts arrives.
    template <class M>
    std::optional<M> waitFor(uint8_t type, const std::function<bool(const M&)>& accept,
                             int timeoutMs = 2000) {
        const int64_t end = nowMs() + timeoutMs;
        while (nowMs() < end) {
            auto d = waitFor(type, static_cast<int>(std::max<int64_t>(1, end - nowMs())));
            M message;
            if (d && protocol::decode(d->data(), d->size(), message) && accept(message))
                return message;
        }
        return std::nullopt;
    }
    // Reads until the server's answer (approval or refusal) to the event of this kind and key
    // arrives.
    std::optional<protocol::EventAck> waitForAck(uint8_t kind, uint32_t key, int timeoutMs = 2000) {
        const int64_t end = nowMs() + timeoutMs;
        while (nowMs() < end) {
            auto d = receive(static_cast<int>(std::max<int64_t>(1, end - nowMs())));
            protocol::EventAck ack;
            if (d && protocol::decode(d->data(), d->size(), ack) && ack.eventKind == kind &&
                ack.eventKey == key)
                return ack;
        }
        return std::nullopt;
    }
    // Reads everything that arrives within the time.
    void drain(int timeoutMs) {
        const int64_t end = nowMs() + timeoutMs;
        while (nowMs() < end) receive(static_cast<int>(std::max<int64_t>(1, end - nowMs())));
    }
    std::vector<Bytes> ofType(uint8_t type) const {
        std::vector<Bytes> out;
        for (const Bytes& d : received)
            if (!d.empty() && d[0] == type) out.push_back(d);
        return out;
    }

    // HELLO, JOIN_REQUEST, JOIN, JOIN_ACCEPTED, then the proof that this source hears the
    // server (see prove()), as a client's first state requests and acknowledgement give it.
    std::optional<protocol::JoinAccepted> join(const std::string& name, uint8_t skin = 1) {
        auto accepted = joinUnproven(name, skin);
        if (!accepted || !prove()) return std::nullopt;
        return accepted;
    }
    // HELLO, JOIN_REQUEST, JOIN, JOIN_ACCEPTED only.
    std::optional<protocol::JoinAccepted> joinUnproven(const std::string& name, uint8_t skin = 1) {
        send(protocol::Hello{});
        if (!waitFor(protocol::toClient::JOIN_REQUEST)) return std::nullopt;
        send(protocol::Join{name, skin});
        auto reply = waitFor(protocol::toClient::JOIN_ACCEPTED);
        if (!reply) return std::nullopt;
        protocol::JoinAccepted accepted;
        if (!protocol::decode(reply->data(), reply->size(), accepted)) return std::nullopt;
        playerId = accepted.playerId;
        return accepted;
    }
    // State requests until a STATE_UPDATE comes (a session that has not shown it hears the
    // server is answered only as far as the bytes it sent pay for), then the newest update's
    // sequence number echoed in an UPDATE_ACK: the session counts from then on. A request is
    // repeated when its answer is slow, and on a loaded machine the server may answer several
    // at once; it takes only one of the two latest updates as proof, so the acknowledgement
    // waits until every answer is in (see settle()) and names the newest, as a client
    // acknowledges each newer update it gets. None of them is left to arrive later either, where
    // it would be taken for an answer to what the test sends next.
    bool prove(int timeoutMs = 2000) {
        const int64_t end = nowMs() + timeoutMs;
        while (nowMs() < end) {
            send(protocol::StateRequest{0, {}});
            auto reply = waitFor(protocol::toClient::STATE_UPDATE, 30);
            protocol::StateUpdate update;
            if (!reply || !protocol::decode(reply->data(), reply->size(), update)) continue;
            uint32_t newest = update.sequence;
            const size_t heard = received.size();
            settle(static_cast<int>(std::max<int64_t>(1, end - nowMs())));
            for (size_t i = heard; i < received.size(); ++i) {
                protocol::StateUpdate later;
                if (protocol::decode(received[i].data(), received[i].size(), later) &&
                    static_cast<int32_t>(later.sequence - newest) > 0)
                    newest = later.sequence;
            }
            send(protocol::UpdateAck{0, newest});
            return true;
        }
        return false;
    }

    // A PING, then reading until its PONG, which is not kept: whatever the server sent this
    // source before has arrived by then, since it answers a source's datagrams in order and
    // loopback keeps that order.
    bool settle(int timeoutMs = 2000) {
        send(protocol::Ping{});
        if (!waitFor(protocol::toClient::PONG, timeoutMs)) return false;
        received.pop_back();
        return true;
    }

    // A STATE_REQUEST at the snapshot and the STATE_UPDATE that answers it.
    std::optional<protocol::StateUpdate> requestState(const protocol::Snapshot& at,
                                                      int timeoutMs = 2000) {
        send(protocol::StateRequest{0, at});
        auto reply = waitFor(protocol::toClient::STATE_UPDATE, timeoutMs);
        protocol::StateUpdate update;
        if (!reply || !protocol::decode(reply->data(), reply->size(), update)) return std::nullopt;
        return update;
    }

    std::vector<Bytes> received;
    size_t bytesSent = 0;
    size_t bytesReceived = 0;
    uint16_t playerId = 0;

private:
    std::optional<Bytes> receiveMessage(int timeoutMs) {
        const int64_t end = nowMs() + timeoutMs;
        Bytes message;
        for (;;) {
            _ws->poll();
            if (_ws->next(message)) {
                bytesReceived += message.size();
                received.push_back(message);
                return message;
            }
            const int64_t left = end - nowMs();
            if (left <= 0 || _ws->state() == engine::WebSocketClient::State::Closed)
                return std::nullopt;
            pollfd p{_ws->descriptor(), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 5)));
        }
    }

    int _fd = -1;
    uint16_t _serverPort;
    std::unique_ptr<engine::WebSocketClient> _ws;
};

// The record of a creature in an update, if it has one.
inline const protocol::PlayerChange* findPlayer(const protocol::StateUpdate& update, uint16_t id) {
    for (const protocol::PlayerChange& change : update.players)
        if (change.id == id) return &change;
    return nullptr;
}

// The real server program on a small arena, so that every creature is always in every other's
// view, in one room. It runs as a process of its own: its rooms switch the simulation's globals
// while they step, which a match in the test process (or a client process) reads.
class SmallArenaServer {
public:
    struct Options {
        int radius = 500;
        int bots = 0; // creatures kept in the room, players included
        int seed = 7;
        int port = 0; // the game port; 0 lets the system choose
        // Bots that never lay a bomb and start as small as players, so that only the test's
        // own bombs kill.
        bool peacefulBots = false;
        // More flags for the program, after the harness's own (a later flag wins).
        std::vector<std::string> flags;
        // Tuning keys of the shipped document set to other values (key, value as JSON). The
        // small arena keeps the food its tests were measured with rather than following the
        // shipped tuning: with denser, richer food every creature's score changes so often that
        // two boards taken a moment apart rarely agree, and a view under loss strays further.
        std::vector<std::pair<std::string, std::string>> tuning = {
            {"food_per_chunk", "15"}, {"food_spawn_amount", "10"}, {"food_map_max_value", "5"}};
    };

    SmallArenaServer() : SmallArenaServer(Options{}) {}
    explicit SmallArenaServer(Options options) {
        const std::filesystem::path out(ZORVO_TEST_OUTPUT_DIR);
        std::filesystem::create_directories(out);
        std::ifstream in(std::string(ZORVO_SOURCE_DIR) + "/resources/values/defaults.json");
        std::stringstream text;
        text << in.rdbuf();
        _tuning = text.str();
        if (!setTuning("map_radius", std::to_string(options.radius))) return;
        for (const auto& [key, value] : options.tuning)
            if (!setTuning(key, value)) return;
        if (options.peacefulBots &&
            !(setTuning("ai_food_max", "0") && setTuning("ai_drop_bomb_flee", "0") &&
              setTuning("ai_bomb_drop_dist_min", "0.0") &&
              setTuning("ai_bomb_drop_dist_max", "0.0")))
            return;
        // One file per server: cases of other processes may run at the same time.
        _config = (out / ("small-arena-" + std::to_string(::getpid()) + "-" +
                          std::to_string(reinterpret_cast<uintptr_t>(this) & 0xFFFFFF) + ".json"))
                      .string();
        std::ofstream(_config) << _tuning;

        testsupport::ChildProcess::Options streams;
        streams.errors = testsupport::ChildProcess::Stream::Pipe;
        std::vector<std::string> args{(out.parent_path() / "zorvo-server").string(),
                                      "--resources",
                                      std::string(ZORVO_SOURCE_DIR) + "/resources",
                                      "--config-file",
                                      _config,
                                      "--address",
                                      "127.0.0.1",
                                      "--port",
                                      std::to_string(options.port),
                                      "--http-address",
                                      "127.0.0.1",
                                      "--http-port",
                                      "0",
                                      "--rooms",
                                      "1",
                                      "--bots",
                                      std::to_string(options.bots),
                                      "--seed",
                                      std::to_string(options.seed),
                                      "--log-level",
                                      "info"};
        args.insert(args.end(), options.flags.begin(), options.flags.end());
        _process = std::make_unique<testsupport::ChildProcess>(args, streams);
    }
    ~SmallArenaServer() {
        _process.reset();
        if (!_config.empty()) {
            std::error_code ignored;
            std::filesystem::remove(_config, ignored);
        }
    }
    SmallArenaServer(const SmallArenaServer&) = delete;
    SmallArenaServer& operator=(const SmallArenaServer&) = delete;

    // The game port from the log, or -1 when it is not named within the time.
    int waitForPort(int timeoutMs = 10000) {
        const int64_t end = nowMs() + timeoutMs;
        while (_process && _process->started() && nowMs() < end) {
            const std::string& text = _process->errorText();
            const size_t at = text.find("game port udp ");
            if (at != std::string::npos) {
                const size_t colon = text.find(':', at + 14);
                const size_t comma = text.find(',', colon);
                if (colon != std::string::npos && comma != std::string::npos)
                    return std::stoi(text.substr(colon + 1, comma - colon - 1));
            }
            if (_process->waitForExit(0)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    // The web service's port from the log (where the WebSocket door is, at /play), or -1.
    int waitForHttpPort(int timeoutMs = 10000) {
        const int64_t end = nowMs() + timeoutMs;
        while (_process && _process->started() && nowMs() < end) {
            const std::string& text = _process->errorText();
            const std::string mark = "web service http 127.0.0.1:";
            const size_t at = text.find(mark);
            if (at != std::string::npos && text.find(',', at + mark.size()) != std::string::npos)
                return std::stoi(text.substr(at + mark.size()));
            if (_process->waitForExit(0)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    std::string log() { return _process ? _process->errorText() : std::string(); }
    bool started() const { return _process && _process->started(); }
    // The tuning document the server plays by, as clients cache it ("cfg.json").
    const std::string& tuning() const { return _tuning; }

private:
    // Replaces the value of a top-level tuning key of the shipped document (one per line).
    bool setTuning(const std::string& key, const std::string& value) {
        const std::string name = "\"" + key + "\": ";
        const size_t at = _tuning.find(name);
        if (at == std::string::npos) return false;
        const size_t from = at + name.size();
        const size_t end = _tuning.find_first_of(",\n", from);
        if (end == std::string::npos) return false;
        _tuning.replace(from, end - from, value);
        return true;
    }

    std::string _tuning;
    std::string _config;
    std::unique_ptr<testsupport::ChildProcess> _process;
};

} // namespace servertest
