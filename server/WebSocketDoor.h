#pragma once

#include "server/SourceKey.h"
#include "server/Throttle.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

struct lws;
struct lws_context;
struct lws_vhost;

namespace server {

// The WebSocket door: the game port for clients that cannot send UDP (a browser). Each
// connection is a source of its own (a connection key, see SourceKey); each binary message it
// sends is one datagram of the protocol, handed to the game loop as if it had come over UDP,
// and each datagram the game sends it goes out as one binary message. The door knows no message
// of the protocol: the game applies the same rules to both doors.
//
// The connections are served by libwebsockets on a thread of the door's own; the game thread
// only takes arrivals and queues datagrams, through a lock. What the door enforces by itself:
// - a connection is a WebSocket upgrade to the path /play whose Origin (when it sends one, as
//   browsers do) is the origin it connects to, or one of `origins`; anything else is refused
//   during the handshake;
// - a text message, or a message longer than one datagram (in one frame or in fragments),
//   closes the connection with a close status and reason;
// - at most `connections` open at once, of which at most `perAddress` from one IPv4 address,
//   which opens at most `openingsPerSecond` (a burst of perAddress), and at most `handshakes`
//   still in their handshake; a newcomer to a full door closes the oldest connection still in
//   its handshake, or is refused when none is;
// - the handshake has `handshakeTimeoutMs`; an open connection that sends nothing for
//   `idleTimeoutMs` is closed;
// - datagrams waiting to be written to one connection are bounded by `sendQueueBytes`: a
//   reader that falls behind is closed, never buffered without end; datagrams that arrived and
//   the game has not taken yet are bounded per connection (`arrivalsPerConnection`) and in all
//   (`arrivalBytes`): past either, the connection's newest are dropped, as a full UDP socket
//   drops them.
class WebSocketDoor {
public:
    // The path the door serves.
    static constexpr const char* PATH = "/play";
    // The subprotocol clients may ask for (none asked is accepted too).
    static constexpr const char* SUBPROTOCOL = "zorvo";

    // Close statuses (RFC 6455) the door uses, with the reason text it sends.
    enum CloseStatus : uint16_t {
        GOING_AWAY = 1001,   // the server stops
        UNSUPPORTED = 1003,  // a text message
        POLICY = 1008,       // the send queue overflowed (a reader too slow)
        TOO_BIG = 1009,      // a message longer than one datagram
        SERVER_ERROR = 1011, // the game ended the connection
    };

    struct Limits {
        int connections = 1024;
        int perAddress = 16;
        int openingsPerSecond = 8; // new connections of one address (a burst of perAddress)
        int handshakes = 64;       // connections in their handshake at once
        int handshakeTimeoutMs = 3000;
        int idleTimeoutMs = 10000;
        size_t sendQueueBytes = 256 * 1024;
        size_t arrivalsPerConnection = 256;
        size_t arrivalBytes = 8 * 1024 * 1024;
        size_t messageBytes = 16834; // the largest datagram of the protocol
        // Origins allowed besides the page's own ("http://host:port", exact); "*" allows any.
        std::vector<std::string> origins;
    };

    // What came in through the door, in order: a datagram of a connection, or the end of one
    // (closed by its client, timed out or dropped by the door).
    struct Arrival {
        SourceKey key = 0;
        bool closed = false;
        std::vector<uint8_t> bytes;
    };

    struct Figures {
        uint64_t opened = 0, refused = 0, closedOversized = 0, closedText = 0, closedSlow = 0;
        uint64_t closedIdle = 0, arrivalsDropped = 0, handshakesCut = 0;
        int open = 0;
        size_t queuedBytes = 0; // waiting to be written, all connections
    };

    explicit WebSocketDoor(Limits limits);
    ~WebSocketDoor();
    WebSocketDoor(const WebSocketDoor&) = delete;
    WebSocketDoor& operator=(const WebSocketDoor&) = delete;

