#pragma once

#include "game/online/protocol.h"
#include "server/DatagramBatch.h"
#include "server/Health.h"
#include "server/ReplySink.h"
#include "server/RoomWorkers.h"
#include "server/ServerConfig.h"
#include "server/Session.h"
#include "server/Throttle.h"
#include "server/UdpSocket.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace server {

class BootstrapHttp;
class Room;
class TokenIssuer;
class WebSocketDoor;

// The game server: one UDP port for every room of the process, the sessions of the clients on
// it, the abuse limits, and the bootstrap web service beside it. The web service answers on its
// own threads.
//
// The network thread takes every datagram waiting (in batches), checks each against the limits
// and the session table, and hands the traffic of joined sessions to their room's worker
// (RoomWorkers). Each worker runs a loop of its own: it handles the traffic handed to it,
// builds its clients' views, steps its rooms when its own clock says a step is due, and sends
// what it answered on the game port (in as few system calls as it takes; the kernel takes
// datagrams from several threads on one socket). No worker waits for another, and nothing is
// locked per datagram. Whatever touches the session table and a room from outside (joins,
// proofs, leaves, the end of a session the sweep found over) is queued on the network thread for
// that room's worker, in arrival order, and done while that worker alone is parked (at most every
// SERIAL_PERIOD_MS, and only while such work waits); the worker first handles what it was handed,
// so that a session's traffic is acted on in the order it came, and the other workers run on.
// Only the start of a drain parks them all. The sweep itself and the health figures stop nobody:
// the sweep reads what the network thread owns (and a death time the worker writes atomically),
// the figures come from atomic counts the workers keep. With one worker there is no other thread:
// the network thread steps the rooms itself.
//
// The WebSocket door (its own thread) is a second way in: the network thread wakes for it as for
// the game port, takes what it received and files each message as a datagram of its
// connection's key, under the same limits; answers to those keys leave through the door's send,
// from whichever thread made them.
//
// What it enforces on every datagram, in this order: the source's datagram rate; the layout of
// the message (too short or of an unknown type: dropped and counted); whether the source has a
// session, a pending one, or none. A source counts as a player only once it has shown that it
// receives what the server sends (an UPDATE_ACK echoing a sequence number sent to it); until
// then it never gets more bytes back than it sent, except the JOIN_ACCEPTED of its JOIN.
class Server {
public:
    enum class Start { Ok, CannotBind, BadResource };

    // After a death the session lingers this long (the client sees the kill and leaves).
    static constexpr int64_t DEAD_LINGER_MS = 2000;
    // A draining server repeats MATCH_OVER to a session at most this often.
    static constexpr int64_t MATCH_OVER_REPEAT_MS = 200;
    // A pending session (its source has not yet echoed a sequence number the server sent it)
    // ends this long after its JOIN.
    static constexpr int64_t PROOF_WINDOW_MS = 5000;
    // Session traffic from a source the server does not know is answered with MATCH_OVER at
    // most this often per source.
    static constexpr int64_t STRANGER_NOTICE_MS = 1000;
    // Repeats of JOIN_ACCEPTED to one pending session (its JOIN_ACCEPTED was lost and the client
    // sent JOIN again), at most: the count bounds what a forger gets back, whatever its pace,
    // and an honest client resending on its own schedule gets every repeat it asks for.
    static constexpr int JOIN_REPEATS = 2;
    // Acknowledgements naming a sequence number never sent after which a pending session can
    // no longer prove itself (it runs out).
    static constexpr int WRONG_ACKS = 3;
    // Pending sessions at once; more push out the oldest.
    static constexpr size_t PENDING_LIMIT = 4096;
    // Datagrams taken in one pass of the loop at most (then the rest of the loop's work comes
    // before more are taken).
    static constexpr int RECEIVE_BATCH = 4096;
    // With several workers, datagrams for them are gathered for at most this many microseconds
    // (or until HAND_OFF_DATAGRAMS wait) before they are handed over, so that a crowd does not
    // cost a wake-up of a worker per datagram.
    static constexpr int64_t GATHER_US = 1000;
    static constexpr size_t HAND_OFF_DATAGRAMS = 256;
    // With several workers, work only the network thread may do waits at most this long for
    // its worker to park: each pause holds up that worker's answers, so a worker's pauses come
    // at most this often, and only while such work waits for it.
    static constexpr int64_t SERIAL_PERIOD_MS = 100;
    // How often a worker tells its rooms' figures for /health.
    static constexpr int64_t FIGURES_PERIOD_MS = 100;
    // A loop that fell more steps behind than this (a stall, a debugger) drops the rest instead
    // of racing to catch up. So a room's clock runs at most this many steps ahead of the wall
    // clock between any two of the loop's moments: what it had fallen behind before them.
    static constexpr int MAX_CATCH_UP_STEPS = 5;

