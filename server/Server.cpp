#include "server/Server.h"

#include "engine/base/Ref.h"
#include "game/app/ResourcePaths.h"
#include "game/config/BotNamesFile.h"
#include "game/config/Config.h"
#include "game/config/JsonDocument.h"
#include "game/progression/MissionManager.h"
#include "game/progression/MissionsFile.h"
#include "server/BootstrapHttp.h"
#include "server/Interest.h"
#include "server/Log.h"
#include "server/PlayerName.h"
#include "server/Room.h"
#include "server/StaticFiles.h"
#include "server/Tokens.h"
#include "server/WebSocketDoor.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

namespace server {

namespace {

constexpr int64_t HEALTH_PERIOD_MS = 100;
constexpr int64_t SWEEP_PERIOD_MS = 250;

bool readFile(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    *out = text.str();
    return true;
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1.0e6;
}

} // namespace

int64_t monotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Server::Server(ServerConfig config)
    : _config(std::move(config)), _throttle(_config.datagramRate, _config.datagramBurst,
                                            static_cast<size_t>(_config.maxSources)),
      _newSessions(_config.newSessionRate, _config.newSessionBurst, monotonicMs()) {}

Server::~Server() {
    // The web service first: it hands the door its upgrades.
    if (_http) _http->stop();
    if (_door) _door->stop();
    _workers.reset();
    _rooms.clear();
    // A server that never ran (its port was taken) still made its rooms' worlds: what they
    // left to this thread's pool goes with them.
    engine::AutoreleasePool::shared().drain();
}

int Server::httpPort() const {
    return _http ? _http->port() : 0;
}

int Server::wsPort() const {
    return _door ? _door->port() : 0;
}

// ---- start ----

bool Server::loadResources(std::string* error) {
    if (!_config.webRoot.empty() && !StaticFiles(_config.webRoot).isServing()) {
        *error = "the web root " + _config.webRoot + " is not a folder";
        return false;
    }
    std::string names;
    if (!readFile(_config.namesFile, &names)) {
        *error = "cannot read the bot names " + _config.namesFile;
        return false;
    }
    BotNamesFile::parse(names, _names);

    if (!readFile(_config.configFile, &_tuning)) {
        *error = "cannot read the tuning document " + _config.configFile;
        return false;
    }
    rapidjson::Document doc;
    if (!parseJsonDocument(doc, _tuning) || !doc.IsObject() || !doc.HasMember("params") ||
        !doc["params"].IsObject()) {
        *error = "the tuning document " + _config.configFile +
                 " is not a JSON object with a \"params\" object";
        return false;
    }
    // The rooms play by the very values the clients are handed.
    Config::applyJSONConfig(_tuning);
    Config::BOT_NAMES = _names;

    // Skins are a nicety: without the catalogue bots wear the default looks.
    ResourcePaths::addSearchPaths(_config.resources);
    MissionManager& catalogue = MissionManager::instance();
    if (catalogue.getMissionCount() == 0) {
        std::string missions;
        if (readFile(_config.resources + "/values/" + MissionsFile::FILE_NAME, &missions))
            MissionsFile::parse(missions, catalogue);
        else
            Log::warn("no skin catalogue under " + _config.resources + "; bots wear default looks");
    }
    return true;
}

Server::Start Server::start(std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    Log::setLevel(_config.logLevel);
    Log::setRepeatLimit(_config.logRepeatLimit, _config.logRepeatMs);
    _health.setState(Health::State::Starting);
    if (!loadResources(error)) return Start::BadResource;

    // Each room draws from a generator of its own; the first plays exactly what the C library's
    // generator seeded alike would, the others follow on from the next seeds.
    const unsigned seed =
        _config.seed != 0 ? _config.seed : static_cast<unsigned>(std::time(nullptr));
    const float stepSeconds = 1.0f / static_cast<float>(_config.tickRate);
    for (int i = 0; i < _config.rooms; ++i) {
        Room::Settings settings;
        settings.index = i;
        settings.creatures = _config.bots;
        settings.maxPlayers = _config.maxPlayers;
        settings.stepSeconds = stepSeconds;
        settings.seed = seed + static_cast<unsigned>(i);
        _rooms.push_back(std::make_unique<Room>(settings));
    }

    _members.resize(_rooms.size());
    _figures = std::vector<RoomFigures>(_rooms.size());
    _queuedJoins.assign(_rooms.size(), 0);
    for (const auto& room : _rooms) noteFigures(*room);
    _pendingIn.assign(_rooms.size(), 0);
    const int workers = _config.workers > 0 ? _config.workers : RoomWorkers::machineCores();
    _workers = std::make_unique<RoomWorkers>(std::min(workers, _config.rooms));
    const size_t count = static_cast<size_t>(_workers->count());
    _networkLane = _workers->threaded() ? count : 0;
    _lanes = std::vector<Lane>(_networkLane + 1);
    _roomsOf.assign(count, {});
    _serial = std::vector<SerialQueue>(count);
    for (int r = 0; r < _config.rooms; ++r)
        _roomsOf[static_cast<size_t>(_workers->workerOf(r))].push_back(r);
    _batch = std::make_unique<DatagramBatch>(protocol::MAX_DATAGRAM + 1);

    if (!_socket.bind(_config.address, _config.port, error)) return Start::CannotBind;

    // The WebSocket door: at /play on the web service's port, and on a port of its own when
    // one is set.
    WebSocketDoor::Limits door;
    door.connections = _config.wsConnections;
    door.perAddress = _config.wsConnectionsPerAddress;
    door.openingsPerSecond = _config.wsConnectionRate;
    door.handshakes = _config.wsHandshakes;
    door.handshakeTimeoutMs = _config.wsHandshakeTimeoutMs;
    door.idleTimeoutMs = _config.wsIdleTimeoutMs;
    door.sendQueueBytes = static_cast<size_t>(_config.wsSendQueueBytes);
    door.messageBytes = protocol::MAX_DATAGRAM;
    std::stringstream origins(_config.wsOrigins);
    for (std::string origin; std::getline(origins, origin, ',');)
        if (!origin.empty()) door.origins.push_back(origin);
    _door = std::make_unique<WebSocketDoor>(std::move(door));
    if (!_door->listen(_config.wsAddress, _config.wsPort, error)) {
        _door.reset();
        _socket.close();
        return Start::CannotBind;
    }

    _tokens = std::make_unique<TokenIssuer>(_config.tokenSecret);
    if (_tokens->secretIsRandom())
        Log::info("no token secret set: tokens from /auth last until this process stops");
    BootstrapHttp::Content content{_names, _tuning, _config.appId, _config.restKey,
                                   _config.webRoot};
    HttpConnections::Limits limits;
    limits.threads = _config.httpThreads;
    limits.connections = _config.httpConnections;
    limits.perAddress = _config.httpConnectionsPerAddress;
    limits.readTimeoutMs = _config.httpReadTimeoutMs;
    limits.requestTimeoutMs = _config.httpRequestTimeoutMs;
    limits.idleTimeoutMs = _config.httpIdleTimeoutMs;
    limits.keepAliveRequests = _config.httpKeepAliveRequests;
    _http = std::make_unique<BootstrapHttp>(std::move(content), *_tokens, _health, limits);
    _http->setUpgrade(WebSocketDoor::PATH, [this](int socket, std::string bytes) {
        return _door->adopt(socket, std::move(bytes));
    });
    if (!_http->start(_config.httpAddress, _config.httpPort, error)) {
        _http.reset();
        _door->stop();
        _door.reset();
        _socket.close();
        return Start::CannotBind;
    }
    if (_door->port() != 0)
        Log::info("websocket door ws://" + _config.wsAddress + ":" + std::to_string(_door->port()) +
                  WebSocketDoor::PATH);
    Log::info("game port udp " + _config.address + ":" + std::to_string(_socket.port()) +
              ", web service http " + _config.httpAddress + ":" + std::to_string(_http->port()) +
              ", " + std::to_string(_config.rooms) + " room(s) of " +
              std::to_string(_config.maxPlayers) + " players, " + std::to_string(_config.bots) +
              " creatures kept, on " + std::to_string(_workers->count()) + " worker(s)");
    return Start::Ok;
}

// ---- the loop ----

namespace {
// The lane the calling thread writes (set once per thread: a worker's own, or the network
// thread's).
thread_local size_t t_lane = 0;
using Clock = std::chrono::steady_clock;
} // namespace

Server::Lane& Server::lane() {
    return _lanes[t_lane];
}

int Server::run() {
    const auto stepLength = std::chrono::nanoseconds(1000000000LL / _config.tickRate);
    const auto firstStep = Clock::now() + stepLength;
    for (Lane& l : _lanes) l.nextStep = firstStep;
    int64_t nextHealth = 0;
    int64_t nextSweep = 0;
    t_lane = _networkLane;
    const bool threaded = _workers->threaded();
    _workers->start([this](int worker) { workerLoop(worker); });
    // The loop wakes for the door's arrivals as for the game port's.
    const int doorWake = _door ? _door->wakeDescriptor() : -1;
    _health.setState(Health::State::Ready);
    publishHealth();

    bool drainPausing = false; // every worker was asked to park for the start of a drain
    auto anyPausing = [&] {
        if (drainPausing) return true;
        for (const SerialQueue& q : _serial)
            if (q.pausing) return true;
        return false;
    };
    for (;;) {
        int64_t now = monotonicMs();
        const bool pausing = anyPausing();
        if (_draining && now >= _drainEndMs && !pausing) break;

        // Asleep until the next datagram or the next thing due: with one worker its step, with
        // several the hand-off of what was gathered for them, and the network thread's own
        // turn (the sweep, the health figures, traffic only it may act on).
        auto at = [](int64_t ms) { return Clock::time_point(std::chrono::milliseconds(ms)); };
        auto deadline = std::min(at(nextSweep), at(nextHealth));
        if (_draining) deadline = std::min(deadline, at(_drainEndMs));
        if (!threaded && !_draining) deadline = std::min(deadline, _lanes[0].nextStep);
        if (_unpublished > 0)
            deadline = std::min(deadline, _firstUnpublished + std::chrono::microseconds(GATHER_US));
        for (const SerialQueue& q : _serial)
            if (!q.work.empty())
                deadline = std::min(deadline, threaded ? at(q.lastMs + SERIAL_PERIOD_MS) : at(0));
        if (_drainRequested.load() && !_draining) deadline = at(0);
        // While a worker parks, the network thread goes on taking datagrams (so that none are
        // lost to a full socket buffer) and looks again soon.
        if (pausing) deadline = Clock::now() + std::chrono::microseconds(200);
        // While gathering for the workers (or waiting for them to park) the thread does not
        // wake for each datagram: it sleeps its while out and takes what came in one go.
        const bool gathering = threaded && (_unpublished > 0 || pausing);
        if (gathering) std::this_thread::sleep_until(deadline);
        if (gathering || _socket.waitUntil(deadline, doorWake)) {
            _taken = 0;
            receiveWaiting(monotonicMs());
            if (_door && _door->hasArrivals()) takeFromDoor(monotonicMs());
        }

        // What the network thread answered at once (strangers, pending sessions) goes now.
        if (threaded) sendAnswers(_lanes[_networkLane]);
        if (!threaded) {
            _workers->publish();
            _unpublished = 0;
            workerTurn(0, _draining ? 0 : dueSteps(_lanes[0], Clock::now()));
        } else if (_unpublished > 0 &&
                   (_unpublished >= HAND_OFF_DATAGRAMS ||
                    Clock::now() >= _firstUnpublished + std::chrono::microseconds(GATHER_US))) {
            _workers->publish();
            _unpublished = 0;
        }

        // The sweep and the health figures need no pause: the workers run on meanwhile.
        now = monotonicMs();
        if (now >= nextSweep) {
            sweep(now);
            nextSweep = now + SWEEP_PERIOD_MS;
        }
        if (now >= nextHealth) {
            publishHealth();
            nextHealth = now + HEALTH_PERIOD_MS;
        }
        if (_drainRequested.load() && !_draining) {
            // The start of a drain changes what every worker does: it waits for all of them.
            if (!drainPausing) {
                for (SerialQueue& q : _serial) {
                    if (!q.pausing) q.cut = q.work.size();
                    q.pausing = true;
                }
                _workers->askPause();
                drainPausing = true;
            }
            if (_workers->allParked()) {
                for (int w = 0; w < _workers->count(); ++w) runSerial(w, now);
                beginDrain(now);
                finishSerial();
                for (SerialQueue& q : _serial) {
                    q.pausing = false;
                    q.lastMs = now;
                }
                _workers->resume();
                drainPausing = false;
            }
            continue;
        }
        // Work touching a room waits for that room's worker alone to park; the others run on.
        for (int w = 0; w < _workers->count(); ++w) {
            SerialQueue& q = _serial[static_cast<size_t>(w)];
            if (!q.pausing && !q.work.empty() &&
                (!threaded || now >= q.lastMs + SERIAL_PERIOD_MS)) {
                _workers->askPause(w);
                q.cut = q.work.size();
                q.pausing = true;
            }
            if (q.pausing && _workers->parked(w)) {
                runSerial(w, now);
                finishSerial();
                q.pausing = false;
                q.lastMs = now;
                _workers->resume(w);
            }
        }
    }

    _workers->stop();
    gatherLanes();
    _counters.sessionsDrained += _sessions.size();
    const Counters& c = _counters;
    const uint64_t closed =
        c.sessionsLeft + c.sessionsSilent + c.sessionsKilled + c.sessionsDrained;
    // The whole life of the process's sessions in one line, so that a run can check that
    // every session opened was closed once.
    Log::info("drained: " + std::to_string(_sessions.size()) +
              " session(s) closed; sessions opened " + std::to_string(c.sessionsOpened) +
              ", closed " + std::to_string(closed) + " (leave " + std::to_string(c.sessionsLeft) +
              ", silence " + std::to_string(c.sessionsSilent) + ", killed " +
              std::to_string(c.sessionsKilled) + ", drain " + std::to_string(c.sessionsDrained) +
              "), joins refused " + std::to_string(c.refusedJoins) + ", joins never proven " +
              std::to_string(c.joinsUnproven + _pending.size()));
    // What the limit held back is said before the end, so that the log's counts add up.
    Log::reportHeldBack(true);
    for (SourceKey key : _sessions.select([](const Session&) { return true; }))
        _sessions.remove(key);
    for (auto& members : _members) members.clear();
    for (const auto& room : _rooms) noteFigures(*room);
    publishHealth();
    // The game port first, so that a replacement can bind it at once; then the web service,
    // which cuts whatever its clients are still doing, and the WebSocket door it hands
    // upgrades to, which tells its players it is going away.
    _socket.close();
    if (_http) _http->stop();
    if (_door) _door->stop();
    return 0;
}

void Server::receiveWaiting(int64_t now) {
    // What is filed is copied (for a worker or for the network thread), so one batch serves
    // every receive.
    while (_taken < static_cast<size_t>(RECEIVE_BATCH)) {
        const size_t n = _batch->receive(_socket);
        if (n == 0) break;
        for (size_t i = 0; i < n; ++i) {
            const DatagramBatch::Datagram& d = (*_batch)[i];
            fileDatagram(d.from, d.data, d.length, now);
        }
        _taken += n;
        if (n < DatagramBatch::CAPACITY) break;
    }
}

void Server::takeFromDoor(int64_t now) {
    std::vector<WebSocketDoor::Arrival> arrivals;
    _door->take(arrivals, RECEIVE_BATCH);
    for (const WebSocketDoor::Arrival& a : arrivals) {
        // The end of a connection is the network thread's to act on, after whatever the
        // connection sent before it.
        if (a.closed) {
            fileClosed(a.key, now);
            continue;
        }
        // A datagram longer than the largest is cut, as the UDP socket cuts it.
        const size_t length = std::min(a.bytes.size(), protocol::MAX_DATAGRAM + 1);
        fileDatagram(a.key, a.bytes.data(), length, now);
    }
}

int Server::dueSteps(Lane& l, Clock::time_point at) {
    const auto stepLength = std::chrono::nanoseconds(1000000000LL / _config.tickRate);
    int steps = 0;
    while (at >= l.nextStep && steps < MAX_CATCH_UP_STEPS) {
        l.nextStep += stepLength;
        ++steps;
    }
    if (at >= l.nextStep) l.nextStep = at + stepLength;
    return steps;
}

void Server::workerLoop(int worker) {
    t_lane = static_cast<size_t>(worker);
    Lane& mine = _lanes[t_lane];
    while (!_workers->stopping()) {
        if (_workers->pauseAsked(worker)) {
            parkWorker(worker);
            continue;
        }
        // A draining server steps no more (written only while the workers are parked).
        const bool draining = _draining;
        workerTurn(worker, draining ? 0 : dueSteps(mine, Clock::now()));
        _workers->sleepUntil(worker, draining ? Clock::now() + std::chrono::milliseconds(100)
                                              : mine.nextStep);
    }
}

void Server::workerTurn(int worker, int steps) {
    handleHanded(worker);
    // The answers go before the step, which would hold them up for as long as it takes.
    if (steps > 0) sendAnswers(_lanes[static_cast<size_t>(worker)]);
    stepRooms(worker, steps);
    Lane& mine = _lanes[static_cast<size_t>(worker)];
    if (steps > 0 && Clock::now() >= mine.nextFigures) {
        for (int r : _roomsOf[static_cast<size_t>(worker)])
            noteFigures(*_rooms[static_cast<size_t>(r)]);
        mine.nextFigures = Clock::now() + std::chrono::milliseconds(FIGURES_PERIOD_MS);
    }
    // What this thread made and nobody kept belongs to this worker's rooms: it goes now,
    // before another thread could touch those rooms.
    engine::AutoreleasePool::shared().drain();
    sendAnswers(_lanes[static_cast<size_t>(worker)]);
}

void Server::handleHanded(int worker) {
    RoomWorkers::Batch* batches = _workers->take(worker);
    for (const RoomWorkers::Batch* b = batches; b; b = b->next)
        for (const RoomWorkers::Datagram& d : b->datagrams)
            if (d.session) handleSession(*d.session, b->data(d), d.length, d.now);
    _workers->giveBack(worker, batches);
}

void Server::stepRooms(int worker, int steps) {
    if (steps <= 0) return;
    Lane& mine = _lanes[static_cast<size_t>(worker)];
    const double startCpu = threadCpuMs();
    double asideCpu = 0.0;
    // With one worker, the one thread steps every room and also takes the datagrams: between
    // two rooms it takes and answers what came (at most every serialIntakeUs), so that a step
    // of many rooms neither holds every answer up for the whole step nor lets the socket's
    // buffer fill.
    const bool serial = !_workers->threaded();
    const auto intakePeriod = std::chrono::microseconds(_config.serialIntakeUs);
    auto nextIntake = Clock::now() + intakePeriod;
    bool first = true;
    for (int i = 0; i < steps; ++i) {
        for (int r : _roomsOf[static_cast<size_t>(worker)]) {
            if (serial && !first && Clock::now() >= nextIntake) {
                const double asideStart = threadCpuMs();
                intakeBetweenRooms(monotonicMs());
                asideCpu += threadCpuMs() - asideStart;
                nextIntake = Clock::now() + intakePeriod;
            }
            first = false;
            // The network thread waits for this worker: it parks between two rooms.
            // Between two rooms it also answers what came meanwhile, so that a long step holds
            // no answer up for more than a room's step.
            if (_workers->threaded() &&
                (_workers->pauseAsked(worker) || _workers->handed(worker))) {
                const double asideStart = threadCpuMs();
                if (_workers->pauseAsked(worker)) {
                    parkWorker(worker);
                } else {
                    handleHanded(worker);
                    sendAnswers(mine);
                }
                asideCpu += threadCpuMs() - asideStart;
            }
            Room& room = *_rooms[static_cast<size_t>(r)];
            room.step();
            flushRoomEvents(room);
        }
    }
    const double cpu = threadCpuMs() - startCpu - asideCpu;
    mine.stepCpuMs.fetch_add(cpu, std::memory_order_relaxed);
    if (cpu / steps > mine.stepMaxMs.load(std::memory_order_relaxed))
        mine.stepMaxMs.store(cpu / steps, std::memory_order_relaxed);
    mine.steps.fetch_add(steps, std::memory_order_relaxed);
}

void Server::intakeBetweenRooms(int64_t now) {
    // What only the network thread may act on (joins, leaves, strangers' answers) is filed
    // as in the loop and waits for it; a joined session's traffic is handled here.
    _taken = 0;
    receiveWaiting(now);
    if (_door && _door->hasArrivals()) takeFromDoor(now);
    _workers->publish();
    _unpublished = 0;
    handleHanded(0);
    sendAnswers(_lanes[0]);
}

void Server::parkWorker(int worker) {
    handleHanded(worker);
    engine::AutoreleasePool::shared().drain();
    sendAnswers(_lanes[static_cast<size_t>(worker)]);
    _workers->park(worker);
}

void Server::runSerial(int worker, int64_t now) {
    // What came for this worker's rooms before it was asked to park, in the order it came. What
    // came since waits for its next pause, as the traffic the same sources sent before it may
    // still wait to be handed to the worker.
    SerialQueue& q = _serial[static_cast<size_t>(worker)];
    _serialWorker = worker;
    const size_t cut = std::min(q.cut, q.work.size());
    for (size_t i = 0; i < cut; ++i) {
        // A copy: what it does may add to the queue (a reservation to give back).
        const Work w = q.work[i];
        switch (w.kind) {
        case Work::Kind::Datagram:
        case Work::Kind::Closed:
            if (w.room >= 0) --_queuedJoins[static_cast<size_t>(w.room)];
            _chosenRoom = w.room;
            handleDatagram(w.from, q.bytes.data() + w.offset, w.length, w.now,
                           w.kind == Work::Kind::Closed);
            _chosenRoom = -1;
            break;
        case Work::Kind::SessionOver: {
            // Looked at again: it may have been heard from since the sweep.
            const Session* s = _sessions.find(w.from);
            if (!s || !sessionOver(*s, now)) break;
            endSession(w.from, now - s->lastHeardMs > _config.sessionTimeoutMs
                                   ? SessionEnd::Silent
                                   : SessionEnd::Killed);
            break;
        }
        case Work::Kind::Cancel:
            _rooms[static_cast<size_t>(w.room)]->cancel(
                Room::Reservation{w.playerId, engine::Vec2(w.spotX, w.spotY)});
            break;
        }
    }
    _serialWorker = -1;
    ++q.round;
    std::erase_if(_serialSources, [worker](const auto& entry) { return entry.second == worker; });
    std::vector<Work> later(q.work.begin() + static_cast<std::ptrdiff_t>(cut), q.work.end());
    std::vector<uint8_t> laterBytes;
    for (Work& w : later) {
        const size_t offset = laterBytes.size();
        laterBytes.insert(laterBytes.end(), q.bytes.begin() + static_cast<std::ptrdiff_t>(w.offset),
                          q.bytes.begin() + static_cast<std::ptrdiff_t>(w.offset + w.length));
        w.offset = offset;
        if (w.kind != Work::Kind::Datagram && w.kind != Work::Kind::Closed) continue;
        _serialSources[w.from] = worker;
        // The rest of the session's traffic keeps waiting behind it.
        if (Session* s = _sessions.find(w.from)) s->serialRound = q.round;
    }
    q.work = std::move(later);
    q.bytes = std::move(laterBytes);
    q.cut = 0;
    // Joins and ends changed who is in the rooms: their figures are told now (the bots'
    // counts follow with their worker's next figures).
    for (int r : _roomsOf[static_cast<size_t>(worker)]) {
        const Room& room = *_rooms[static_cast<size_t>(r)];
        RoomFigures& f = _figures[static_cast<size_t>(r)];
        f.people.store(room.people(), std::memory_order_relaxed);
        f.freeSlots.store(room.freeSlots(), std::memory_order_relaxed);
    }
}

void Server::finishSerial() {
    // What that made (a newcomer's creature) goes before the worker runs again.
    engine::AutoreleasePool::shared().drain();
    sendAnswers(_lanes[_networkLane]);
}

void Server::keepSerial(int worker, const Work& work, const uint8_t* data) {
    SerialQueue& q = _serial[static_cast<size_t>(worker)];
    Work kept = work;
    kept.offset = q.bytes.size();
    if (work.length > 0) q.bytes.insert(q.bytes.end(), data, data + work.length);
    q.work.push_back(kept);
    if (work.kind == Work::Kind::Datagram || work.kind == Work::Kind::Closed)
        _serialSources[work.from] = worker;
}

void Server::gatherLanes() {
    double cpu = 0.0, most = 0.0;
    int steps = 0;
    for (Lane& l : _lanes) {
        _counters.malformed += l.malformed.exchange(0, std::memory_order_relaxed);
        _counters.clampedReports += l.clampedReports.exchange(0, std::memory_order_relaxed);
        _counters.datagramsOut += l.datagramsOut.exchange(0, std::memory_order_relaxed);
        _counters.bytesOut += l.bytesOut.exchange(0, std::memory_order_relaxed);
        // The workers step side by side: a step of every room costs what each worker spent
        // on its share.
        cpu += l.stepCpuMs.exchange(0.0, std::memory_order_relaxed);
        most += l.stepMaxMs.exchange(0.0, std::memory_order_relaxed);
        steps = std::max(steps, l.steps.exchange(0, std::memory_order_relaxed));
    }
    if (steps <= 0) return;
    _stepMsSum += cpu;
    _stepMsMax = std::max(_stepMsMax, most);
    _stepSamples += steps;
    if (_stepSamples >= _config.tickRate) {
        _lastStepMsAverage = _stepMsSum / _stepSamples;
        _lastStepMsMax = _stepMsMax;
        _stepMsSum = 0.0;
        _stepMsMax = 0.0;
        _stepSamples = 0;
    }
}

void Server::sendAnswers(Lane& l) {
    if (l.outbox.empty()) return;
    const DatagramBatch::Sent sent = l.sender->send(_socket, l.outbox);
    uint64_t datagrams = sent.datagrams, bytes = sent.bytes;
    if (_door) {
        for (const Outbox::Entry& e : l.outbox.entries()) {
            if (isUdpKey(e.to)) continue;
            // A connection that is gone (or was closed now, too slow) takes nothing.
            if (!_door->send(e.to, l.outbox.bytes() + e.offset, e.length)) continue;
            ++datagrams;
            bytes += e.length;
        }
    }
    l.datagramsOut.fetch_add(datagrams, std::memory_order_relaxed);
    l.bytesOut.fetch_add(bytes, std::memory_order_relaxed);
    l.outbox.clear();
}

void Server::flushRoomEvents(Room& room) {
    Room::Events events = room.takeEvents();
    if (events.joined.empty() && events.removed.empty() && events.killed.empty()) return;
    const int64_t now = monotonicMs();
    for (Session* s : _members[static_cast<size_t>(room.index())]) {
        // The door's connections lose nothing: what goes over them needs no repeat.
        const bool lossy = !isConnection(s->key);
        for (const protocol::PlayerRecord& joined : events.joined) {
            if (joined.id == s->playerId) continue;
            sendTo(s->key, protocol::PlayerInit{joined}, s);
            if (lossy) s->noteRosterNews(true, joined, now);
        }
        for (uint16_t id : events.removed) {
            sendTo(s->key, protocol::PlayerRemoved{id}, s);
            protocol::PlayerRecord gone;
            gone.id = id;
            if (lossy) s->noteRosterNews(false, gone, now);
        }
        for (const protocol::PlayerKilled& kill : events.killed) {
            sendTo(s->key, kill, s);
            if (kill.victimId == s->playerId && s->diedMs.load() == 0)
                s->diedMs.store(monotonicMs());
        }
    }
}

bool Server::sessionOver(const Session& s, int64_t now) const {
    const int64_t died = s.diedMs.load();
    return now - s.lastHeardMs > _config.sessionTimeoutMs ||
           (died != 0 && now - died > DEAD_LINGER_MS);
}

void Server::sweep(int64_t now) {
    // The throttle, the session table and the pending sessions are the network thread's own;
    // ending a session touches its room, so that waits for its worker to park.
    _throttle.sweep(now);
    Log::reportHeldBack();
    // Pending sessions end PROOF_WINDOW_MS after their JOIN, however busy their source keeps.
    while (const PendingSession* oldest = _pending.oldest()) {
        if (now - oldest->joinedMs <= PROOF_WINDOW_MS) break;
        std::optional<PendingSession> expired = _pending.take(oldest->key);
        if (expired) dropPending(*expired);
    }
    _sessions.forEach([&](Session& s) {
        if (!sessionOver(s, now)) return;
        Work over;
        over.kind = Work::Kind::SessionOver;
        over.from = s.key;
        keepSerial(_workers->workerOf(s.room), over, nullptr);
    });
}

void Server::noteFigures(const Room& room) {
    RoomFigures& f = _figures[static_cast<size_t>(room.index())];
    f.people.store(room.people(), std::memory_order_relaxed);
    f.bots.store(room.bots(), std::memory_order_relaxed);
    f.freeSlots.store(room.freeSlots(), std::memory_order_relaxed);
}

void Server::beginDrain(int64_t now) {
    _draining = true;
    _drainEndMs = now + _config.drainMs;
    _health.setState(Health::State::Draining);
    // /health keeps answering "draining" for the orchestrator; nothing else stays open.
    if (_http) _http->windDown();
    Log::info("draining: telling " + std::to_string(_sessions.size()) +
              " player(s) the match is over");
    _sessions.forEach([&](Session& s) {
        sendTo(s.key, protocol::MatchOver{}, &s);
        s.matchOverMs = now;
    });
    publishHealth();
}

void Server::publishHealth() {
    gatherLanes();
    Health::Figures f;
    f.rooms = static_cast<int>(_rooms.size());
    for (const RoomFigures& room : _figures) {
        f.players += room.people.load(std::memory_order_relaxed);
        f.bots += room.bots.load(std::memory_order_relaxed);
        f.freeSlots += std::max(room.freeSlots.load(std::memory_order_relaxed), 0);
    }
    f.sessions = static_cast<int>(_sessions.size());
    f.datagramsIn = _counters.datagramsIn;
    f.datagramsOut = _counters.datagramsOut;
    f.bytesIn = _counters.bytesIn;
    f.bytesOut = _counters.bytesOut;
    f.malformed = _counters.malformed;
    f.throttled = _counters.throttled;
    f.refusedJoins = _counters.refusedJoins;
    f.clampedReports = _counters.clampedReports;
    f.sessionsOpened = _counters.sessionsOpened;
    f.sessionsLeft = _counters.sessionsLeft;
    f.sessionsSilent = _counters.sessionsSilent;
    f.sessionsKilled = _counters.sessionsKilled;
    f.sessionsDrained = _counters.sessionsDrained;
    f.stepMsAverage = _lastStepMsAverage;
    f.stepMsMax = _lastStepMsMax;
    _health.publish(f);
}

void Server::endSession(SourceKey key, SessionEnd why) {
    Session* session = _sessions.find(key);
    if (!session) return;
    Room& room = *_rooms[static_cast<size_t>(session->room)];
    const char* cause = "left";
    switch (why) {
    case SessionEnd::Left:
        ++_counters.sessionsLeft;
        break;
    case SessionEnd::Silent:
        ++_counters.sessionsSilent;
        cause = "silent";
        break;
    case SessionEnd::Killed:
        ++_counters.sessionsKilled;
        cause = "killed";
        break;
    }
    Log::info("session " + describeSource(key) + " (player " + std::to_string(session->playerId) +
              ") ended: " + cause);
    const uint16_t id = session->playerId;
    std::erase(_members[static_cast<size_t>(session->room)], session);
    _workers->forget(session);
    _sessions.remove(key);
    _throttle.letGo(key);
    room.removePlayer(id);
    flushRoomEvents(room);
}

// ---- sending ----

void Server::sendBytes(SourceKey to, const uint8_t* data, size_t length, Session* session) {
    lane().outbox.send(to, data, length);
    if (session) session->bytesOut += length;
}

void Server::malformed(SourceKey from, const char* what) {
    lane().malformed.fetch_add(1, std::memory_order_relaxed);
    if (Log::enabled(Log::Level::Debug))
        Log::debug(std::string("dropped from ") + describeSource(from) + ": " + what);
}

} // namespace server