    // Starts the door's thread, listening on a port of its own (0: any free port; -1: none,
    // the door then takes only the connections handed to it by adopt()); false with a message
    // when the port cannot be had.
    bool listen(const std::string& address, int port, std::string* error);
    // Its own port; 0 without one.
    int port() const { return _port; }
    // Takes a connection another service accepted and read the upgrade request of (`bytes`,
    // at most ADOPT_BYTES), under the door's limits like its own. Any thread.
    static constexpr size_t ADOPT_BYTES = 2048;
    bool adopt(int socket, std::string bytes);
    // Readable while arrivals wait: the game loop polls it beside its UDP socket.
    int wakeDescriptor() const { return _wakeFd; }

    // Moves up to `most` waiting arrivals to `out` (appended), oldest first.
    void take(std::vector<Arrival>& out, size_t most);
    // Whether arrivals wait, without a lock or a system call (the game loop looks on every
    // pass).
    bool hasArrivals() const { return _hasArrivals.load(std::memory_order_acquire); }
    // Queues one datagram for the connection. False when the connection is gone, or it was
    // closed now because its queue would pass the bound.
    bool send(SourceKey key, const uint8_t* data, size_t length);
    // Closes the connection after what is queued for it, with the status and reason.
    void close(SourceKey key, CloseStatus status, const std::string& reason);
    // Closes every connection (GOING_AWAY), waits a little for the close frames to go, and
    // stops the thread. Bounded in time whatever the clients do.
    void stop();

    Figures figures() const;

    // The library's entry into the door (any connection, any reason); not for callers.
    static int callback(lws* wsi, int reason, void* user, void* in, size_t len);

private:
    struct Link;
    struct Handshake {
        uint32_t address = 0;
        uint16_t peerPort = 0;
        uint16_t localPort = 0;
        int64_t acceptedMs = 0;
    };
    struct Adoption {
        int socket = -1;
        std::string bytes;
    };

    int onEvent(lws* wsi, int reason, void* user, void* in, size_t len);
    bool admitConnection(int fd, const void* peer);
    bool admitUpgrade(lws* wsi);
    int onEstablished(lws* wsi, SourceKey* slot);
    int onReceive(lws* wsi, Link& link, const uint8_t* data, size_t length);
    int onWritable(lws* wsi, Link& link);
    void onClosed(SourceKey key);
    void onWake();
    void adoptWaiting();
    void sweepHandshakes(int64_t now);
    void cutHandshake(int fd, const Handshake& h);
    int openAt(uint32_t address) const; // under the lock, as are the three below
    void count(uint32_t address, int change);
    void dropHandshake(std::unordered_map<int, Handshake>::iterator it);
    void dropHandshake(int fd);
    void deliver(Arrival arrival); // under the lock
    void closeLocked(Link& link, CloseStatus status, const std::string& reason);
    void wakeService();
    void run();

    const Limits _limits;
    lws_context* _context = nullptr;
    lws_vhost* _vhost = nullptr;
    int _port = 0;
    int _wakeFd = -1;
    std::thread _thread;
    std::atomic<bool> _stopping{false};
    std::atomic<bool> _wakePending{false};
    std::atomic<bool> _hasArrivals{false}; // _arrivals is not empty (changed under the lock)
    int64_t _nextSweepMs = 0;

    mutable std::mutex _mutex;
    std::unordered_map<SourceKey, std::unique_ptr<Link>> _links;
    std::unordered_map<int, Handshake> _handshakes;      // by socket; the door thread's own
    std::unordered_map<uint32_t, int> _openAt;           // handshakes and links of each address
    std::unordered_map<uint32_t, TokenBucket> _openings; // each address's pace of new ones
    std::vector<SourceKey> _dirty;                       // links with something new to write
    std::vector<Adoption> _adoptions;                    // handed over, not yet taken in
    std::deque<Arrival> _arrivals;
    size_t _arrivalBytes = 0;
    uint32_t _serial = 0;
    Figures _figures;
};

} // namespace server