    explicit Server(ServerConfig config);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Reads the resource files, builds the rooms and binds both ports.
    Start start(std::string* error);
    // Serves until a drain has run its course; returns the process exit code (0).
    int run();
    // Starts the drain: every player hears MATCH_OVER and the loop ends drain-ms later. Safe
    // to call from a signal handler or another thread.
    void requestDrain() { _drainRequested.store(true); }

    int udpPort() const { return _socket.port(); }
    int workers() const { return _workers ? _workers->count() : 0; }
    int httpPort() const;
    // The WebSocket door's port; 0 without a door.
    int wsPort() const;
    // The door, or null (for its figures).
    const WebSocketDoor* door() const { return _door.get(); }
    const Health& health() const { return _health; }

private:
    struct Counters {
        uint64_t datagramsIn = 0, datagramsOut = 0, bytesIn = 0, bytesOut = 0;
        uint64_t malformed = 0, throttled = 0, refusedJoins = 0, clampedReports = 0;
        // Every session opened ends exactly once, by one of these causes; the drain closes
        // whatever is still open.
        uint64_t sessionsOpened = 0, sessionsLeft = 0, sessionsSilent = 0, sessionsKilled = 0;
        uint64_t sessionsDrained = 0;
        // Pending sessions that ended without showing they hear the server.
        uint64_t joinsUnproven = 0;
    };
    enum class SessionEnd { Left, Silent, Killed };
    // What one thread writes: its answers, its encoding buffer, its counts, and for a worker
    // its clock.
    // The counts are written by the lane's thread alone and taken by the network thread at any
    // moment (so they are atomic, and nobody waits for them).
    struct Lane {
        Outbox outbox;
        std::array<uint8_t, protocol::MAX_DATAGRAM> buffer{};
        std::atomic<uint64_t> malformed{0}, clampedReports{0};
        std::atomic<uint64_t> datagramsOut{0}, bytesOut{0};
        std::atomic<double> stepCpuMs{0.0}, stepMaxMs{0.0};
        std::atomic<int> steps{0};
        std::chrono::steady_clock::time_point nextStep;
        // When the lane's rooms next tell their figures (see RoomFigures).
        std::chrono::steady_clock::time_point nextFigures;
        // Sends the lane's UDP answers at the end of its thread's turn.
        std::unique_ptr<DatagramBatch> sender = std::make_unique<DatagramBatch>(1);
    };
    // A room's figures for /health, as its worker last saw them (every FIGURES_PERIOD_MS), so
    // that the network thread reads them without stopping the worker.
    struct RoomFigures {
        std::atomic<int> people{0}, bots{0}, freeSlots{0};
    };
    // What only the network thread may do, with the worker of the room it touches parked: a
    // datagram (its bytes in its queue's store), the end of a door's connection (no bytes: its
    // session and pending session end with it, after whatever it sent before), a session the
    // sweep found over, or the reservation of a pending session that ended, given back.
    struct Work {
        enum class Kind { Datagram, Closed, SessionOver, Cancel };
        Kind kind = Kind::Datagram;
        SourceKey from = 0;
        size_t offset = 0, length = 0;
        int64_t now = 0;
        // A stranger's JOIN: the room chosen for it as it came (-1: chosen among the worker's
        // rooms when it is handled). A Cancel: the room of the reservation.
        int room = -1;
        uint16_t playerId = 0;
        float spotX = 0.0f, spotY = 0.0f;
    };
    // A worker's share of that work, in arrival order.
    struct SerialQueue {
        std::vector<Work> work;
        std::vector<uint8_t> bytes;
        size_t cut = 0;       // work's length when the worker was asked to park
        bool pausing = false; // the worker was asked to park
        int64_t lastMs = 0;   // its last pause
        uint64_t round = 1;   // bumped each time its work has been handled
    };

