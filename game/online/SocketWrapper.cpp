/*
 * Carries datagrams between the client and one server, over a UDP socket or a WebSocket
 * connection, behind one send call and one polled receive. connect() sets up one of the two and
 * drops the other; after that commit() and recieve() pick the path by whether the WebSocket object
 * exists. What arrives from the server goes through dispatch() to a single handler, which may
 * replace itself, reconnect or destroy the transport while it runs. Ping and pong times feed both
 * the latency figure and the handshake schedule, which advances only when recieve() is called.
 */
#include "game/online/SocketWrapper.h"

#include "engine/platform/Clock.h"
#include "engine/platform/WebSocketClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace {

// Where the browser build connects when it was given no ws:// URL: the page's "?server="
// parameter when it holds one, else the page's own origin at the door's path.
std::string pageServerUrl() {
#ifdef __EMSCRIPTEN__
    const char* url = emscripten_run_script_string(
        "(function(){var s=new URLSearchParams(location.search).get('server');"
        "if(s&&/^wss?:\\/\\//.test(s))return s;"
        "return (location.protocol==='https:'?'wss://':'ws://')+location.host+'/play';})()");
    // Copied at once, since Emscripten owns the returned buffer and may reuse it for the next
    // script call.
    return url ? std::string(url) : std::string();
#else
    return {};
#endif
}

} // namespace

// Calling an empty std::function throws, so a missing clock is replaced here and the other methods
// use _clock unchecked. The address is a copy: a later setDefaultServer() does not move this
// transport.
SocketWrapper::SocketWrapper(Clock clock)
    : _clock(clock ? std::move(clock) : Clock(engine::clock::wallMillis)), _serverHost(SERV_ADDR),
      _serverPort(SERV_PORT) {}

SocketWrapper::~SocketWrapper() {
    // The flag is a local of the innermost running recieve(), so it can still be read once this
    // object is gone.
    if (_destroyed) *_destroyed = true;
    closeSocket();
}

std::optional<sockaddr_in> SocketWrapper::resolve(const std::string& host, uint16_t port) {
    if (host.empty()) return std::nullopt;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // Dotted addresses need no lookup.
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1) return address;

    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo() from listing the same address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return std::nullopt;
    bool ok = false;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(sockaddr_in)) continue;
        // No service name was given, so the results hold no useful port; only the IP address is
        // taken and the port set above stays.
        address.sin_addr = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr;
        ok = true;
        break;
    }
    freeaddrinfo(found);
    if (!ok) return std::nullopt;
    return address;
}

bool SocketWrapper::isWebSocketAddress(const std::string& host) {
    return engine::WebSocketUrl::isWebSocketUrl(host);
}

bool SocketWrapper::setDefaultServer(const std::string& host, uint16_t port) {
    if (isWebSocketAddress(host)) {
        const std::optional<engine::WebSocketUrl> url = engine::WebSocketUrl::parse(host);
        if (!url) return false;
        SERV_ADDR = host;
        SERV_PORT = url->port;
        return true;
    }
    // Port 0 is tested first, which spares a lookup that may block. The host is kept as text, so
    // connect() resolves it again.
    if (port == 0 || !resolve(host, port)) return false;
    SERV_ADDR = host;
    SERV_PORT = port;
    return true;
}

bool SocketWrapper::setServer(const std::string& host, uint16_t port) {
    if (isWebSocketAddress(host)) {
        const std::optional<engine::WebSocketUrl> url = engine::WebSocketUrl::parse(host);
        if (!url) return false;
        port = url->port;
    }
    // The host is not looked up here; one that does not resolve is accepted and makes connect()
    // return false.
    if (host.empty() || port == 0) return false;
    _serverHost = host;
    _serverPort = port;
    return true;
}

void SocketWrapper::closeSocket() {
    // The descriptor is set to -1 afterwards, so a second call cannot close a number the system
    // has since given to something else.
    if (_socket >= 0) ::close(_socket);
    _socket = -1;
    _webSocket.reset();
}

