#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class RawWebSocket;

// Hostile clients of the server's WebSocket door, each kind on a thread of its own, from
// addresses 127.0.1.x (so that honest clients on 127.0.0.x keep their own per-address shares),
// until stop(). Shared by the door's fault tests and the load generator's attack mode.
class DoorAttackers {
public:
    struct Options {
        uint16_t wsPort = 0;
        // A session that stops reading and keeps asking for the scores.
        bool neverReads = false;
        // A connection that sends this many STATE_REQUESTs a second (0: none).
        int floodRate = 0;
        // Connections that each send one frame of a megabyte, one after another.
        bool bigFrames = false;
        // Connections that each send a text message, one after another.
        bool text = false;
        // Connections held half-way through their handshake, each opened again this long
        // after it was cut or refused (0: at once, a storm of connections).
        int halfHandshakes = 0;
        int reopenAfterMs = 1000;
    };
    // What the attackers saw; read after stop().
    struct Counts {
        std::atomic<uint64_t> floodSent{0};
        std::atomic<uint64_t> bigFramesClosed{0}; // closed with 1009, as they should be
        std::atomic<uint64_t> textClosed{0};      // closed with 1003
        std::atomic<uint64_t> wrongCloses{0};     // closed otherwise, or not at all
        std::atomic<uint64_t> halfOpened{0};
        std::atomic<bool> neverReaderJoined{false};
        std::atomic<bool> neverReaderEnded{false};
    };

    explicit DoorAttackers(Options options);
    ~DoorAttackers();
    DoorAttackers(const DoorAttackers&) = delete;
    DoorAttackers& operator=(const DoorAttackers&) = delete;

    // Joins the attackers' own sessions first (on the caller's thread, so that no flood of
    // handshakes races them to the door), then starts every attack.
    void start();
    void stop();
    const Counts& counts() const { return _counts; }

private:
    std::unique_ptr<RawWebSocket> joined(const char* from, const char* name, int receiveBuffer = 0);
    void neverRead(std::unique_ptr<RawWebSocket> session);
    void flood(std::unique_ptr<RawWebSocket> session);
    void closeEach(bool big);
    void holdHandshakes();
    bool running() const { return !_stopping.load(); }

    Options _options;
    Counts _counts;
    std::atomic<bool> _stopping{false};
    std::vector<std::thread> _threads;
};

} // namespace testsupport
