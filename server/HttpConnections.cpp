#include "server/HttpConnections.h"

#include "engine/platform/Clock.h"
#include "server/Log.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace server {

namespace {

// A request head longer than this is no request for this service.
constexpr size_t MAX_HEAD_BYTES = 16 * 1024;
constexpr std::string_view HEAD_END = "\r\n\r\n";
// Connections taken from the backlog in one go, so that a flood of them does not starve the
// reading of the others.
constexpr int ACCEPT_BATCH = 64;
// The watcher looks at the clock at least this often.
constexpr int64_t WATCH_PERIOD_MS = 100;
// Out of descriptors: stop accepting for a while instead of spinning on the backlog.
constexpr int64_t ACCEPT_PAUSE_MS = 100;

std::string ipOf(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

} // namespace

struct HttpConnections::Connection {
    int fd = -1;
    uint32_t address = 0;
    std::string peerIp;
    int peerPort = 0;
    std::string localIp;
    int localPort = 0;
    std::string buffer;         // bytes in that no answer has taken yet
    std::string head;           // the head being answered
    bool idle = true;           // nothing of the next request has come
    bool ended = false;         // the client closed its side (or the head was too long)
    int answered = 0;           // requests answered on it
    int64_t waitingSinceMs = 0; // since when it waits for the watcher (the eviction order)
    int64_t deadlineMs = 0;     // the head, or the next request, must be in by then
    int64_t lastByteMs = 0;     // the last bytes came then
    int64_t answerDeadlineMs = 0;
};

namespace {

// The request as the library reads it: the head the watcher collected, then nothing (this
// service takes no bodies). Answers go to the socket, each wait for room bounded by the read
// time-out and all of them by the answer's deadline.
class HeadStream : public httplib::Stream {
public:
    HeadStream(const std::string& head, int fd, int waitMs, int64_t deadlineMs,
               const std::string& peerIp, int peerPort, const std::string& localIp, int localPort)
        : _head(head), _fd(fd), _waitMs(waitMs), _deadlineMs(deadlineMs), _peerIp(peerIp),
          _peerPort(peerPort), _localIp(localIp), _localPort(localPort) {}

    bool is_readable() const override { return _at < _head.size(); }
    bool is_writable() const override {
        const int64_t left = std::min<int64_t>(_waitMs, _deadlineMs - engine::clock::wallMillis());
        if (left <= 0) return false;
        pollfd p{_fd, POLLOUT, 0};
        return ::poll(&p, 1, static_cast<int>(left)) > 0 && (p.revents & POLLOUT) != 0 &&
               (p.revents & (POLLERR | POLLHUP)) == 0;
    }
    ssize_t read(char* ptr, size_t size) override {
        const size_t n = std::min(size, _head.size() - _at);
        if (n == 0 && size > 0) _readPastHead = true;
        std::memcpy(ptr, _head.data() + _at, n);
        _at += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        const ssize_t n = ::send(_fd, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : n;
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = _peerIp;
        port = _peerPort;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = _localIp;
        port = _localPort;
    }
    socket_t socket() const override { return _fd; }

    // Whether the library looked for a body: what followed the head is not a next request.
    bool readPastHead() const { return _readPastHead; }

private:
    const std::string& _head;
    size_t _at = 0;
    bool _readPastHead = false;
    int _fd;
    int _waitMs;
    int64_t _deadlineMs;
    const std::string& _peerIp;
    int _peerPort;
    const std::string& _localIp;
    int _localPort;
};

} // namespace

HttpConnections::HttpConnections(Limits limits, Handler handler)
    : _limits(limits), _handler(std::move(handler)) {}

HttpConnections::~HttpConnections() {
    stop();
}

bool HttpConnections::listen(const std::string& address, int port, std::string* error) {
    const std::string where = address + ":" + std::to_string(port);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
        if (error) *error = "cannot bind the web service to " + where + ": not an IPv4 address";
        return false;
    }
    _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int yes = 1;
    // A restarted server takes the port back while the old connections linger in TIME_WAIT.
    if (_listener < 0 || ::setsockopt(_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        ::bind(_listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(_listener, SOMAXCONN) != 0) {
        if (error) *error = "cannot bind the web service to " + where + ": " + std::strerror(errno);
        if (_listener >= 0) ::close(_listener);
        _listener = -1;
        return false;
    }
    socklen_t length = sizeof local;
    ::getsockname(_listener, reinterpret_cast<sockaddr*>(&local), &length);
    _port = ntohs(local.sin_port);
    _wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    _watcher = std::thread([this] { watch(); });
    for (int i = 0; i < _limits.threads; ++i) _workers.emplace_back([this] { work(); });
    return true;
}

void HttpConnections::windDown() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _windingDown = true;
    }
    wake();
}

void HttpConnections::stop() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    wake();
    // The watcher closes the listener and everything it watches.
    if (_watcher.joinable()) _watcher.join();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        while (!_ready.empty()) {
            Owned connection = std::move(_ready.front());
            _ready.pop_front();
            closeLocked(std::move(connection));
        }
        for (auto& [connection, keep] : _returned) closeLocked(std::move(connection));
        _returned.clear();
        // An answer being written to a client that does not read fails at once.
        for (int fd : _busy) ::shutdown(fd, SHUT_RDWR);
    }
    _workReady.notify_all();
    for (std::thread& worker : _workers)
        if (worker.joinable()) worker.join();
    _workers.clear();
    if (_wakeFd >= 0) ::close(_wakeFd);
    _wakeFd = -1;
}

