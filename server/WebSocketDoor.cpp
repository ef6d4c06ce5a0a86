#include "server/WebSocketDoor.h"

#include "engine/platform/Clock.h"
#include "server/Log.h"

#include <arpa/inet.h>
#include <libwebsockets.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

namespace server {

namespace {

constexpr int64_t SWEEP_MS = 250;
// How long an address's pace of new connections is remembered after its last one.
constexpr int64_t OPENINGS_KEPT_MS = 10000;
// After stop() has asked every connection to close, how long the close frames get.
constexpr int64_t CLOSE_GRACE_MS = 250;

int secondsOf(int ms) {
    return std::max(1, (ms + 999) / 1000);
}

// The IPv4 address (host order) of a peer, also when it came as an IPv4-mapped IPv6 address;
// 0 for anything else.
uint32_t ipv4Of(const sockaddr_storage& peer, uint16_t* port) {
    if (peer.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(peer);
        *port = ntohs(a.sin_port);
        return ntohl(a.sin_addr.s_addr);
    }
    if (peer.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(peer);
        *port = ntohs(a.sin6_port);
        if (IN6_IS_ADDR_V4MAPPED(&a.sin6_addr)) {
            uint32_t v4 = 0;
            std::memcpy(&v4, a.sin6_addr.s6_addr + 12, 4);
            return ntohl(v4);
        }
    }
    return 0;
}

std::string header(lws* wsi, lws_token_indexes token) {
    const int length = lws_hdr_total_length(wsi, token);
    if (length <= 0 || length > 1024) return {};
    std::string value(static_cast<size_t>(length) + 1, '\0');
    if (lws_hdr_copy(wsi, value.data(), length + 1, token) < 0) return {};
    value.resize(static_cast<size_t>(length));
    return value;
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The origin a page at this Host would have, without its scheme: the Host header itself.
bool sameOrigin(const std::string& origin, const std::string& host) {
    const std::string o = lowered(origin);
    for (const char* scheme : {"http://", "https://"}) {
        const size_t n = std::strlen(scheme);
        if (o.compare(0, n, scheme) == 0) return !host.empty() && o.substr(n) == lowered(host);
    }
    return false;
}

void logLine(int level, const char* line) {
    std::string text(line);
    // The library says this at its error level on every adopted connection; it is no error.
    if (text.find("adopt_socket_readbuf: calling service") != std::string::npos) return;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    Log::warn("websocket: " + text);
}

const lws_protocols PROTOCOLS[] = {
    {WebSocketDoor::SUBPROTOCOL,
     [](lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
         return WebSocketDoor::callback(wsi, static_cast<int>(reason), user, in, len);
     },
     sizeof(SourceKey), 4096, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0}};

} // namespace

struct WebSocketDoor::Link {
    lws* wsi = nullptr;
    SourceKey key = 0;
    std::deque<std::vector<uint8_t>> outbox; // each with LWS_PRE bytes of room before it
    size_t queuedBytes = 0;
    size_t arrivalsWaiting = 0;
    std::vector<uint8_t> partial; // the message being received, fragments so far
    bool closing = false;
    uint16_t closeStatus = 0;
    std::string closeReason;
    int64_t lastHeardMs = 0;
    int64_t timeoutSetMs = 0;
};

WebSocketDoor::WebSocketDoor(Limits limits) : _limits(std::move(limits)) {}

WebSocketDoor::~WebSocketDoor() {
    stop();
}

bool WebSocketDoor::listen(const std::string& address, int port, std::string* error) {
    _wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (_wakeFd < 0) {
        *error = "cannot make the WebSocket door's wake-up descriptor";
        return false;
    }
    lws_set_log_level(LLL_ERR, logLine);
    lws_context_creation_info info{};
    info.port = port < 0 ? CONTEXT_PORT_NO_LISTEN_SERVER : port;
    info.iface = port < 0 ? nullptr : address.c_str();
    info.protocols = PROTOCOLS;
    info.options = LWS_SERVER_OPTION_DISABLE_IPV6;
    info.user = this;
    info.timeout_secs = static_cast<unsigned>(secondsOf(_limits.handshakeTimeoutMs));
    info.timeout_secs_ah_idle = info.timeout_secs;
    // Every connection still in its handshake may hold a header table; the cap on those keeps
    // this pool from running dry for a newcomer.
    info.max_http_header_pool =
        static_cast<unsigned short>(std::clamp(_limits.connections, 16, 4096));
    info.fd_limit_per_thread = static_cast<unsigned>(_limits.connections + 64);
    _context = lws_create_context(&info);
    if (!_context) {
        *error = "cannot open the WebSocket door on " + address + ":" + std::to_string(port);
        return false;
    }
    _vhost = lws_get_vhost_by_name(_context, "default");
    _port = _vhost && port >= 0 ? lws_get_vhost_listen_port(_vhost) : 0;
    if (!_vhost || (port >= 0 && _port <= 0)) {
        lws_context_destroy(_context);
        _context = nullptr;
        *error =
            "cannot listen for WebSocket connections on " + address + ":" + std::to_string(port);
        return false;
    }
    _thread = std::thread([this] { run(); });
    return true;
}

void WebSocketDoor::run() {
    pthread_setname_np(pthread_self(), "zorvo-ws-door");
    // The library wakes for every connection's own deadlines and for every datagram queued;
    // the handshake book-keeping is swept between its turns.
    while (!_stopping.load()) {
        lws_service(_context, 0);
        const int64_t now = engine::clock::wallMillis();
        if (now >= _nextSweepMs) {
            sweepHandshakes(now);
            _nextSweepMs = now + SWEEP_MS;
        }
    }
    lws_context_destroy(_context);
    _context = nullptr;
}

void WebSocketDoor::stop() {
    if (!_thread.joinable()) {
        if (_wakeFd >= 0) ::close(_wakeFd);
        _wakeFd = -1;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (auto& [key, link] : _links) closeLocked(*link, GOING_AWAY, "the server is stopping");
    }
    wakeService();
    const int64_t end = engine::clock::wallMillis() + CLOSE_GRACE_MS;
    while (engine::clock::wallMillis() < end) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_links.empty()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    _stopping.store(true);
    lws_cancel_service(_context);
    _thread.join();
    if (_wakeFd >= 0) ::close(_wakeFd);
    _wakeFd = -1;
}

// ---- the game thread's side ----

void WebSocketDoor::take(std::vector<Arrival>& out, size_t most) {
    std::lock_guard<std::mutex> lock(_mutex);
    uint64_t ignored = 0;
    if (_wakeFd >= 0) (void)!::read(_wakeFd, &ignored, sizeof ignored);
    while (!_arrivals.empty() && most-- > 0) {
        Arrival& a = _arrivals.front();
        _arrivalBytes -= a.bytes.size();
        if (!a.closed) {
            auto it = _links.find(a.key);
            if (it != _links.end() && it->second->arrivalsWaiting > 0)
                --it->second->arrivalsWaiting;
        }
        out.push_back(std::move(a));
        _arrivals.pop_front();
    }
    _hasArrivals.store(!_arrivals.empty(), std::memory_order_release);
    // What is left is said again, so that the game loop comes back for it.
    if (!_arrivals.empty() && _wakeFd >= 0) {
        const uint64_t one = 1;
        (void)!::write(_wakeFd, &one, sizeof one);
    }
}

bool WebSocketDoor::send(SourceKey key, const uint8_t* data, size_t length) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        auto it = _links.find(key);
        if (it == _links.end() || it->second->closing) return false;
        Link& link = *it->second;
        if (link.queuedBytes + length > _limits.sendQueueBytes) {
            ++_figures.closedSlow;
            closeLocked(link, POLICY, "send queue full: the client reads too slowly");
        } else {
            std::vector<uint8_t> message(LWS_PRE + length);
            std::memcpy(message.data() + LWS_PRE, data, length);
            link.outbox.push_back(std::move(message));
            link.queuedBytes += length;
            _figures.queuedBytes += length;
            _dirty.push_back(key);
        }
    }
    wakeService();
    return true;
}

