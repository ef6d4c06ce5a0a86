#include "support/LossyRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

// What the relay keeps of what it delivered: enough for any test's run, bounded all the same.
constexpr size_t MAX_KEPT = 200000;

int openLoopbackSocket() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

LossyRelay::LossyRelay(uint16_t serverPort, double lossRate, uint32_t seed)
    : _serverPort(serverPort), _lossRate(lossRate) {
    // Two streams from one seed, so that losses one way do not shift those of the other.
    _random[TO_SERVER].seed(seed);
    _random[TO_CLIENT].seed(seed ^ 0x9E3779B9u);
}

LossyRelay::~LossyRelay() {
    stop();
    for (Peer& peer : _peers)
        if (peer.upstream >= 0) ::close(peer.upstream);
    if (_downstream >= 0) ::close(_downstream);
}

bool LossyRelay::start() {
    if (_running) return true;
    _downstream = openLoopbackSocket();
    if (_downstream < 0) return false;
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(_downstream, reinterpret_cast<sockaddr*>(&bound), &length);
    _port = ntohs(bound.sin_port);
    _running = true;
    _thread = std::thread([this] { loop(); });
    return true;
}

void LossyRelay::stop() {
    _running = false;
    if (_thread.joinable()) _thread.join();
}

LossyRelay::Figures LossyRelay::figures(Direction direction) const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _figures[direction];
}

std::vector<LossyRelay::Bytes> LossyRelay::delivered(Direction direction, uint8_t type) const {
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<Bytes> out;
    for (const Bytes& d : _delivered[direction])
        if (!d.empty() && d[0] == type) out.push_back(d);
    return out;
}

LossyRelay::Peer* LossyRelay::peerFor(uint32_t address, uint16_t port) {
    for (Peer& peer : _peers)
        if (peer.address == address && peer.port == port) return &peer;
    const int upstream = openLoopbackSocket();
    if (upstream < 0) return nullptr;
    // Connected: what comes back on it is from the server and nobody else.
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(_serverPort);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        ::close(upstream);
        return nullptr;
    }
    _peers.push_back({address, port, upstream});
    return &_peers.back();
}

bool LossyRelay::pass(Direction direction, const Bytes& bytes) {
    // One draw per datagram: a seed loses the same datagrams of a stream every run.
    std::uniform_real_distribution<double> draw(0.0, 1.0);
    const bool lose = draw(_random[direction]) < _lossRate;
    Figures& f = _figures[direction];
    const uint8_t type = bytes.empty() ? 0 : bytes[0];
    if (lose) {
        ++f.dropped;
        ++f.droppedByType[type];
        return false;
    }
    ++f.forwarded;
    ++f.forwardedByType[type];
    if (_delivered[direction].size() < MAX_KEPT) _delivered[direction].push_back(bytes);
    return true;
}

void LossyRelay::loop() {
    Bytes buffer(65536);

    while (_running) {
        std::vector<pollfd> fds;
        fds.push_back({_downstream, POLLIN, 0});
        for (const Peer& peer : _peers) fds.push_back({peer.upstream, POLLIN, 0});
        // A short wait, so that stop() is heard soon.
        if (::poll(fds.data(), fds.size(), 20) <= 0) continue;

        if (fds[0].revents & POLLIN) {
            for (;;) {
                sockaddr_in from{};
                socklen_t length = sizeof from;
                const ssize_t n = ::recvfrom(_downstream, buffer.data(), buffer.size(), 0,
                                             reinterpret_cast<sockaddr*>(&from), &length);
                if (n < 0) break;
                const Bytes bytes(buffer.begin(), buffer.begin() + n);
                std::lock_guard<std::mutex> lock(_mutex);
                Peer* peer = peerFor(from.sin_addr.s_addr, from.sin_port);
                if (!peer || !pass(TO_SERVER, bytes)) continue;
                ::send(peer->upstream, bytes.data(), bytes.size(), 0);
            }
        }
        // The peers polled are the ones that existed when the poll began.
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            for (;;) {
                const ssize_t n = ::recv(fds[i].fd, buffer.data(), buffer.size(), 0);
                if (n < 0) break;
                const Bytes bytes(buffer.begin(), buffer.begin() + n);
                std::lock_guard<std::mutex> lock(_mutex);
                const Peer& peer = _peers[i - 1];
                if (!pass(TO_CLIENT, bytes)) continue;
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_addr.s_addr = peer.address;
                to.sin_port = peer.port;
                ::sendto(_downstream, bytes.data(), bytes.size(), 0,
                         reinterpret_cast<sockaddr*>(&to), sizeof to);
            }
        }
    }
}

} // namespace testsupport
