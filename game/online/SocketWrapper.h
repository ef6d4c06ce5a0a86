#pragma once

#include "game/online/protocol.h"
#include "zorvo_deploy.h"

#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {
class WebSocketClient;
}

// The client's one channel to the game server: a non-blocking UDP/IPv4 socket, a receive loop
// that hands every datagram from the server to one handler, and the latency probe (ping, pong,
// latency report) with the automatic ping schedule used while a match is being set up. It knows
// no message beyond the ping bytes. Main thread only; the socket is polled, never waited on.
//
// The transport follows the server's address: a host (and port) is the game port over UDP; a
// URL "ws://host:port/play" is the server's WebSocket door, each datagram one binary message
// (nothing is lost there, and nothing here depends on loss). In the browser, which has no UDP,
// it is always the door: the URL given, else the page's "?server=" parameter, else the page's
// own origin at /play.
class SocketWrapper {
public:
    // Receives every datagram from the server; the bytes are valid only during the call.
    using MessageHandler = std::function<void(const uint8_t* bytes, int length)>;
    // Wall-clock milliseconds; only differences matter.
    using Clock = std::function<int64_t()>;

    // The game server new transports talk to: the compiled deployment address, which the
    // --server flag replaces through setDefaultServer().
    inline static std::string SERV_ADDR = deploy::SERVER_HOST;
    inline static uint16_t SERV_PORT = static_cast<uint16_t>(deploy::SERVER_PORT);
    // Receive buffer, and so the largest datagram taken in whole (16834, not 16384).
    static constexpr int BUFFER_SIZE = static_cast<int>(protocol::MAX_DATAGRAM);

    static constexpr uint16_t HANDSHAKE_INTERVAL_MS = 1000;
    static constexpr uint16_t KEEP_ALIVE_INTERVAL_MS = 7000;
    // Handshake pings sent before a retry is refused: at most three go out without a pong.
    static constexpr int32_t HANDSHAKE_RETRIES = 2;

    // A transport without a socket, aimed at SERV_ADDR:SERV_PORT.
    explicit SocketWrapper(Clock clock = {});
    // Closes the socket and drops the handler. Safe from inside the handler: the drain that is
    // running stops without touching the transport again.
    ~SocketWrapper();
    SocketWrapper(const SocketWrapper&) = delete;
    SocketWrapper& operator=(const SocketWrapper&) = delete;

    // host as dotted IPv4 or a name looked up for IPv4; nullopt when it does not resolve.
    static std::optional<sockaddr_in> resolve(const std::string& host, uint16_t port);
    // Points transports created from now on at host:port, or at a ws:// URL (its port is the
    // URL's). False, changing nothing, when the host does not resolve, the URL does not parse
    // or the port is 0.
    static bool setDefaultServer(const std::string& host, uint16_t port);
    // Whether this address names the WebSocket door rather than the UDP port.
    static bool isWebSocketAddress(const std::string& host);

    // Aims this transport at host:port (or a ws:// URL) from its next connect(). False,
    // changing nothing, when the port is 0 or the host is empty.
    bool setServer(const std::string& host, uint16_t port);
    const std::string& serverHost() const { return _serverHost; }
    uint16_t serverPort() const { return _serverPort; }

    // Opens a new socket in place of any earlier one (whose descriptor is closed), bound to any
    // interface and a system-chosen port, non-blocking, and resolves the server address. False
    // when any of that failed; sends and receives then fail quietly as before. Over WebSocket:
    // starts the connection (datagrams committed before it opens are sent once it does).
    bool connect();
    // Sends one datagram to the server. Counts a message out and adds the send result (negative
    // on failure) to the bytes sent; true when the whole datagram went.
    bool commit(const uint8_t* bytes, int length);
    bool commit(const protocol::Bytes& bytes);
    // Runs the handshake ping schedule when it is on, then takes in every waiting datagram and
    // hands those from the server to the handler. Datagrams from other sources are dropped.
    void recieve();

    // Records the time and sends a ping.
    void ping();
    // Records the time, measures the latency since the last ping (kept to 16 bits) and reports
    // it to the server.
    void onPong();
    void readyForHandshake();
    void handshakeComplete();
    uint16_t getLatency() const { return _latency; }

    // May be called from inside the handler: the datagrams that follow in the same drain go to
    // the new one. An empty handler makes the drain read and drop.
    void setMessageHandler(MessageHandler handler);

    uint32_t messagesIn() const { return _messagesIn; }
    uint32_t messagesOut() const { return _messagesOut; }
    int64_t bytesSent() const { return _bytesSent; }
    int64_t bytesReceived() const { return _bytesReceived; }
    // Datagrams dropped because they came from somewhere other than the server.
    uint32_t foreignDropped() const { return _foreignDropped; }
    int32_t handshakePings() const { return _handshakePings; }
    bool inHandshake() const { return _handshakeMode; }
    int64_t lastPingTime() const { return _lastPingTime; }
    int64_t lastPongTime() const { return _lastPongTime; }

    // The socket descriptor (over WebSocket: the connection's, once it has one), -1 without one.
    int descriptor() const;
    // Whether the transport is the WebSocket door.
    bool overWebSocket() const { return _webSocket != nullptr; }
    // The local port the system chose, 0 without a bound socket.
    uint16_t localPort() const;

private:
    void closeSocket();
    // Hands one datagram to the handler; false when the handler destroyed this transport.
    bool dispatch(const uint8_t* bytes, int length, bool& destroyed, bool* outerDestroyed);
    void sendPing(int64_t now);
    void runHandshakeRules();
    bool isFromServer(const sockaddr_in& from, socklen_t length) const;

    Clock _clock;
    MessageHandler _handler;
    std::string _serverHost;
    uint16_t _serverPort;
    sockaddr_in _serverAddress{};
    bool _hasServerAddress = false;
    int _socket = -1;
    std::unique_ptr<engine::WebSocketClient> _webSocket;

    uint32_t _messagesIn = 0;
    uint32_t _messagesOut = 0;
    int64_t _bytesSent = 0;
    int64_t _bytesReceived = 0;
    uint32_t _foreignDropped = 0;

    uint16_t _latency = 0;
    int64_t _lastPingTime = 0;
    int64_t _lastPongTime = 0;
    bool _pinged = false;
    bool _ponged = false;
    uint16_t _handshakeInterval = HANDSHAKE_INTERVAL_MS;
    uint16_t _keepAliveInterval = KEEP_ALIVE_INTERVAL_MS;
    bool _handshakeMode = false;
    int32_t _handshakePings = 0;

    // Set while a handler runs, so that a replacement from inside it is kept and a destruction
    // from inside it ends the drain.
    bool _dispatching = false;
    bool _handlerReplaced = false;
    bool* _destroyed = nullptr;

    std::array<uint8_t, BUFFER_SIZE> _buffer{};
};
