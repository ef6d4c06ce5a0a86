#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

// A scripted stand-in for the game server: one non-blocking UDP socket on 127.0.0.1 and an
// ephemeral port. It records every datagram it receives and answers by script: each rule names
// a message type and the datagrams to send back to the sender when a datagram of that type
// arrives.
//
// Driven by hand (poll() between the client's own calls) it stays on the test's thread. Code
// under test that polls its socket in a loop without returning (the join attempt) needs the
// server to answer meanwhile: runInBackground() moves the polling to a thread of its own.
class FakeServer {
public:
    using Bytes = std::vector<uint8_t>;
    struct Datagram {
        Bytes bytes;
        uint16_t fromPort = 0;
    };

    FakeServer() = default;
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // Binds the socket; false when that failed.
    bool start();
    uint16_t port() const { return _port; }
    int descriptor() const { return _fd; }

    // When a datagram whose first byte is `type` arrives, the first rule for that type with uses
    // left sends `replies` to the sender, in order. times < 0 never runs out.
    void onType(uint8_t type, std::vector<Bytes> replies, int times = 1);
    void clearScript();

    // Takes in every waiting datagram and answers by script; returns how many arrived.
    size_t poll();
    // Polls on a thread of its own until stop() or destruction.
    void runInBackground();
    void stop();
    // Until `count` datagrams have arrived in all (polling when not in the background), or
    // timeoutMs has passed; true when they did.
    bool waitForCount(size_t count, int timeoutMs);
    // The same for the datagrams whose first byte is `type`: a datagram the code under test
    // has sent may not have been taken in by the background thread yet.
    bool waitForType(uint8_t type, size_t count, int timeoutMs);

    std::vector<Datagram> received() const;
    size_t receivedCount() const;
    // The received datagrams whose first byte is `type`, in arrival order.
    std::vector<Bytes> receivedOfType(uint8_t type) const;
    void clearReceived();

    // Sends to the last sender heard from; false when there is none or the send failed.
    bool send(const Bytes& bytes);
    // Sends to 127.0.0.1:port.
    bool sendTo(uint16_t port, const Bytes& bytes);

private:
    struct Rule {
        uint8_t type;
        std::vector<Bytes> replies;
        int times;
    };

    bool sendToLocked(uint16_t port, const Bytes& bytes);
    size_t countOfTypeLocked(uint8_t type) const;
    // Until done() holds (called with the lock held) or timeoutMs has passed.
    template <typename Done> bool waitUntil(Done done, int timeoutMs);

    int _fd = -1;
    uint16_t _port = 0;
    uint16_t _lastPeer = 0;
    std::vector<Rule> _rules;
    std::vector<Datagram> _received;
    mutable std::mutex _mutex;
    std::condition_variable _arrived;
    std::thread _thread;
    std::atomic<bool> _running{false};
};

} // namespace testsupport
