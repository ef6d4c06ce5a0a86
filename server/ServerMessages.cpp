#include "server/Server.h"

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

} // namespace

// ---- datagrams ----

void Server::handleDatagram(const uint8_t* data, size_t length, const sockaddr_in& from,
                            int64_t now) {
    const SourceKey key = sourceKeyOf(from);
    // The rate comes before anything else: a flood costs one table look-up per datagram.
    if (!_throttle.admit(key, now)) {
        ++_counters.throttled;
        return;
    }
    ++_counters.datagramsIn;
    _counters.bytesIn += length;
    if (length == 0) {
        malformed(from, "empty datagram");
        return;
    }
    if (Session* session = _sessions.find(key)) {
        session->lastHeardMs = now;
        ++session->datagramsIn;
        session->bytesIn += length;
        handleSession(*session, data, length, now);
        return;
    }
    handleStranger(data, length, from, now);
}

void Server::handleStranger(const uint8_t* data, size_t length, const sockaddr_in& from,
                            int64_t now) {
    // Every answer here is at most as long as the datagram it answers, so a forged source
    // address cannot turn the server into an amplifier; only an accepted JOIN is answered with
    // more (the roster), and that starts a session.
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
    case protocol::toServer::LEAVE:
    case protocol::toServer::STATE_REQUEST:
    case protocol::toServer::UPDATE_ACK:
    case protocol::toServer::SCOREBOARD_REQUEST:
        // Session traffic from a source without one (a session that ended): nothing to say.
        return;
    default:
        if (isQueuedEvent(data[0])) return;
        malformed(from, "unknown message type");
    }
}

void Server::handleJoin(const protocol::Join& join, const sockaddr_in& from, int64_t now) {
    auto refuse = [&](uint8_t reason, const char* why) {
        ++_counters.refusedJoins;
        Log::info("join from " + describeSource(from) + " refused: " + why);
        sendTo(from, protocol::JoinRefused{reason}, nullptr);
    };
    if (_draining) return refuse(protocol::refusal::SHUTTING_DOWN, "shutting down");
    const SourceKey key = sourceKeyOf(from);
    if (_sessions.sessionsAt(addressOf(key)) >= _config.sessionsPerAddress)
        return refuse(protocol::refusal::ADDRESS_LIMIT, "address holds its share of sessions");
    Room* room = roomFor();
    if (!room) return refuse(protocol::refusal::FULL, "full");
    if (!_newSessions.take(now)) return refuse(protocol::refusal::BUSY, "too many joins at once");

    const std::string name = cleanPlayerName(join.name);
    const uint16_t id = room->addPlayer(name, join.skinId);
    if (id == 0) return refuse(protocol::refusal::FULL, "full");
    // Others hear of the newcomer (and of a bot it replaced) before it is a member itself.
    flushRoomEvents(*room);

    Session session;
    session.key = key;
    session.address = from;
    session.room = room->index();
    session.playerId = id;
    session.name = name;
    session.skinId = join.skinId;
    session.joinedMs = now;
    session.lastHeardMs = now;
    Session& stored = _sessions.add(std::move(session));
    ++_counters.sessionsOpened;
    Log::info("join from " + describeSource(from) + ": player " + std::to_string(id) + " in room " +
              std::to_string(room->index()));
    sendJoinAccepted(stored);
}

Room* Server::roomFor() {
    // Players like company: the fullest room that still has a place.
    Room* best = nullptr;
    for (auto& room : _rooms) {
        if (room->freeSlots() <= 0) continue;
        if (!best || room->people() > best->people()) best = room.get();
    }
    return best;
}

void Server::sendJoinAccepted(const Session& session) {
    Room& room = *_rooms[static_cast<size_t>(session.room)];
    protocol::JoinAccepted accepted;
    accepted.name = session.name;
    accepted.playerId = session.playerId;
    accepted.skinId = session.skinId;
    const size_t most =
        (protocol::MAX_DATAGRAM - protocol::JOIN_ACCEPTED_MIN_SIZE) / protocol::PLAYER_RECORD_SIZE;
    for (const protocol::PlayerRecord& record : room.roster()) {
        if (record.id == session.playerId) continue;
        if (accepted.players.size() >= most) break;
        accepted.players.push_back(record);
    }
    sendTo(session.address, accepted, _sessions.find(session.key));
}