    bool loadResources(std::string* error);
    // As a datagram arrives: the limits, then handed to its room's worker or kept for the
    // network thread.
    void fileDatagram(SourceKey from, const uint8_t* data, size_t length, int64_t now);
    // The end of a door's connection, after what it sent.
    void fileClosed(SourceKey from, int64_t now);
    // The worker whose rooms the source's traffic touches: that of the rooms of the work it has
    // waiting, of its session or of its pending session (-1: none).
    int workerOfSource(SourceKey from);
    void keepSerial(int worker, const Work& work, const uint8_t* data);
    // A datagram only the network thread may act on: at once when it touches no room (see
    // touchesRooms()), otherwise while the worker of the room it touches is parked.
    void handleDatagram(SourceKey from, const uint8_t* data, size_t length, int64_t now,
                        bool closed);
    bool touchesRooms(SourceKey from, uint8_t type);
    void handleStranger(const uint8_t* data, size_t length, SourceKey from, int64_t now);
    void handleSession(Session& session, const uint8_t* data, size_t length, int64_t now);
    void handlePending(PendingSession& pending, const uint8_t* data, size_t length, int64_t now);
    void handleJoin(const protocol::Join& join, SourceKey from, int64_t now);
    void handleEvent(Session& session, const uint8_t* data, size_t length, int64_t now);
    void answerStateRequest(Session& session);
    void answerStateRequest(PendingSession& pending);
    void sendJoinAccepted(const Session& session);
    void sendJoinAccepted(PendingSession& pending);
    // The pending session proved its address: it becomes a session (false: not now).
    bool prove(PendingSession& pending, uint32_t acked, int64_t now);
    void dropPending(const PendingSession& pending);
    void endSession(SourceKey key, SessionEnd why);

    // Takes what waits on the game port, up to RECEIVE_BATCH datagrams.
    void receiveWaiting(int64_t now);
    // What the WebSocket door took in: each datagram filed as if it came over UDP, and the end
    // of a connection as the end of its session.
    void takeFromDoor(int64_t now);
    // A worker thread's loop, and one turn of it (also the network thread's with one worker):
    // the traffic handed to it, then `steps` steps of its rooms, then its answers go out.
    void workerLoop(int worker);
    void workerTurn(int worker, int steps);
    void handleHanded(int worker);
    void stepRooms(int worker, int steps);
    // One worker only: takes what waits on the sockets and answers its sessions at once.
    void intakeBetweenRooms(int64_t now);
    // A worker asked to park: hands out what it holds, then waits for the network thread.
    void parkWorker(int worker);
    // Sends what the lane holds, on the game port and through the door.
    void sendAnswers(Lane& lane);
    // The steps due on the lane's clock (at most MAX_CATCH_UP_STEPS).
    int dueSteps(Lane& lane, std::chrono::steady_clock::time_point at);
    // With the worker parked: its share of the network thread's work, in arrival order; then
    // what that made goes (finishSerial()).
    void runSerial(int worker, int64_t now);
    void finishSerial();
    // Takes the lanes' counts into the server's (any time, on the network thread).
    void gatherLanes();
    void noteFigures(const Room& room);
    void flushRoomEvents(Room& room);
    Lane& lane();
    // The sweep, on the network thread while the workers run: the throttle's idle sources and
    // the pending sessions past their window go, and the sessions that are over are handed to
    // their workers' share of the serial work.
    void sweep(int64_t now);
    bool sessionOver(const Session& session, int64_t now) const;
    void beginDrain(int64_t now);
    void publishHealth();
    // The room for a newcomer, among the worker's rooms (-1: among all).
    Room* roomFor(int worker);