void WebSocketDoor::close(SourceKey key, CloseStatus status, const std::string& reason) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        auto it = _links.find(key);
        if (it == _links.end()) return;
        closeLocked(*it->second, status, reason);
    }
    wakeService();
}

void WebSocketDoor::closeLocked(Link& link, CloseStatus status, const std::string& reason) {
    if (link.closing) return;
    link.closing = true;
    link.closeStatus = status;
    link.closeReason = reason;
    _dirty.push_back(link.key);
}

void WebSocketDoor::wakeService() {
    // One wake-up covers every datagram queued before the door thread gets to it.
    if (!_wakePending.exchange(true) && _context) lws_cancel_service(_context);
}

WebSocketDoor::Figures WebSocketDoor::figures() const {
    std::lock_guard<std::mutex> lock(_mutex);
    Figures f = _figures;
    f.open = static_cast<int>(_links.size() + _handshakes.size());
    return f;
}

// ---- the door thread's side ----

int WebSocketDoor::callback(lws* wsi, int reason, void* user, void* in, size_t len) {
    auto* door = static_cast<WebSocketDoor*>(lws_context_user(lws_get_context(wsi)));
    if (!door) return 0;
    return door->onEvent(wsi, reason, user, in, len);
}

int WebSocketDoor::onEvent(lws* wsi, int reason, void* user, void* in, size_t len) {
    switch (reason) {
    case LWS_CALLBACK_FILTER_NETWORK_CONNECTION: {
        const auto* args = static_cast<const lws_filter_network_conn_args*>(user);
        return admitConnection(args->accept_fd, &args->cli_addr) ? 0 : 1;
    }
    case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
        return admitUpgrade(wsi) ? 0 : 1;
    case LWS_CALLBACK_ESTABLISHED:
        return onEstablished(wsi, static_cast<SourceKey*>(user));
    case LWS_CALLBACK_RECEIVE:
    case LWS_CALLBACK_SERVER_WRITEABLE: {
        const SourceKey key = user ? *static_cast<SourceKey*>(user) : 0;
        std::unique_lock<std::mutex> lock(_mutex);
        auto it = _links.find(key);
        if (it == _links.end()) return -1;
        if (reason == LWS_CALLBACK_RECEIVE)
            return onReceive(wsi, *it->second, static_cast<const uint8_t*>(in), len);
        return onWritable(wsi, *it->second);
    }
    case LWS_CALLBACK_CLOSED:
        if (user) onClosed(*static_cast<SourceKey*>(user));
        return 0;
    case LWS_CALLBACK_EVENT_WAIT_CANCELLED:
        onWake();
        return 0;
    case LWS_CALLBACK_HTTP:
        // Plain HTTP has nothing here: the web service answers on its own port.
        lws_return_http_status(wsi, HTTP_STATUS_NOT_FOUND, nullptr);
        return -1;
    default:
        return lws_callback_http_dummy(wsi, static_cast<lws_callback_reasons>(reason), user, in,
                                       len);
    }
}

