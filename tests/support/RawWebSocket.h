#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A WebSocket client written out byte by byte, for tests that must misbehave where a real
// library would not let them: stop half-way through the handshake, send text or a frame of a
// megabyte, flood, never read. Blocking TCP on 127.0.0.x with a deadline on every wait.
class RawWebSocket {
public:
    struct Frame {
        uint8_t opcode = 0;
        bool fin = true;
        std::vector<uint8_t> payload;
    };
    struct Close {
        uint16_t status = 0;
        std::string reason;
    };

    // Connects from `localAddress` (any 127.x address). `receiveBuffer` > 0 shrinks the
    // socket's receive buffer first (a reader that never reads then fills it quickly).
    RawWebSocket(uint16_t port, const std::string& localAddress = "127.0.0.1",
                 int receiveBuffer = 0);
    ~RawWebSocket();
    RawWebSocket(const RawWebSocket&) = delete;
    RawWebSocket& operator=(const RawWebSocket&) = delete;

    bool connected() const { return _fd >= 0; }
    // Writes raw bytes (a part of a handshake, say); false when the connection is gone.
    bool write(const std::string& bytes);
    // The upgrade request, whole; then the HTTP status of the answer (101 when upgraded), or
    // -1 when none came within the time.
    int upgrade(const std::string& path = "/play", const std::string& origin = {},
                const std::string& host = {}, int timeoutMs = 2000);
    // One masked frame (opcode 1 text, 2 binary, 0 continuation).
    bool sendFrame(uint8_t opcode, const uint8_t* data, size_t length, bool fin = true);
    bool sendBinary(const std::vector<uint8_t>& bytes) {
        return sendFrame(2, bytes.data(), bytes.size());
    }
    // The next frame within the time.
    std::optional<Frame> readFrame(int timeoutMs);
    // Reads frames until a close frame (its status and reason) or the end of the connection
    // (nothing); binary frames on the way are counted.
    std::optional<Close> waitForClose(int timeoutMs, int* binaryFrames = nullptr);
    // Whether the peer ended the connection within the time (reading and dropping what comes).
    bool endedWithin(int timeoutMs);
    int descriptor() const { return _fd; }

private:
    bool readExactly(uint8_t* out, size_t n, int64_t deadlineMs);

    int _fd = -1;
    uint16_t _port = 0;
    std::vector<uint8_t> _buffered; // read past the handshake's end
};

} // namespace testsupport