    template <class M> void sendTo(SourceKey to, const M& message, Session* session);
    // Sends only when what the pending session sent still pays for it; false otherwise.
    template <class M> bool answer(PendingSession& pending, const M& message);
    void sendBytes(SourceKey to, const uint8_t* data, size_t length, Session* session);
    void malformed(SourceKey from, const char* what);

    ServerConfig _config;
    UdpSocket _socket;
    Health _health;
    std::unique_ptr<TokenIssuer> _tokens;
    std::unique_ptr<BootstrapHttp> _http;
    std::unique_ptr<WebSocketDoor> _door;
    std::vector<std::unique_ptr<Room>> _rooms;
    std::unique_ptr<RoomWorkers> _workers;
    // One a worker, and with several workers one more for the network thread (the last).
    std::vector<Lane> _lanes;
    size_t _networkLane = 0;
    // Each worker's rooms.
    std::vector<std::vector<int>> _roomsOf;
    SessionTable _sessions;
    // Each room's joined sessions.
    std::vector<std::vector<Session*>> _members;
    std::vector<RoomFigures> _figures;
    // Each worker's share of the work only the network thread may do.
    std::vector<SerialQueue> _serial;
    std::unordered_map<SourceKey, int> _serialSources; // sources with work waiting: its worker
    std::vector<int> _queuedJoins;                     // strangers' JOINs waiting, per room
    int _serialWorker = -1; // while its share is handled: the parked worker
    int _chosenRoom = -1;   // while a stranger's JOIN is handled: the room chosen for it
    // Datagrams filed for the workers and not yet handed over, and when the first came.
    size_t _unpublished = 0;
    std::chrono::steady_clock::time_point _firstUnpublished;
    size_t _taken = 0; // datagrams taken in one pass of the loop
    std::unique_ptr<DatagramBatch> _batch;
    PendingTable _pending{PENDING_LIMIT};
    std::vector<int> _pendingIn; // pending sessions per room
    Throttle _throttle;
    TokenBucket _newSessions;
    Counters _counters;
    std::vector<std::string> _names;
    std::string _tuning;

    std::atomic<bool> _drainRequested{false};
    bool _draining = false;
    int64_t _drainEndMs = 0;

    // Step timing of the last second, for the health figures.
    double _stepMsSum = 0.0;
    double _stepMsMax = 0.0;
    int _stepSamples = 0;
    double _lastStepMsAverage = 0.0;
    double _lastStepMsMax = 0.0;
};

// Milliseconds of the monotonic clock.
int64_t monotonicMs();

template <class M> void Server::sendTo(SourceKey to, const M& message, Session* session) {
    auto& buffer = lane().buffer;
    const size_t n = protocol::encode(message, buffer.data(), buffer.size());
    if (n == 0) return;
    sendBytes(to, buffer.data(), n, session);
}

template <class M> bool Server::answer(PendingSession& pending, const M& message) {
    auto& buffer = lane().buffer;
    const size_t n = protocol::encode(message, buffer.data(), buffer.size());
    if (n == 0 || n > pending.credit) return false;
    pending.credit -= n;
    pending.bytesOut += n;
    sendBytes(pending.key, buffer.data(), n, nullptr);
    return true;
}

} // namespace server