int WebSocketDoor::openAt(uint32_t address) const {
    auto it = _openAt.find(address);
    return it == _openAt.end() ? 0 : it->second;
}

void WebSocketDoor::count(uint32_t address, int change) {
    auto [it, added] = _openAt.try_emplace(address, 0);
    it->second += change;
    if (it->second <= 0) _openAt.erase(it);
}

void WebSocketDoor::dropHandshake(std::unordered_map<int, Handshake>::iterator it) {
    count(it->second.address, -1);
    _handshakes.erase(it);
}

void WebSocketDoor::dropHandshake(int fd) {
    auto it = _handshakes.find(fd);
    if (it != _handshakes.end()) dropHandshake(it);
}

bool WebSocketDoor::adopt(int socket, std::string bytes) {
    if (bytes.size() > ADOPT_BYTES || !_context || _stopping.load()) return false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _adoptions.push_back(Adoption{socket, std::move(bytes)});
    }
    _wakePending.store(false);
    lws_cancel_service(_context);
    return true;
}

void WebSocketDoor::adoptWaiting() {
    std::vector<Adoption> adoptions;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        adoptions.swap(_adoptions);
    }
    for (Adoption& a : adoptions) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        if (::getpeername(a.socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
            !admitConnection(a.socket, &peer)) {
            ::close(a.socket);
            continue;
        }
        // The library reads the request from the bytes first, then from the socket; it owns
        // the socket from here, and closes it when the adoption fails.
        if (!lws_adopt_socket_vhost_readbuf(_vhost, a.socket, a.bytes.data(), a.bytes.size())) {
            std::lock_guard<std::mutex> lock(_mutex);
            dropHandshake(a.socket);
        }
    }
}