void HttpConnections::wake() {
    if (_wakeFd < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(_wakeFd, &one, sizeof one);
}

// ---- the watcher ----

void HttpConnections::watch() {
    pthread_setname_np(pthread_self(), "zorvo-http-w");
    std::vector<pollfd> fds;
    std::vector<Owned> ready;
    for (;;) {
        int64_t now = engine::clock::wallMillis();
        bool windingDown = false;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_stopping) break;
            windingDown = _windingDown;
        }
        // What waits longest sets the next look at the clock.
        int64_t next = now + WATCH_PERIOD_MS;
        fds.clear();
        fds.push_back({_wakeFd, POLLIN, 0});
        const bool accepting = now >= _acceptPausedUntilMs;
        fds.push_back({accepting ? _listener : -1, POLLIN, 0});
        for (const Owned& c : _waiting) {
            fds.push_back({c->fd, POLLIN, 0});
            next = std::min(
                next, c->idle ? c->deadlineMs
                              : std::min(c->deadlineMs, c->lastByteMs + _limits.readTimeoutMs));
        }
        ::poll(fds.data(), fds.size(), static_cast<int>(std::max<int64_t>(1, next - now) + 1));
        now = engine::clock::wallMillis();

        if (fds[0].revents & POLLIN) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(_wakeFd, &count, sizeof count);
        }
        // Reads first, on the sockets polled (the list grows below).
        const size_t polled = fds.size() - 2;
        for (size_t i = 0; i < polled; ++i)
            if (fds[i + 2].revents != 0) readFrom(_waiting[i], now, ready);
        // Handed over or closed connections leave the list.
        std::vector<Owned> kept;
        kept.reserve(_waiting.size());
        for (Owned& c : _waiting) {
            if (!c) continue;
            const bool headLate =
                !c->idle && (now >= c->deadlineMs || now - c->lastByteMs >= _limits.readTimeoutMs);
            const bool idleLong = c->idle && now >= c->deadlineMs;
            const bool notWanted = windingDown && c->idle && c->answered > 0;
            if (c->ended || headLate || idleLong || notWanted) {
                if (headLate && !c->ended)
                    Log::info("http " + c->peerIp + " closed: no whole request in time");
                close(std::move(c));
                continue;
            }
            kept.push_back(std::move(c));
        }
        _waiting = std::move(kept);
        takeReturned(now, ready);
        if (fds[1].revents & POLLIN) acceptWaiting(now);
        handOver(ready);
    }

    // Stopping: nothing more is taken, and nothing that waits is answered.
    ::close(_listener);
    _listener = -1;
    for (Owned& c : _waiting) close(std::move(c));
    _waiting.clear();
    std::lock_guard<std::mutex> lock(_mutex);
    _watcherGone = true;
}

void HttpConnections::setUpgrade(std::string path, Upgrade upgrade) {
    _upgradePath = std::move(path);
    _upgrade = std::move(upgrade);
}

namespace {

// Whether the head asks for a WebSocket upgrade of the path.
bool isUpgradeTo(const std::string& head, const std::string& path) {
    if (path.empty() || head.rfind("GET " + path + " ", 0) != 0) return false;
    std::string lowered(head);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered.find("\r\nupgrade: websocket\r\n") != std::string::npos;
}

} // namespace

