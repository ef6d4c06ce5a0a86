/*
 * Wraps one IPv4 datagram socket from opening to closing. A successful bind leaves a descriptor
 * that the waiting, receiving and sending calls share, and those calls never change it. The socket
 * does not block, so a caller sleeps in one of the two waits and then receives until -1 comes
 * back.
 */
#include "server/UdpSocket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace server {

namespace {
// Room for a burst of many clients' requests arriving between two polls.
constexpr int BUFFER_BYTES = 4 * 1024 * 1024;
} // namespace

UdpSocket::~UdpSocket() {
    close();
}

bool UdpSocket::bind(const std::string& address, int port, std::string* error) {
    // Binding again gives up the earlier socket first, even when the new address then proves
    // invalid.
    close();
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
        if (error) *error = "not an IPv4 address: " + address;
        return false;
    }
    _fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (_fd < 0) {
        if (error) *error = std::string("cannot create a UDP socket: ") + std::strerror(errno);
        return false;
    }
    // The results are not checked: a system that grants smaller buffers does not stop the bind.
    const int size = BUFFER_BYTES;
    ::setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    ::setsockopt(_fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    if (::bind(_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        if (error)
            *error = "cannot bind UDP " + address + ":" + std::to_string(port) + ": " +
                     std::strerror(errno);
        // Closing comes after the message is built, since it may overwrite errno.
        close();
        return false;
    }
    // Port 0 lets the system choose, so the real number is read back.
    socklen_t length = sizeof local;
    ::getsockname(_fd, reinterpret_cast<sockaddr*>(&local), &length);
    _port = ntohs(local.sin_port);
    return true;
}

void UdpSocket::close() {
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
}

bool UdpSocket::wait(int timeoutMs, int alsoFd) const {
    // poll skips negative descriptors, so without this check an unbound socket would sleep out the
    // whole timeout.
    if (_fd < 0) return false;
    pollfd p[2] = {{_fd, POLLIN, 0}, {alsoFd, POLLIN, 0}};
    const nfds_t count = alsoFd >= 0 ? 2 : 1;
    // A timeout and an interrupting signal both give false.
    if (::poll(p, count, timeoutMs) <= 0) return false;
    return (p[0].revents & POLLIN) || (count == 2 && (p[1].revents & POLLIN));
}

bool UdpSocket::waitUntil(std::chrono::steady_clock::time_point deadline, int alsoFd) const {
    if (_fd < 0) return false;
    const auto left = deadline - std::chrono::steady_clock::now();
    // A deadline already past becomes 0, because ppoll rejects negative times; 2.5 ms left becomes
    // 0 s and 2500000 ns.
    const int64_t ns =
        std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
    const timespec timeout{static_cast<time_t>(ns / 1000000000),
                           static_cast<long>(ns % 1000000000)};
    pollfd p[2] = {{_fd, POLLIN, 0}, {alsoFd, POLLIN, 0}};
    const nfds_t count = alsoFd >= 0 ? 2 : 1;
    if (::ppoll(p, count, &timeout, nullptr) <= 0) return false;
    return (p[0].revents & POLLIN) || (count == 2 && (p[1].revents & POLLIN));
}

long UdpSocket::receive(uint8_t* buffer, size_t capacity, sockaddr_in* from) const {
    socklen_t length = sizeof *from;
    const ssize_t n =
        ::recvfrom(_fd, buffer, capacity, 0, reinterpret_cast<sockaddr*>(from), &length);
    // 0 is a valid result: an empty datagram.
    return n < 0 ? -1 : static_cast<long>(n);
}

bool UdpSocket::send(const uint8_t* data, size_t length, const sockaddr_in& to) const {
    const ssize_t n =
        ::sendto(_fd, data, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // A full send buffer gives false at once, and nothing is kept for a retry.
    return n == static_cast<ssize_t>(length);
}

} // namespace server