bool WebSocketDoor::admitConnection(int fd, const void* peer) {
    uint16_t peerPort = 0;
    const uint32_t address = ipv4Of(*static_cast<const sockaddr_storage*>(peer), &peerPort);
    sockaddr_in local{};
    socklen_t localLength = sizeof local;
    const uint16_t localPort =
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0
            ? ntohs(local.sin_port)
            : 0;
    const int64_t now = engine::clock::wallMillis();
    std::lock_guard<std::mutex> lock(_mutex);
    // A socket number seen again is a new connection: the old one is gone.
    dropHandshake(fd);
    // Each address opens connections at a bounded pace, so that connections cut or refused
    // and opened again at once cost the door little.
    auto [bucket, fresh] = _openings.try_emplace(
        address, static_cast<double>(_limits.openingsPerSecond),
        static_cast<double>(std::max(_limits.openingsPerSecond, _limits.perAddress)), now);
    if (address == 0 || openAt(address) >= _limits.perAddress || !bucket->second.take(now)) {
        ++_figures.refused;
        return false;
    }
    if (static_cast<int>(_links.size() + _handshakes.size()) >= _limits.connections ||
        static_cast<int>(_handshakes.size()) >= _limits.handshakes) {
        // Full: the connection that has been in its handshake longest makes room; open
        // connections are never pushed out by newcomers. Few handshakes are let wait at once:
        // a handshake takes one round trip, and every connection held open costs the library a
        // look on each of its turns.
        auto oldest = _handshakes.end();
        for (auto it = _handshakes.begin(); it != _handshakes.end(); ++it)
            if (oldest == _handshakes.end() || it->second.acceptedMs < oldest->second.acceptedMs)
                oldest = it;
        if (oldest == _handshakes.end()) {
            ++_figures.refused;
            return false;
        }
        cutHandshake(oldest->first, oldest->second);
        dropHandshake(oldest);
    }
    _handshakes[fd] = Handshake{address, peerPort, localPort, now};
    count(address, 1);
    return true;
}

void WebSocketDoor::cutHandshake(int fd, const Handshake& h) {
    // libwebsockets owns the socket: it is only shut down, so that the library sees it end and
    // closes it itself. Only when it still is that connection (the number may have been reused
    // after the library closed it on its own).
    sockaddr_in local{}, remote{};
    socklen_t localLength = sizeof local, remoteLength = sizeof remote;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remoteLength) != 0)
        return;
    if (local.sin_family != AF_INET || ntohs(local.sin_port) != h.localPort ||
        ntohl(remote.sin_addr.s_addr) != h.address || ntohs(remote.sin_port) != h.peerPort)
        return;
    ::shutdown(fd, SHUT_RDWR);
    ++_figures.handshakesCut;
}

void WebSocketDoor::sweepHandshakes(int64_t now) {
    // The library ends a handshake that runs out of time; what it ended without a word to the
    // door is forgotten here, and one it missed is cut.
    std::lock_guard<std::mutex> lock(_mutex);
    for (auto it = _handshakes.begin(); it != _handshakes.end();) {
        if (now - it->second.acceptedMs <= _limits.handshakeTimeoutMs) {
            ++it;
            continue;
        }
        cutHandshake(it->first, it->second);
        count(it->second.address, -1);
        it = _handshakes.erase(it);
    }
    // Addresses that have not opened a connection for a while start afresh.
    for (auto it = _openings.begin(); it != _openings.end();)
        it = now - it->second.lastMs() > OPENINGS_KEPT_MS ? _openings.erase(it) : std::next(it);
}

bool WebSocketDoor::admitUpgrade(lws* wsi) {
    if (header(wsi, WSI_TOKEN_GET_URI) != PATH) return false;
    const std::string origin = header(wsi, WSI_TOKEN_ORIGIN);
    // A program that is no browser sends no Origin (and could send any): the check keeps other
    // sites' pages from playing in their visitors' names.
    if (origin.empty()) return true;
    if (sameOrigin(origin, header(wsi, WSI_TOKEN_HOST))) return true;
    for (const std::string& allowed : _limits.origins)
        if (allowed == "*" || lowered(allowed) == lowered(origin)) return true;
    std::lock_guard<std::mutex> lock(_mutex);
    ++_figures.refused;
    return false;
}

int WebSocketDoor::onEstablished(lws* wsi, SourceKey* slot) {
    const int fd = lws_get_socket_fd(wsi);
    std::lock_guard<std::mutex> lock(_mutex);
    uint32_t address = 0;
    auto h = _handshakes.find(fd);
    if (h != _handshakes.end()) {
        address = h->second.address;
        dropHandshake(h);
    } else {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        uint16_t port = 0;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0)
            address = ipv4Of(peer, &port);
    }
    // Connection numbers skip 0, so that no key is the empty one.
    _serial = (_serial + 1) & 0x7FFFFFFFu;
    if (_serial == 0) _serial = 1;
    auto link = std::make_unique<Link>();
    link->wsi = wsi;
    link->key = connectionKeyOf(address, _serial);
    link->lastHeardMs = engine::clock::wallMillis();
    *slot = link->key;
    _links[link->key] = std::move(link);
    count(address, 1);
    ++_figures.opened;
    lws_set_timeout(wsi, PENDING_TIMEOUT_USER_OK, secondsOf(_limits.idleTimeoutMs));
    return 0;
}