int SocketWrapper::descriptor() const {
    return _webSocket ? _webSocket->descriptor() : _socket;
}

bool SocketWrapper::connect() {
#ifdef __EMSCRIPTEN__
    const bool overWebSocket = true;
#else
    const bool overWebSocket = isWebSocketAddress(_serverHost);
#endif
    if (overWebSocket) {
        closeSocket();
        _hasServerAddress = false;
        // In the browser a host that is not a WebSocket address is passed over, and the page
        // decides the URL.
        const std::string url = isWebSocketAddress(_serverHost) ? _serverHost : pageServerUrl();
        _webSocket = std::make_unique<engine::WebSocketClient>();
        return _webSocket->open(url);
    }
    // The new socket is opened before the old one is closed, so it never reuses the old number.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    bool ok = fd >= 0;
    if (ok) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        local.sin_port = 0;
        ok = ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
        const int flags = ::fcntl(fd, F_GETFL, 0);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
            // A blocking socket would stall the frame loop; better none at all.
            ::close(fd);
            fd = -1;
            ok = false;
        }
    }
    closeSocket();
    _socket = fd;

    const std::optional<sockaddr_in> server = resolve(_serverHost, _serverPort);
    // Without an address commit() sends nothing over UDP and isFromServer() turns every sender
    // away.
    _hasServerAddress = server.has_value();
    _serverAddress = server.value_or(sockaddr_in{});
    return ok && _hasServerAddress;
}

bool SocketWrapper::commit(const uint8_t* bytes, int length) {
    // Stays -1 when no send is tried, so that case counts like a failed sendto(). An empty
    // datagram is allowed, and only then may bytes be null.
    ssize_t result = -1;
    if (_webSocket) {
        if (length >= 0 && (bytes != nullptr || length == 0) &&
            _webSocket->send(bytes, static_cast<size_t>(length)))
            result = length;
    } else if (_socket >= 0 && _hasServerAddress && length >= 0 &&
               (bytes != nullptr || length == 0)) {
        result =
            ::sendto(_socket, bytes, static_cast<size_t>(length), 0,
                     reinterpret_cast<const sockaddr*>(&_serverAddress), sizeof _serverAddress);
    }
    _bytesSent += result;
    ++_messagesOut;
    return result == length;
}

bool SocketWrapper::commit(const protocol::Bytes& bytes) {
    return commit(bytes.data(), static_cast<int>(bytes.size()));
}

bool SocketWrapper::isFromServer(const sockaddr_in& from, socklen_t length) const {
    // The socket is bound but not connected, so UDP delivers datagrams from anyone and the sender
    // must be compared. Both sides are in network byte order.
    return _hasServerAddress && length >= sizeof(sockaddr_in) && from.sin_family == AF_INET &&
           from.sin_port == _serverAddress.sin_port &&
           from.sin_addr.s_addr == _serverAddress.sin_addr.s_addr;
}

void SocketWrapper::recieve() {
    // The schedule runs before the drain, so a pong handled below counts from the next call on.
    if (_handshakeMode) runHandshakeRules();

    // Set by the destructor when a handler destroys this transport mid-drain.
    bool destroyed = false;
    // Drains nest when a handler calls recieve(). The outer flag is kept so that a destruction
    // noticed by the inner drain can be passed outwards.
    bool* const outerDestroyed = _destroyed;
    _destroyed = &destroyed;

    if (_webSocket) {
        _webSocket->poll();
        std::vector<uint8_t> message;
        // The pointer is tested on every pass because a handler may call connect(), which replaces
        // or drops the connection.
        while (_webSocket && _webSocket->next(message)) {
            // The server's door sends nothing longer; what would be cut over UDP is cut alike.
            const int n = static_cast<int>(std::min<size_t>(message.size(), _buffer.size()));
            if (n == 0) continue;
            std::memcpy(_buffer.data(), message.data(), static_cast<size_t>(n));
            if (!dispatch(_buffer.data(), n, destroyed, outerDestroyed)) return;
        }
    }
    while (_socket >= 0) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(_socket, _buffer.data(), _buffer.size(), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        // Nothing waiting, an error or an empty datagram ends the drain.
        if (n <= 0) break;
        if (!isFromServer(from, fromLength)) {
            ++_foreignDropped;
            continue;
        }
        if (!dispatch(_buffer.data(), static_cast<int>(n), destroyed, outerDestroyed)) return;
    }
    _destroyed = outerDestroyed;
}