void Server::handleSession(Session& session, const uint8_t* data, size_t length, int64_t now) {
    if (_draining) {
        // Whatever a player says now, the answer is that the match is over.
        if (now - session.matchOverMs >= MATCH_OVER_REPEAT_MS) {
            sendTo(session.address, protocol::MatchOver{}, &session);
            session.matchOverMs = now;
        }
        return;
    }
    Room& room = *_rooms[static_cast<size_t>(session.room)];
    const uint8_t type = data[0];
    switch (type) {
    case protocol::toServer::HELLO:
        sendTo(session.address, protocol::JoinRequest{}, &session);
        return;
    case protocol::toServer::PING: {
        protocol::LatencyReport report;
        if (decode(data, length, report)) {
            session.latencyMs = report.latencyMs;
            return;
        }
        sendTo(session.address, protocol::Pong{}, &session);
        return;
    }
    case protocol::toServer::JOIN: {
        // The JOIN_ACCEPTED went missing and the client asked again: the same answer.
        protocol::Join join;
        if (!decode(data, length, join)) return malformed(session.address, "short JOIN");
        // A client joins again only from a new start, knowing nothing of the arena yet: what
        // it was told before is told again.
        session.interest = InterestState{};
        sendJoinAccepted(session);
        return;
    }
    case protocol::toServer::LEAVE: {
        protocol::Leave leave;
        if (!decode(data, length, leave)) return malformed(session.address, "short LEAVE");
        endSession(session.key, SessionEnd::Left);
        return;
    }
    case protocol::toServer::STATE_REQUEST: {
        protocol::StateRequest request;
        if (!decode(data, length, request))
            return malformed(session.address, "short STATE_REQUEST");
        if (room.applySnapshot(session.playerId, request.snapshot, knowsItsPlace(session)) ==
            Room::Claim::Clamped)
            ++_counters.clampedReports;
        answerStateRequest(session);
        return;
    }
    case protocol::toServer::UPDATE_ACK: {
        protocol::UpdateAck ack;
        if (!decode(data, length, ack)) return malformed(session.address, "short UPDATE_ACK");
        if (ack.sequence <= session.sequence && ack.sequence > session.ackedSequence)
            session.ackedSequence = ack.sequence;
        return;
    }
    case protocol::toServer::SETTINGS_PROBE:
        sendTo(session.address, protocol::SettingsEcho{}, &session);
        return;
    case protocol::toServer::SCOREBOARD_REQUEST: {
        protocol::ScoreboardRequest request;
        if (!decode(data, length, request))
            return malformed(session.address, "short SCOREBOARD_REQUEST");
        if (request.subKind != protocol::META_SCORES) return; // nothing else to tell
        protocol::MetaData scores;
        scores.subKind = protocol::META_SCORES;
        scores.scores = room.scores();
        const size_t most =
            (protocol::MAX_DATAGRAM - protocol::SERVER_HEAD_SIZE - 1) / protocol::SCORE_RECORD_SIZE;
        if (scores.scores.size() > most) scores.scores.resize(most);
        sendTo(session.address, scores, &session);
        return;
    }
    default:
        if (isQueuedEvent(type)) return handleEvent(session, data, length);
        malformed(session.address, "unknown message type");
    }
}

void Server::handleEvent(Session& session, const uint8_t* data, size_t length) {
    protocol::SnapshotMessage event;
    if (!decode(data, length, event)) return malformed(session.address, "short queued event");
    Room& room = *_rooms[static_cast<size_t>(session.room)];

    // A resend (the acknowledgement was lost or is still on its way) gets the answer the event
    // got, and is not carried out again.
    const std::string identity(reinterpret_cast<const char*>(data), length);
    for (const Session::AnsweredEvent& earlier : session.recentEvents) {
        if (earlier.datagram != identity) continue;
        sendTo(session.address, earlier.answer, &session);
        return;
    }

    protocol::EventAck ack;
    ack.eventKind = event.type;
    ack.eventKey = event.eventKey();
    auto takeSnapshot = [&] {
        if (room.applySnapshot(session.playerId, event.snapshot, knowsItsPlace(session)) ==
            Room::Claim::Clamped)
            ++_counters.clampedReports;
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
    session.recentEvents.push_back(Session::AnsweredEvent{identity, ack});
    if (session.recentEvents.size() > RECENT_EVENTS) session.recentEvents.pop_front();
    sendTo(session.address, ack, &session);
}

void Server::answerStateRequest(Session& session) {
    Room& room = *_rooms[static_cast<size_t>(session.room)];
    const protocol::StateUpdate update =
        Interest::build(room, session.playerId, session.interest, ++session.sequence);
    sendTo(session.address, update, &session);
}

} // namespace server