int WebSocketDoor::onReceive(lws* wsi, Link& link, const uint8_t* data, size_t length) {
    auto refuse = [&](CloseStatus status, const char* reason) {
        lws_close_reason(wsi, static_cast<lws_close_status>(status),
                         reinterpret_cast<unsigned char*>(const_cast<char*>(reason)),
                         std::strlen(reason));
        link.closing = true;
        return -1;
    };
    if (link.closing) return 0;
    if (!lws_frame_is_binary(wsi)) {
        ++_figures.closedText;
        return refuse(UNSUPPORTED, "text messages are not taken: send one datagram a binary "
                                   "message");
    }
    const size_t remaining = lws_remaining_packet_payload(wsi);
    if (link.partial.size() + length + remaining > _limits.messageBytes) {
        ++_figures.closedOversized;
        return refuse(TOO_BIG, "message larger than one datagram");
    }
    // The idle deadline moves on at most once a second: its unit is the second, and each move
    // costs the library a sorted insert among every connection's deadlines.
    const int64_t now = engine::clock::wallMillis();
    if (now - link.timeoutSetMs >= 1000) {
        lws_set_timeout(wsi, PENDING_TIMEOUT_USER_OK, secondsOf(_limits.idleTimeoutMs) + 1);
        link.timeoutSetMs = now;
    }
    link.lastHeardMs = now;
    link.partial.insert(link.partial.end(), data, data + length);
    if (remaining != 0 || !lws_is_final_fragment(wsi)) return 0;

    Arrival arrival;
    arrival.key = link.key;
    arrival.bytes = std::move(link.partial);
    link.partial.clear();
    if (link.arrivalsWaiting >= _limits.arrivalsPerConnection ||
        _arrivalBytes + arrival.bytes.size() > _limits.arrivalBytes) {
        ++_figures.arrivalsDropped;
        return 0;
    }
    ++link.arrivalsWaiting;
    deliver(std::move(arrival));
    return 0;
}

void WebSocketDoor::deliver(Arrival arrival) {
    const bool wasEmpty = _arrivals.empty();
    _arrivalBytes += arrival.bytes.size();
    _arrivals.push_back(std::move(arrival));
    _hasArrivals.store(true, std::memory_order_release);
    if (wasEmpty && _wakeFd >= 0) {
        const uint64_t one = 1;
        (void)!::write(_wakeFd, &one, sizeof one);
    }
}

int WebSocketDoor::onWritable(lws* wsi, Link& link) {
    if (!link.outbox.empty()) {
        std::vector<uint8_t>& message = link.outbox.front();
        const size_t length = message.size() - LWS_PRE;
        const int written = lws_write(wsi, message.data() + LWS_PRE, length, LWS_WRITE_BINARY);
        if (written < static_cast<int>(length)) return -1;
        link.queuedBytes -= length;
        _figures.queuedBytes -= length;
        link.outbox.pop_front();
        // One message a turn: the library holds back what the socket did not take and asks
        // again only once it is out, so the queue stays here, where it is bounded.
        if (!link.outbox.empty()) {
            lws_callback_on_writable(wsi);
            return 0;
        }
    }
    if (link.closing) {
        lws_close_reason(wsi, static_cast<lws_close_status>(link.closeStatus),
                         reinterpret_cast<unsigned char*>(link.closeReason.data()),
                         link.closeReason.size());
        return -1;
    }
    return 0;
}

void WebSocketDoor::onClosed(SourceKey key) {
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _links.find(key);
    if (it == _links.end()) return;
    Link& link = *it->second;
    if (!link.closing && engine::clock::wallMillis() - link.lastHeardMs >= _limits.idleTimeoutMs)
        ++_figures.closedIdle;
    _figures.queuedBytes -= link.queuedBytes;
    _links.erase(it);
    count(addressOf(key), -1);
    Arrival closed;
    closed.key = key;
    closed.closed = true;
    deliver(std::move(closed));
}

void WebSocketDoor::onWake() {
    _wakePending.store(false);
    adoptWaiting();
    std::vector<SourceKey> dirty;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        dirty.swap(_dirty);
        std::sort(dirty.begin(), dirty.end());
        dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
        for (SourceKey key : dirty) {
            auto it = _links.find(key);
            if (it == _links.end()) continue;
            Link& link = *it->second;
            // A slow reader's queue is dropped at once: it is not waited for.
            if (link.closing && link.closeStatus == POLICY) {
                _figures.queuedBytes -= link.queuedBytes;
                link.queuedBytes = 0;
                link.outbox.clear();
            }
            lws_callback_on_writable(link.wsi);
        }
    }
}

} // namespace server