bool SocketWrapper::dispatch(const uint8_t* bytes, int n, bool& destroyed, bool* outerDestroyed) {
    // Without a handler the datagram is dropped and not counted as received.
    if (!_handler) return true;
    _bytesReceived += n;
    ++_messagesIn;

    // The handler runs from a local so that replacing it, or destroying the transport, from
    // inside the call never destroys the function that is running.
    MessageHandler current = std::move(_handler);
    _handler = nullptr;
    const bool wasDispatching = _dispatching;
    _dispatching = true;
    _handlerReplaced = false;
    current(bytes, n);
    // This test must come before any member is touched, as the object may no longer exist.
    if (destroyed) {
        if (outerDestroyed) *outerDestroyed = true;
        return false;
    }
    _dispatching = wasDispatching;
    // A handler that set an empty one has replaced itself too, so nothing is put back then.
    if (!_handlerReplaced) _handler = std::move(current);
    _handlerReplaced = false;
    return true;
}

void SocketWrapper::setMessageHandler(MessageHandler handler) {
    _handler = std::move(handler);
    if (_dispatching) _handlerReplaced = true;
}

void SocketWrapper::sendPing(int64_t now) {
    // Recorded whether or not the send succeeds, so a failed ping also waits out the interval
    // before the next one.
    _lastPingTime = now;
    _pinged = true;
    commit(protocol::encode(protocol::Ping{}));
}

void SocketWrapper::ping() {
    sendPing(_clock());
}

void SocketWrapper::onPong() {
    const int64_t now = _clock();
    _lastPongTime = now;
    _ponged = true;
    // A pong with no ping before it measures nothing; the last latency stands.
    if (_pinged) _latency = static_cast<uint16_t>(static_cast<uint64_t>(now - _lastPingTime));
    commit(protocol::encode(protocol::LatencyReport{_latency}));
}

void SocketWrapper::readyForHandshake() {
    _handshakeMode = true;
    _handshakeInterval = HANDSHAKE_INTERVAL_MS;
}

void SocketWrapper::handshakeComplete() {
    _handshakeMode = false;
}

void SocketWrapper::runHandshakeRules() {
    const int64_t now = _clock();
    if (!_pinged) {
        sendPing(now);
        ++_handshakePings;
        return;
    }
    // A pong in the same millisecond as the ping answers it: with a strict comparison such a
    // pair would match neither rule and stop the pings for good.
    const bool answered = _ponged && _lastPongTime >= _lastPingTime;
    if (!answered) {
        // The first ping made the count 1, so polls at 0, 1001 and 2002 ms each send one and bring
        // it to 3. Silence after that sends no more.
        if (now - _lastPingTime > _handshakeInterval && _handshakePings <= HANDSHAKE_RETRIES) {
            sendPing(now);
            ++_handshakePings;
        }
    } else if (now - _lastPingTime > _keepAliveInterval) {
        // Keep-alive pings are not added to the handshake count, so they use up no retries.
        sendPing(now);
    }
}

uint16_t SocketWrapper::localPort() const {
    const int fd = descriptor();
    if (fd < 0) return 0;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // connect() binds to port 0, so the number the system chose has to be read back.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return ntohs(local.sin_port);
}