void HttpConnections::readFrom(Owned& owned, int64_t now, std::vector<Owned>& ready) {
    Connection& c = *owned;
    char chunk[4096];
    while (c.buffer.size() <= MAX_HEAD_BYTES) {
        const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            if (c.idle) {
                c.idle = false;
                // A new connection's time runs from its accept, a kept-alive one's from here.
                if (c.answered > 0) c.deadlineMs = now + _limits.requestTimeoutMs;
            }
            c.lastByteMs = now;
            c.buffer.append(chunk, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // The client has closed its side, or the connection broke: a whole request that came
        // before is still answered.
        c.ended = true;
        break;
    }
    const size_t end = c.buffer.find(HEAD_END);
    if (end != std::string::npos && c.answered == 0 && _upgrade &&
        isUpgradeTo(c.buffer, _upgradePath)) {
        // Not this service's any more: the socket and its bytes go, and its place here is free.
        const int fd = c.fd;
        if (_upgrade(fd, std::move(c.buffer))) c.fd = -1;
        close(std::move(owned));
        return;
    }
    if (end != std::string::npos) {
        c.head = c.buffer.substr(0, end + HEAD_END.size());
        c.buffer.erase(0, end + HEAD_END.size());
        c.answerDeadlineMs = now + _limits.requestTimeoutMs;
        ready.push_back(std::move(owned));
        return;
    }
    if (c.buffer.size() > MAX_HEAD_BYTES) {
        Log::info("http " + c.peerIp + " closed: request head too long");
        c.ended = true;
    }
}

void HttpConnections::takeReturned(int64_t now, std::vector<Owned>& ready) {
    std::vector<std::pair<Owned, bool>> returned;
    bool windingDown = false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        returned.swap(_returned);
        windingDown = _windingDown;
    }
    for (auto& [c, keep] : returned) {
        if (!keep || windingDown) {
            close(std::move(c));
            continue;
        }
        c->waitingSinceMs = now;
        c->idle = c->buffer.empty();
        c->deadlineMs = now + (c->idle ? _limits.idleTimeoutMs : _limits.requestTimeoutMs);
        c->lastByteMs = now;
        const size_t end = c->buffer.find(HEAD_END);
        if (end != std::string::npos) {
            // The client sent its next request with the last: answer it right away.
            c->head = c->buffer.substr(0, end + HEAD_END.size());
            c->buffer.erase(0, end + HEAD_END.size());
            c->answerDeadlineMs = now + _limits.requestTimeoutMs;
            ready.push_back(std::move(c));
            continue;
        }
        _waiting.push_back(std::move(c));
    }
}

void HttpConnections::acceptWaiting(int64_t now) {
    for (int i = 0; i < ACCEPT_BATCH; ++i) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(_listener, reinterpret_cast<sockaddr*>(&peer), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                _acceptPausedUntilMs = now + ACCEPT_PAUSE_MS;
                Log::warn("http: out of descriptors; accepting again in 100 ms");
            }
            return;
        }
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->address = ntohl(peer.sin_addr.s_addr);
        c->peerIp = ipOf(peer);
        c->peerPort = ntohs(peer.sin_port);
        sockaddr_in local{};
        length = sizeof local;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
        c->localIp = ipOf(local);
        c->localPort = ntohs(local.sin_port);
        c->waitingSinceMs = now;
        c->lastByteMs = now;
        // A new connection owes its first request within the request time.
        c->deadlineMs = now + _limits.requestTimeoutMs;
        // Headers and body go out in separate writes; without this the second waits for the
        // client's delayed acknowledgement.
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);

        bool full = false;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_perAddress[c->address] >= _limits.perAddress) {
                full = true;
            } else {
                ++_perAddress[c->address];
                ++_open;
            }
        }
        if (full) {
            Log::info("http " + c->peerIp + " refused: the address holds " +
                      std::to_string(_limits.perAddress) + " connections");
            ::close(fd);
            continue;
        }
        bool crowded = false;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            crowded = _open > _limits.connections;
        }
        if (crowded) {
            // Room for the newcomer: the connection that has waited longest goes.
            auto oldest = std::min_element(_waiting.begin(), _waiting.end(),
                                           [](const Owned& a, const Owned& b) {
                                               return a->waitingSinceMs < b->waitingSinceMs;
                                           });
            if (oldest == _waiting.end()) {
                close(std::move(c));
                continue;
            }
            Log::info("http " + (*oldest)->peerIp + " closed: room needed for a new connection");
            close(std::move(*oldest));
            _waiting.erase(oldest);
        }
        _waiting.push_back(std::move(c));
    }
}

void HttpConnections::handOver(std::vector<Owned>& ready) {
    if (ready.empty()) return;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (Owned& c : ready) {
            _busy.insert(c->fd);
            _ready.push_back(std::move(c));
        }
    }
    ready.clear();
    _workReady.notify_all();
}

void HttpConnections::close(Owned connection) {
    std::lock_guard<std::mutex> lock(_mutex);
    closeLocked(std::move(connection));
}

void HttpConnections::closeLocked(Owned connection) {
    if (!connection) return;
    if (connection->fd >= 0) ::close(connection->fd);
    auto it = _perAddress.find(connection->address);
    if (it != _perAddress.end() && --it->second <= 0) _perAddress.erase(it);
    --_open;
}

// ---- the workers ----

void HttpConnections::work() {
    pthread_setname_np(pthread_self(), "zorvo-http");
    for (;;) {
        Owned c;
        bool last = false;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _workReady.wait(lock, [&] { return _stopping || !_ready.empty(); });
            if (_stopping) return;
            c = std::move(_ready.front());
            _ready.pop_front();
            last = _windingDown || c->answered + 1 >= _limits.keepAliveRequests;
        }
        HeadStream stream(c->head, c->fd, _limits.readTimeoutMs, c->answerDeadlineMs, c->peerIp,
                          c->peerPort, c->localIp, c->localPort);
        const bool answered = _handler(stream, last || c->ended);
        const bool keep = answered && !last && !c->ended && !stream.readPastHead();
        ++c->answered;
        c->head.clear();
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _busy.erase(c->fd);
            if (_watcherGone) {
                closeLocked(std::move(c));
                continue;
            }
            _returned.emplace_back(std::move(c), keep);
        }
        wake();
    }
}

} // namespace server
