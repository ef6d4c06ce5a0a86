/*
 * Speaks just enough HTTP and WebSocket framing over a blocking TCP socket to drive a server by
 * hand. The constructor connects, upgrade() does the handshake, and after that sendFrame() and
 * readFrame() exchange frames; write() can also be called on its own to send a partial or
 * malformed stream. Bytes that arrive together with the handshake answer go to _buffered, which
 * readExactly() empties before it touches the socket. The reading calls turn their timeout into
 * one absolute deadline, so many small arrivals don't each start a new wait.
 */
#include "support/RawWebSocket.h"

#include "engine/platform/Clock.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace testsupport {

namespace {

// Also true when the peer has closed or the socket failed, since poll reports those as events too;
// the recv that follows tells them apart from data. False once the deadline has passed, even if
// bytes are waiting.
bool waitReadable(int fd, int64_t deadlineMs) {
    const int64_t left = deadlineMs - engine::clock::wallMillis();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(left)) > 0;
}

} // namespace

RawWebSocket::RawWebSocket(uint16_t port, const std::string& localAddress, int receiveBuffer)
    : _port(port) {
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_fd < 0) return;
    // Has to come before connect, because TCP settles the window scaling in the connection
    // handshake.
    if (receiveBuffer > 0)
        ::setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    const int one = 1;
    ::setsockopt(_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The port stays 0, so the system picks a free one; only the source address is chosen here.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, localAddress.c_str(), &local.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(_fd);
        _fd = -1;
    }
    // Writes never block for long: a server that stopped reading fails them.
    timeval timeout{1, 0};
    if (_fd >= 0) ::setsockopt(_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

RawWebSocket::~RawWebSocket() {
    if (_fd >= 0) ::close(_fd);
}

bool RawWebSocket::write(const std::string& bytes) {
    size_t sent = 0;
    while (_fd >= 0 && sent < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error return instead of a SIGPIPE, which would by default end
        // the test process.
        const ssize_t n = ::send(_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return _fd >= 0;
}

int RawWebSocket::upgrade(const std::string& path, const std::string& origin,
                          const std::string& host, int timeoutMs) {
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: " +
                          (host.empty() ? "127.0.0.1:" + std::to_string(_port) : host) +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                          "Sec-WebSocket-Version: 13\r\n";
    if (!origin.empty()) request += "Origin: " + origin + "\r\n";
    request += "\r\n";
    if (!write(request)) return -1;
    const int64_t deadline = engine::clock::wallMillis() + timeoutMs;
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (!waitReadable(_fd, deadline)) return -1;
        char buffer[1024];
        const ssize_t n = ::recv(_fd, buffer, sizeof buffer, 0);
        // The connection ended or failed: -1 if nothing had come at all, 0 if it broke off inside
        // the headers.
        if (n <= 0) return head.empty() ? -1 : 0;
        head.append(buffer, static_cast<size_t>(n));
    }
    const size_t end = head.find("\r\n\r\n") + 4;
    // One recv can bring the first frames along with the headers; without this they would be lost
    // to readFrame().
    _buffered.assign(head.begin() + static_cast<std::ptrdiff_t>(end), head.end());
    if (head.rfind("HTTP/1.1 ", 0) != 0) return 0;
    // The status starts after the nine characters of "HTTP/1.1 ", so "HTTP/1.1 101 Switching
    // Protocols" gives 101.
    return std::atoi(head.c_str() + 9);
}

bool RawWebSocket::sendFrame(uint8_t opcode, const uint8_t* data, size_t length, bool fin) {
    std::string frame;
    frame.push_back(static_cast<char>((fin ? 0x80 : 0) | (opcode & 0x0F)));
    // The high bit marks the frame as masked, which the protocol demands of clients. The low seven
    // bits hold the length or, for longer payloads, 126 or 127 followed by 2 or 8 length bytes,
    // high byte first: 5 bytes give 0x85, 300 bytes give 0xFE 0x01 0x2C.
    if (length < 126) {
        frame.push_back(static_cast<char>(0x80 | length));
    } else if (length <= 0xFFFF) {
        frame.push_back(static_cast<char>(0x80 | 126));
        frame.push_back(static_cast<char>(length >> 8));
        frame.push_back(static_cast<char>(length & 0xFF));
    } else {
        frame.push_back(static_cast<char>(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.push_back(static_cast<char>((static_cast<uint64_t>(length) >> shift) & 0xFF));
    }
    const uint8_t mask[4] = {0x12, 0x34, 0x56, 0x78};
    frame.append(reinterpret_cast<const char*>(mask), 4);
    for (size_t i = 0; i < length; ++i) frame.push_back(static_cast<char>(data[i] ^ mask[i % 4]));
    return write(frame);
}

bool RawWebSocket::readExactly(uint8_t* out, size_t n, int64_t deadlineMs) {
    size_t got = 0;
    while (got < n && !_buffered.empty()) {
        out[got++] = _buffered.front();
        _buffered.erase(_buffered.begin());
    }
    while (got < n) {
        if (!waitReadable(_fd, deadlineMs)) return false;
        const ssize_t r = ::recv(_fd, out + got, n - got, 0);
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

std::optional<RawWebSocket::Frame> RawWebSocket::readFrame(int timeoutMs) {
    if (_fd < 0) return std::nullopt;
    const int64_t deadline = engine::clock::wallMillis() + timeoutMs;
    uint8_t head[2];
    if (!readExactly(head, 2, deadline)) return std::nullopt;
    Frame frame;
    frame.fin = (head[0] & 0x80) != 0;
    frame.opcode = head[0] & 0x0F;
    // The mask bit is dropped and no mask key is read, which fits frames from a server, as those
    // go unmasked.
    uint64_t length = head[1] & 0x7F;
    if (length == 126 || length == 127) {
        uint8_t extended[8];
        const size_t n = length == 126 ? 2 : 8;
        if (!readExactly(extended, n, deadline)) return std::nullopt;
        length = 0;
        for (size_t i = 0; i < n; ++i) length = length << 8 | extended[i];
    }
    // Refuses more than 16 MiB before allocating, since the length is so far only the peer's
    // claim.
    if (length > (1u << 24)) return std::nullopt;
    frame.payload.resize(length);
    if (length > 0 && !readExactly(frame.payload.data(), length, deadline)) return std::nullopt;
    return frame;
}

std::optional<RawWebSocket::Close> RawWebSocket::waitForClose(int timeoutMs, int* binaryFrames) {
    const int64_t deadline = engine::clock::wallMillis() + timeoutMs;
    while (engine::clock::wallMillis() < deadline) {
        std::optional<Frame> frame =
            readFrame(static_cast<int>(deadline - engine::clock::wallMillis()));
        if (!frame) return std::nullopt;
        if (frame->opcode == 2 && binaryFrames) ++*binaryFrames;
        if (frame->opcode != 8) continue;
        Close close;
        // A close frame may carry no payload; the status then stays 0. Otherwise its first two
        // bytes are the status, high byte first: 0x03 0xE8 is 1000.
        if (frame->payload.size() >= 2) {
            close.status = static_cast<uint16_t>(frame->payload[0] << 8 | frame->payload[1]);
            close.reason.assign(frame->payload.begin() + 2, frame->payload.end());
        }
        return close;
    }
    return std::nullopt;
}

bool RawWebSocket::endedWithin(int timeoutMs) {
    const int64_t deadline = engine::clock::wallMillis() + timeoutMs;
    char buffer[4096];
    while (waitReadable(_fd, deadline)) {
        const ssize_t n = ::recv(_fd, buffer, sizeof buffer, 0);
        // Zero is an orderly end, a negative result an error such as a reset; both count as ended.
        if (n <= 0) return true;
    }
    return false;
}

} // namespace testsupport
