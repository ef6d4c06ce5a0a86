#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace testsupport {

// A UDP forwarder on 127.0.0.1 that stands between clients and a server and loses datagrams
// on the way, each way on its own seeded generator, so that a run loses the same datagrams of
// the same stream every time. Clients send to the relay's port; for each client address the
// relay talks to the server from a socket of its own, so the server sees one source per client
// as it would without the relay. It forwards on a thread of its own from start() until stop().
class LossyRelay {
public:
    enum Direction { TO_SERVER = 0, TO_CLIENT = 1 };
    using Bytes = std::vector<uint8_t>;

    struct Figures {
        uint64_t forwarded = 0;
        uint64_t dropped = 0;
        // By message type (the first byte), forwarded and dropped.
        std::map<uint8_t, uint64_t> forwardedByType;
        std::map<uint8_t, uint64_t> droppedByType;
    };

    // Each datagram is lost with this probability (0 to 1).
    LossyRelay(uint16_t serverPort, double lossRate, uint32_t seed);
    ~LossyRelay();
    LossyRelay(const LossyRelay&) = delete;
    LossyRelay& operator=(const LossyRelay&) = delete;

    // Binds the client side; false when that failed.
    bool start();
    void stop();
    // The port clients send to.
    uint16_t port() const { return _port; }

    Figures figures(Direction direction) const;
    // The datagrams delivered that way whose first byte is `type`, in order.
    std::vector<Bytes> delivered(Direction direction, uint8_t type) const;

private:
    struct Peer {
        uint32_t address = 0; // the client's, network order
        uint16_t port = 0;    // the client's, network order
        int upstream = -1;    // socket towards the server
    };

    void loop();
    // Forwards or loses one datagram; the lock is held.
    bool pass(Direction direction, const Bytes& bytes);
    Peer* peerFor(uint32_t address, uint16_t port);

    uint16_t _serverPort;
    double _lossRate;
    std::mt19937 _random[2];
    std::atomic<bool> _running{false};
    int _downstream = -1; // clients' side
    uint16_t _port = 0;
    std::vector<Peer> _peers;
    std::thread _thread;

    mutable std::mutex _mutex;
    Figures _figures[2];
    std::vector<Bytes> _delivered[2];
};

} // namespace testsupport
