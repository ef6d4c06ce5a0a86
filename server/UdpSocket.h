#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace server {

// The game port: one non-blocking IPv4 datagram socket.
class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // False with a message when the address cannot be bound.
    bool bind(const std::string& address, int port, std::string* error);
    void close();
    int port() const { return _port; }
    int descriptor() const { return _fd; }

    // Waits up to timeoutMs for a datagram to arrive, or for `alsoFd` (another door of the
    // game, -1: none) to become readable (0: just looks).
    bool wait(int timeoutMs, int alsoFd = -1) const;
    // The same until the deadline, to the nanosecond the system sleeps to, not a whole
    // millisecond; true when a datagram (or something at `alsoFd`) is waiting.
    bool waitUntil(std::chrono::steady_clock::time_point deadline, int alsoFd = -1) const;
    // One waiting datagram into buffer; -1 when none is waiting. Longer datagrams are cut.
    long receive(uint8_t* buffer, size_t capacity, sockaddr_in* from) const;
    bool send(const uint8_t* data, size_t length, const sockaddr_in& to) const;

private:
    int _fd = -1;
    int _port = 0;
};

} // namespace server
