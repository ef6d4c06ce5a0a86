#include "support/FakeServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <utility>

namespace testsupport {

FakeServer::~FakeServer() {
    stop();
    if (_fd >= 0) ::close(_fd);
}

bool FakeServer::start() {
    if (_fd >= 0) return true;
    _fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (_fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(_fd);
        _fd = -1;
        return false;
    }
    _port = ntohs(address.sin_port);
    return true;
}

void FakeServer::onType(uint8_t type, std::vector<Bytes> replies, int times) {
    std::lock_guard<std::mutex> lock(_mutex);
    _rules.push_back(Rule{type, std::move(replies), times});
}

void FakeServer::clearScript() {
    std::lock_guard<std::mutex> lock(_mutex);
    _rules.clear();
}

size_t FakeServer::poll() {
    if (_fd < 0) return 0;
    size_t count = 0;
    std::array<uint8_t, 65536> buffer{};
    for (;;) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = ::recvfrom(_fd, buffer.data(), buffer.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) break;
        std::lock_guard<std::mutex> lock(_mutex);
        Datagram d{Bytes(buffer.begin(), buffer.begin() + n), ntohs(from.sin_port)};
        _lastPeer = d.fromPort;
        if (!d.bytes.empty()) {
            for (Rule& rule : _rules) {
                if (rule.type != d.bytes[0] || rule.times == 0) continue;
                if (rule.times > 0) --rule.times;
                for (const Bytes& reply : rule.replies) sendToLocked(d.fromPort, reply);
                break;
            }
        }
        _received.push_back(std::move(d));
        ++count;
        _arrived.notify_all();
    }
    return count;
}

void FakeServer::runInBackground() {
    if (_running.exchange(true)) return;
    _thread = std::thread([this] {
        while (_running.load()) {
            pollfd p{_fd, POLLIN, 0};
            if (::poll(&p, 1, 2) > 0) poll();
        }
    });
}

void FakeServer::stop() {
    if (!_running.exchange(false)) return;
    if (_thread.joinable()) _thread.join();
}

template <typename Done> bool FakeServer::waitUntil(Done done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (_running.load()) {
        std::unique_lock<std::mutex> lock(_mutex);
        return _arrived.wait_until(lock, deadline, done);
    }
    for (;;) {
        poll();
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (done()) return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        pollfd p{_fd, POLLIN, 0};
        ::poll(&p, 1, 1);
    }
}

bool FakeServer::waitForCount(size_t count, int timeoutMs) {
    return waitUntil([&] { return _received.size() >= count; }, timeoutMs);
}

bool FakeServer::waitForType(uint8_t type, size_t count, int timeoutMs) {
    return waitUntil([&] { return countOfTypeLocked(type) >= count; }, timeoutMs);
}

size_t FakeServer::countOfTypeLocked(uint8_t type) const {
    size_t count = 0;
    for (const Datagram& d : _received)
        if (!d.bytes.empty() && d.bytes[0] == type) ++count;
    return count;
}

std::vector<FakeServer::Datagram> FakeServer::received() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _received;
}

size_t FakeServer::receivedCount() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _received.size();
}

std::vector<FakeServer::Bytes> FakeServer::receivedOfType(uint8_t type) const {
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<Bytes> out;
    for (const Datagram& d : _received)
        if (!d.bytes.empty() && d.bytes[0] == type) out.push_back(d.bytes);
    return out;
}

void FakeServer::clearReceived() {
    std::lock_guard<std::mutex> lock(_mutex);
    _received.clear();
}

bool FakeServer::send(const Bytes& bytes) {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_lastPeer == 0) return false;
    return sendToLocked(_lastPeer, bytes);
}

bool FakeServer::sendTo(uint16_t port, const Bytes& bytes) {
    std::lock_guard<std::mutex> lock(_mutex);
    return sendToLocked(port, bytes);
}

bool FakeServer::sendToLocked(uint16_t port, const Bytes& bytes) {
    if (_fd < 0) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    const ssize_t n = ::sendto(_fd, bytes.data(), bytes.size(), 0,
                               reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return n == static_cast<ssize_t>(bytes.size());
}

} // namespace testsupport
