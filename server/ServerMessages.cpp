#include "server/Server.h"

#include "game/config/Config.h"
#include "server/Interest.h"
#include "server/Log.h"
#include "server/PlayerName.h"
#include "server/Room.h"

#include <algorithm>
#include <string>

// The datagram side of the server: what each message does, from a stranger and from a session.

namespace server {

namespace {

bool isQueuedEvent(uint8_t type) {
    return protocol::isAcknowledgedKind(type);
}

// A client learns where its creature is from its first STATE_UPDATE (JOIN_ACCEPTED carries no
// position). Until one has gone out to it, the position in its snapshots is only where it stood
// before it could know, and taking it would pull the creature off its spot.
bool knowsItsPlace(const Session& session) {
    return session.interest.updatesBuilt != 0;
}

// Whether the datagram holds the whole layout of its type (one the server takes).
bool wellFormed(const uint8_t* data, size_t length) {
    namespace ts = protocol::toServer;
    switch (data[0]) {
    case ts::HELLO:
    case ts::PING: // a PING shorter than a latency report is a PING
    case ts::SETTINGS_PROBE:
        return true;
    case ts::JOIN: {
        protocol::Join m;
        return decode(data, length, m);
    }
    case ts::LEAVE: {
        protocol::Leave m;
        return decode(data, length, m);
    }
    case ts::STATE_REQUEST: {
        protocol::StateRequest m;
        return decode(data, length, m);
    }
    case ts::UPDATE_ACK: {
        protocol::UpdateAck m;
        return decode(data, length, m);
    }
    case ts::SCOREBOARD_REQUEST: {
        protocol::ScoreboardRequest m;
        return decode(data, length, m);
    }
    default:
        if (!isQueuedEvent(data[0])) return false;
        protocol::SnapshotMessage m;
        return decode(data, length, m);
    }
}

// Traffic of a session in a match (not LEAVE: that client is gone anyway).
bool isSessionTraffic(uint8_t type) {
    namespace ts = protocol::toServer;
    return type == ts::STATE_REQUEST || type == ts::UPDATE_ACK || type == ts::SCOREBOARD_REQUEST ||
           isQueuedEvent(type);
}

// The subject an answer to the event names: the bomb of a drop, the pellet of a meal.
uint32_t subjectOf(const protocol::SnapshotMessage& event) {
    uint32_t foodId = 0;
    if (event.type == protocol::EVENT_BOMB_DROP)
        return protocol::bombId(event.snapshot.x, event.snapshot.y);
    if (event.type == protocol::EVENT_EAT && event.eatenFoodId(&foodId)) return foodId;
    return 0;
}

// JOIN_ACCEPTED for a player: one record for every other creature of the room, as many as fit;
// their ids go to `named`.
protocol::JoinAccepted joinAccepted(const Room& room, uint16_t playerId, const std::string& name,
                                    uint8_t skinId, std::vector<uint16_t>* named) {
    protocol::JoinAccepted accepted;
    accepted.name = name;
    accepted.playerId = playerId;
    accepted.skinId = skinId;
    const size_t most =
        (protocol::MAX_DATAGRAM - protocol::JOIN_ACCEPTED_MIN_SIZE) / protocol::PLAYER_RECORD_SIZE;
    for (const protocol::PlayerRecord& record : room.roster()) {
        if (record.id == playerId) continue;
        if (accepted.players.size() >= most) break;
        accepted.players.push_back(record);
        if (named) named->push_back(record.id);
    }
    return accepted;
}

} // namespace

// ---- datagrams ----

// Traffic a joined session's own room worker handles: it touches that session and its room
// only. The rest (a JOIN again, LEAVE) changes the session table or the room's roster and
// waits for the network thread.
static bool isRoomTraffic(uint8_t type) {
    namespace ts = protocol::toServer;
    return type == ts::STATE_REQUEST || type == ts::UPDATE_ACK || type == ts::SCOREBOARD_REQUEST ||
           type == ts::PING || type == ts::HELLO || type == ts::SETTINGS_PROBE ||
           isQueuedEvent(type);
}

void Server::fileDatagram(SourceKey from, const uint8_t* data, size_t length, int64_t now) {
    // The rate comes before anything else: a flood costs two table look-ups per datagram (the
    // session table's, then the throttle's), a player's one.
    Session* session = _sessions.find(from);
    if (!(session && session->rate ? _throttle.admit(*session->rate, now)
                                   : _throttle.admit(from, now))) {
        ++_counters.throttled;
        return;
    }
    ++_counters.datagramsIn;
    _counters.bytesIn += length;
    if (length == 0) {
        malformed(from, "empty datagram");
        return;
    }
    if (!wellFormed(data, length)) {
        malformed(from, "short datagram or unknown message type");
        return;
    }
    const int sessionWorker = session ? _workers->workerOf(session->room) : -1;
    if (session && !_draining &&
        session->serialRound != _serial[static_cast<size_t>(sessionWorker)].round &&
        isRoomTraffic(data[0])) {
        session->lastHeardMs = now;
        ++session->datagramsIn;
        session->bytesIn += length;
        RoomWorkers::Batch& batch = _workers->filling(_workers->workerOf(session->room));
        batch.datagrams.push_back(RoomWorkers::Datagram{session,
                                                        static_cast<uint32_t>(batch.bytes.size()),
                                                        static_cast<uint32_t>(length), now});
        batch.bytes.insert(batch.bytes.end(), data, data + length);
        if (_unpublished++ == 0) _firstUnpublished = std::chrono::steady_clock::now();
        return;
    }
    Work work;
    work.from = from;
    work.length = length;
    work.now = now;
    // Once one of its datagrams waits for the network thread, the rest do too until it has been
    // handled, so that a session's traffic is acted on in the order it came.
    if (session) {
        session->serialRound = _serial[static_cast<size_t>(sessionWorker)].round;
        keepSerial(sessionWorker, work, data);
        return;
    }
    // What touches no room (a stranger's greeting, most of what a pending session says) is
    // answered at once, unless the source already has something waiting.
    int worker = workerOfSource(from);
    if (worker < 0 && !_draining && !touchesRooms(from, data[0])) {
        handleDatagram(from, data, length, now, false);
        return;
    }
    if (worker < 0 && !_draining && data[0] == protocol::toServer::JOIN) {
        // The room is chosen as the JOIN comes, counting the JOINs still waiting, so that a
        // crowd is spread over the rooms; none left: refused at once.
        Room* room = roomFor(-1);
        if (!room) {
            handleDatagram(from, data, length, now, false);
            return;
        }
        work.room = room->index();
        ++_queuedJoins[static_cast<size_t>(work.room)];
        worker = _workers->workerOf(work.room);
    }
    keepSerial(std::max(worker, 0), work, data);
}

void Server::fileClosed(SourceKey from, int64_t now) {
    Work work;
    work.kind = Work::Kind::Closed;
    work.from = from;
    work.now = now;
    const int worker = workerOfSource(from);
    // Nothing of it is anywhere: its end touches no room.
    if (worker < 0) {
        handleDatagram(from, nullptr, 0, now, true);
        return;
    }
    keepSerial(worker, work, nullptr);
}

int Server::workerOfSource(SourceKey from) {
    if (auto it = _serialSources.find(from); it != _serialSources.end()) return it->second;
    if (const Session* session = _sessions.find(from)) return _workers->workerOf(session->room);
    if (const PendingSession* pending = _pending.find(from))
        return _workers->workerOf(pending->room);
    return -1;
}

bool Server::touchesRooms(SourceKey from, uint8_t type) {
    // A JOIN takes a place in a room and names its creatures; an acknowledgement may prove a
    // pending session, whose creature then enters its room.
    if (type == protocol::toServer::JOIN) return true;
    return type == protocol::toServer::UPDATE_ACK && _pending.find(from) != nullptr;
}

void Server::handleDatagram(SourceKey from, const uint8_t* data, size_t length, int64_t now,
                            bool closed) {
    if (closed) {
        // Its client is gone for good: nothing it said can come any more.
        if (std::optional<PendingSession> pending = _pending.take(from)) dropPending(*pending);
        endSession(from, SessionEnd::Left);
        _throttle.letGo(from);
        return;
    }
    if (Session* session = _sessions.find(from)) {
        session->lastHeardMs = now;
        ++session->datagramsIn;
        session->bytesIn += length;
        handleSession(*session, data, length, now);
        return;
    }
    if (PendingSession* pending = _pending.find(from)) {
        ++pending->datagramsIn;
        pending->bytesIn += length;
        handlePending(*pending, data, length, now);
        return;
    }
    handleStranger(data, length, from, now);
}

void Server::handleStranger(const uint8_t* data, size_t length, SourceKey from, int64_t now) {
    // Every answer here is at most as long as the datagram it answers, so a forged source
    // address cannot turn the server into an amplifier; only an accepted JOIN is answered with
    // more (the roster), and that starts a pending session.
    switch (data[0]) {
    case protocol::toServer::HELLO:
        sendTo(from, protocol::JoinRequest{}, nullptr);
        if (length >= 2) sendTo(from, protocol::PingRequest{}, nullptr);
        return;
    case protocol::toServer::PING:
        if (length < 3) sendTo(from, protocol::Pong{}, nullptr);
        return; // a latency report from a stranger tells nothing
    case protocol::toServer::JOIN: {
        protocol::Join join;
        if (!decode(data, length, join)) return malformed(from, "short JOIN");
        handleJoin(join, from, now);
        return;
    }
    case protocol::toServer::SETTINGS_PROBE:
        sendTo(from, protocol::SettingsEcho{}, nullptr);
        return;
    default:
        // Traffic of a session the server does not know (it ended, or the server restarted):
        // the client hears its match is over, once in a while however much it sends, so that
        // it stops and can join again. A LEAVE gets nothing.
        if (isSessionTraffic(data[0]) && _throttle.noticeDue(from, now, STRANGER_NOTICE_MS))
            sendTo(from, protocol::MatchOver{}, nullptr);
    }
}

void Server::handleJoin(const protocol::Join& join, SourceKey from, int64_t now) {
    auto refuse = [&](uint8_t reason, const char* why) {
        ++_counters.refusedJoins;
        Log::info("join from " + describeSource(from) + " refused: " + why);
        sendTo(from, protocol::JoinRefused{reason}, nullptr);
    };
    if (_draining) return refuse(protocol::refusal::SHUTTING_DOWN, "shutting down");
    const SourceKey key = from;
    const uint32_t address = addressOf(key);
    if (_sessions.sessionsAt(address) + _pending.pendingAt(address) >= _config.sessionsPerAddress)
        return refuse(protocol::refusal::ADDRESS_LIMIT, "address holds its share of sessions");
    Room* room =
        _chosenRoom >= 0 ? _rooms[static_cast<size_t>(_chosenRoom)].get() : roomFor(_serialWorker);
    if (!room || room->freeSlots() <= 0) return refuse(protocol::refusal::FULL, "full");
    // The token is taken when the session proves its address and starts to count: forged
    // joins, which never do, cannot use up the rate of honest ones.
    if (!_newSessions.ready(now)) return refuse(protocol::refusal::BUSY, "too many joins at once");
    const Room::Reservation reservation = room->reserve();
    if (reservation.id == 0) return refuse(protocol::refusal::FULL, "full");

    // Nothing of the newcomer is in the room yet: its creature comes when it proves it hears
    // the server, on the spot its first update names.
    PendingSession pending;
    pending.key = key;
    pending.room = room->index();
    pending.playerId = reservation.id;
    pending.spotX = reservation.spot.x;
    pending.spotY = reservation.spot.y;
    pending.name = cleanPlayerName(join.name);
    pending.skinId = join.skinId;
    pending.joinedMs = now;
    pending.firstSequence = randomFirstSequence();
    pending.sequence = pending.firstSequence;
    ++_pendingIn[static_cast<size_t>(room->index())];
    if (std::optional<PendingSession> pushedOut = _pending.add(std::move(pending)))
        dropPending(*pushedOut);
    if (Log::enabled(Log::Level::Debug))
        Log::debug("join from " + describeSource(from) + ": pending as player " +
                   std::to_string(reservation.id) + " in room " + std::to_string(room->index()));
    sendJoinAccepted(*_pending.find(key));
}

Room* Server::roomFor(int worker) {
    // Players like company: the fullest room that still has a place, counting the newcomers
    // still proving themselves there, so that a crowd joining at once is spread over the rooms
    // instead of all but the first few finding their room full at the proof. Those newcomers
    // hold no place, though: when every room is taken up so, the fullest with a place left
    // for people who proved themselves is chosen.
    Room* best = nullptr;
    Room* fallback = nullptr;
    int bestCount = -1, fallbackCount = -1;
    for (auto& room : _rooms) {
        if (room->freeSlots() <= 0) continue;
        if (worker >= 0 && _workers->workerOf(room->index()) != worker) continue;
        const size_t r = static_cast<size_t>(room->index());
        const int expected = room->people() + _pendingIn[r] + _queuedJoins[r];
        if (expected < _config.maxPlayers && expected > bestCount) {
            best = room.get();
            bestCount = expected;
        }
        if (room->people() > fallbackCount) {
            fallback = room.get();
            fallbackCount = room->people();
        }
    }
    return best ? best : fallback;
}

void Server::sendJoinAccepted(const Session& session) {
    const Room& room = *_rooms[static_cast<size_t>(session.room)];
    sendTo(session.key, joinAccepted(room, session.playerId, session.name, session.skinId, nullptr),
           _sessions.find(session.key));
}

void Server::sendJoinAccepted(PendingSession& pending) {
    // The one answer larger than what a pending session sent: it costs the server no credit,
    // and it is repeated at most JOIN_REPEATS times.
    const Room& room = *_rooms[static_cast<size_t>(pending.room)];
    std::vector<uint16_t> named;
    const protocol::JoinAccepted accepted =
        joinAccepted(room, pending.playerId, pending.name, pending.skinId, &named);
    const bool first = pending.joinRepeats == 0;
    std::erase_if(pending.namedInAll, [&](uint16_t id) {
        return std::find(named.begin(), named.end(), id) == named.end();
    });
    if (first) pending.namedInAll = named;
    for (uint16_t id : named)
        if (std::find(pending.namedInAny.begin(), pending.namedInAny.end(), id) ==
            pending.namedInAny.end())
            pending.namedInAny.push_back(id);
    auto& buffer = lane().buffer;
    const size_t n = protocol::encode(accepted, buffer.data(), buffer.size());
    if (n == 0) return;
    pending.bytesOut += n;
    sendBytes(pending.key, buffer.data(), n, nullptr);
}

void Server::handlePending(PendingSession& pending, const uint8_t* data, size_t length,
                           int64_t now) {
    // Every answer is paid for by what the source sent since its JOIN: a forger sending in
    // another's name gets back no more than it sent.
    pending.credit += length;
    if (_draining) {
        if (now - pending.matchOverMs >= MATCH_OVER_REPEAT_MS &&
            answer(pending, protocol::MatchOver{}))
            pending.matchOverMs = now;
        return;
    }
    switch (data[0]) {
    case protocol::toServer::HELLO:
        answer(pending, protocol::JoinRequest{});
        if (length >= 2) answer(pending, protocol::PingRequest{});
        return;
    case protocol::toServer::PING:
        if (length < 3) answer(pending, protocol::Pong{});
        return;
    case protocol::toServer::SETTINGS_PROBE:
        answer(pending, protocol::SettingsEcho{});
        return;
    case protocol::toServer::JOIN:
        // Its JOIN_ACCEPTED may have been lost; the JOIN's own bytes buy nothing else.
        pending.credit -= length;
        if (pending.joinRepeats >= JOIN_REPEATS) return;
        ++pending.joinRepeats;
        sendJoinAccepted(pending);
        return;
    case protocol::toServer::LEAVE:
        // Nothing to take out of a room; the pending session runs out on its own, so that
        // leaving and joining again cannot fetch roster after roster.
        return;
    case protocol::toServer::STATE_REQUEST:
        answerStateRequest(pending);
        return;
    case protocol::toServer::UPDATE_ACK: {
        protocol::UpdateAck ack;
        if (!decode(data, length, ack)) return;
        // Sequence numbers start at a random value: only a source that received an update
        // can name one it was sent.
        // A few wrong guesses and no acknowledgement proves it any more: it runs out.
        if (pending.wrongAcks >= WRONG_ACKS) return;
        // The two latest it was sent (the client acknowledges each newer update it gets):
        // however many updates a forger has the server send, a guess hits one of two numbers.
        const uint32_t sent = pending.sequence - pending.firstSequence;
        const uint32_t named = ack.sequence - pending.firstSequence;
        if (named >= 1 && named <= sent && sent - named < 2)
            prove(pending, ack.sequence, now);
        else
            ++pending.wrongAcks;
        return;
    }
    default:
        // Scores and events wait for the creature, which comes with the proof.
        return;
    }
}

void Server::answerStateRequest(PendingSession& pending) {
    // All a client needs before it is a session: where its creature will be, from which it
    // places itself; its view comes with the updates after the proof.
    protocol::StateUpdate update;
    update.sequence = pending.sequence + 1;
    protocol::PlayerChange own;
    own.kind = protocol::KIND_CHANGED;
    own.id = pending.playerId;
    own.skinId = pending.skinId;
    own.snapshot = protocol::Snapshot::of(pending.spotX, pending.spotY, 0, 1.0f, 0);
    own.mass = Config::BASE_MASS;
    update.players.push_back(own);
    if (answer(pending, update)) pending.sequence = update.sequence;
}

bool Server::prove(PendingSession& pending, uint32_t acked, int64_t now) {
    // Sessions start to count at most at the new-session rate; a proof that finds no token
    // waits for the next acknowledgement.
    if (!_newSessions.take(now)) return false;
    std::optional<PendingSession> taken = _pending.take(pending.key);
    if (!taken) return false;
    const PendingSession& p = *taken;
    --_pendingIn[static_cast<size_t>(p.room)];
    Room& room = *_rooms[static_cast<size_t>(p.room)];
    const Room::Reservation reservation{p.playerId, engine::Vec2(p.spotX, p.spotY)};
    const uint16_t id = room.addPlayer(p.name, p.skinId, reservation);
    if (id == 0) {
        // The room filled up while this client proved itself: its match is over, and it can
        // join again.
        ++_pendingIn[static_cast<size_t>(p.room)]; // the drop below counts it out
        dropPending(p);
        sendTo(p.key, protocol::MatchOver{}, nullptr);
        return false;
    }
    // Others hear of the newcomer (and of a bot it replaced) before it is a member itself.
    flushRoomEvents(room);

    Session session;
    session.key = p.key;
    session.room = p.room;
    session.playerId = id;
    session.name = p.name;
    session.skinId = p.skinId;
    session.joinedMs = p.joinedMs;
    session.lastHeardMs = now;
    session.sequence = p.sequence;
    session.ackedSequence = acked;
    session.datagramsIn = p.datagramsIn;
    session.bytesIn = p.bytesIn;
    session.bytesOut = p.bytesOut;
    Session& stored = _sessions.add(std::move(session));
    _members[static_cast<size_t>(stored.room)].push_back(&stored);
    stored.rate = _throttle.keep(stored.key, now);
    ++_counters.sessionsOpened;
    Log::info("join from " + describeSource(stored.key) + ": player " + std::to_string(id) +
              " in room " + std::to_string(room.index()));

    // What changed in the room since its JOIN_ACCEPTED named the others.
    auto has = [](const std::vector<uint16_t>& ids, uint16_t id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    std::vector<uint16_t> present;
    for (const protocol::PlayerRecord& record : room.roster()) {
        if (record.id == id) continue;
        present.push_back(record.id);
        if (!has(p.namedInAll, record.id))
            sendTo(stored.key, protocol::PlayerInit{record}, &stored);
    }
    for (uint16_t named : p.namedInAny)
        if (!has(present, named)) sendTo(stored.key, protocol::PlayerRemoved{named}, &stored);
    return true;
}

void Server::dropPending(const PendingSession& pending) {
    --_pendingIn[static_cast<size_t>(pending.room)];
    // The id goes back to its room when that room's worker parks next.
    Work cancel;
    cancel.kind = Work::Kind::Cancel;
    cancel.room = pending.room;
    cancel.playerId = pending.playerId;
    cancel.spotX = pending.spotX;
    cancel.spotY = pending.spotY;
    keepSerial(_workers->workerOf(pending.room), cancel, nullptr);
    ++_counters.joinsUnproven;
    if (Log::enabled(Log::Level::Debug))
        Log::debug("pending join from " + describeSource(pending.key) + " ended unproven");
}

void Server::handleSession(Session& session, const uint8_t* data, size_t length, int64_t now) {
    if (_draining) {
        // Whatever a player says now, the answer is that the match is over.
        if (now - session.matchOverMs >= MATCH_OVER_REPEAT_MS) {
            sendTo(session.key, protocol::MatchOver{}, &session);
            session.matchOverMs = now;
        }
        return;
    }
    Room& room = *_rooms[static_cast<size_t>(session.room)];
    const uint8_t type = data[0];
    switch (type) {
    case protocol::toServer::HELLO:
        sendTo(session.key, protocol::JoinRequest{}, &session);
        return;
    case protocol::toServer::PING: {
        protocol::LatencyReport report;
        if (decode(data, length, report)) {
            session.latencyMs = report.latencyMs;
            return;
        }
        sendTo(session.key, protocol::Pong{}, &session);
        return;
    }
    case protocol::toServer::JOIN: {
        // The JOIN_ACCEPTED went missing and the client asked again: the same answer.
        protocol::Join join;
        if (!decode(data, length, join)) return malformed(session.key, "short JOIN");
        // A client joins again only from a new start, knowing nothing of the arena yet: what
        // it was told before is told again.
        session.interest = InterestState{};
        session.answered.clear();
        sendJoinAccepted(session);
        return;
    }
    case protocol::toServer::LEAVE: {
        protocol::Leave leave;
        if (!decode(data, length, leave)) return malformed(session.key, "short LEAVE");
        endSession(session.key, SessionEnd::Left);
        return;
    }
    case protocol::toServer::STATE_REQUEST: {
        protocol::StateRequest request;
        if (!decode(data, length, request)) return malformed(session.key, "short STATE_REQUEST");
        if (room.applySnapshot(session.playerId, request.snapshot, knowsItsPlace(session)) ==
            Room::Claim::Clamped)
            ++lane().clampedReports;
        answerStateRequest(session);
        return;
    }
    case protocol::toServer::UPDATE_ACK: {
        protocol::UpdateAck ack;
        if (!decode(data, length, ack)) return malformed(session.key, "short UPDATE_ACK");
        if (ack.sequence <= session.sequence && ack.sequence > session.ackedSequence)
            session.ackedSequence = ack.sequence;
        return;
    }
    case protocol::toServer::SETTINGS_PROBE:
        sendTo(session.key, protocol::SettingsEcho{}, &session);
        return;
    case protocol::toServer::SCOREBOARD_REQUEST: {
        protocol::ScoreboardRequest request;
        if (!decode(data, length, request))
            return malformed(session.key, "short SCOREBOARD_REQUEST");
        if (request.subKind != protocol::META_SCORES) return; // nothing else to tell
        protocol::MetaData scores;
        scores.subKind = protocol::META_SCORES;
        scores.scores = room.scores();
        const size_t most =
            (protocol::MAX_DATAGRAM - protocol::SERVER_HEAD_SIZE - 1) / protocol::SCORE_RECORD_SIZE;
        if (scores.scores.size() > most) scores.scores.resize(most);
        sendTo(session.key, scores, &session);
        return;
    }
    default:
        if (isQueuedEvent(type)) return handleEvent(session, data, length, now);
        malformed(session.key, "unknown message type");
    }
}

void Server::handleEvent(Session& session, const uint8_t* data, size_t length, int64_t now) {
    protocol::SnapshotMessage event;
    if (!decode(data, length, event)) return malformed(session.key, "short queued event");
    Room& room = *_rooms[static_cast<size_t>(session.room)];

    protocol::EventAck ack;
    ack.eventKind = event.type;
    ack.eventKey = event.eventKey();
    // A resend (the acknowledgement was lost or is still on its way) gets the answer the event
    // got, and is not carried out again. A key that named another event is refused: its answer
    // could not be told from the first one's.
    switch (session.answered.look(data, length, event, now, &ack)) {
    case AnsweredEvents::Seen::Resend:
        sendTo(session.key, ack, &session);
        return;
    case AnsweredEvents::Seen::KeyReused:
        ack.approved = false;
        ack.subjectId = subjectOf(event);
        sendTo(session.key, ack, &session);
        return;
    case AnsweredEvents::Seen::New:
        break;
    }
    auto takeSnapshot = [&] {
        if (room.applySnapshot(session.playerId, event.snapshot, knowsItsPlace(session)) ==
            Room::Claim::Clamped)
            ++lane().clampedReports;
    };
    switch (event.type) {
    case protocol::EVENT_STEER:
        takeSnapshot();
        ack.approved = true;
        break;
    case protocol::EVENT_BOMB_DROP:
        // The refused bomb is named by where the client laid it.
        ack.subjectId = protocol::bombId(event.snapshot.x, event.snapshot.y);
        takeSnapshot();
        ack.approved = room.requestBombDrop(session.playerId);
        break;
    case protocol::EVENT_EAT: {
        // The creature is where the client says (as far as its speed allows) before the touch
        // is measured. An event naming no pellet is refused.
        uint32_t foodId = 0;
        if (!event.eatenFoodId(&foodId)) break;
        ack.subjectId = foodId;
        takeSnapshot();
        const Room::Meal meal = room.eatPellet(session.playerId, foodId);
        ack.approved = meal.approved;
        ack.units = meal.units;
        break;
    }
    default:
        ack.approved = true;
        break;
    }
    session.answered.note(data, length, event, ack, now);
    sendTo(session.key, ack, &session);
}

void Server::answerStateRequest(Session& session) {
    Room& room = *_rooms[static_cast<size_t>(session.room)];
    const protocol::StateUpdate update =
        Interest::build(room, session.playerId, session.interest, ++session.sequence);
    sendTo(session.key, update, &session);
    if (session.rosterNews.empty()) return;
    // The room's comings and goings of the last moments, again (see Session::rosterNews).
    const int64_t now = monotonicMs();
    const auto repeatMs = static_cast<int64_t>(Interest::REPEAT_SECONDS * 1000.0f);
    std::erase_if(session.rosterNews,
                  [&](const Session::RosterNews& n) { return now - n.sinceMs > repeatMs; });
    for (const Session::RosterNews& n : session.rosterNews) {
        if (n.joined)
            sendTo(session.key, protocol::PlayerInit{n.record}, &session);
        else
            sendTo(session.key, protocol::PlayerRemoved{n.record.id}, &session);
    }
}

} // namespace server
