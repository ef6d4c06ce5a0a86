#pragma once

#include "server/Interest.h"

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>

namespace server {

// A client's source: IPv4 address and UDP port, packed as address << 16 | port.
using SourceKey = uint64_t;
SourceKey sourceKeyOf(const sockaddr_in& address);
uint32_t addressOf(SourceKey key);
std::string describeSource(const sockaddr_in& address);

// One joined client. A session is created by the JOIN that is accepted and ends with LEAVE,
// with silence, when the player's death has been told, or when the server stops.
struct Session {
    SourceKey key = 0;
    sockaddr_in address{};
    int room = 0;
    uint16_t playerId = 0;
    std::string name;
    uint8_t skinId = 0;

    int64_t joinedMs = 0;
    int64_t lastHeardMs = 0;
    uint16_t latencyMs = 0; // as the client last reported it

    // STATE_UPDATE sequence numbers: the last sent and the newest the client acknowledged.
    uint32_t sequence = 0;
    uint32_t ackedSequence = 0;
    InterestState interest;

    // The player died (PLAYER_KILLED has gone out); the session ends once it has had time to
    // hear it.
    bool dead = false;
    int64_t deadSinceMs = 0;
    // When a draining server last told this client the match is over.
    int64_t matchOverMs = 0;

    // Queued events already acted on, so that the client's resends get the same answer again
    // but are not carried out twice: the datagrams themselves with their answers, most recent
    // last.
    struct AnsweredEvent {
        std::string datagram;
        protocol::EventAck answer;
    };
    std::deque<AnsweredEvent> recentEvents;

    uint64_t datagramsIn = 0;
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
};

// The joined sessions, keyed by source, with a count of sessions per IPv4 address.
class SessionTable {
public:
    Session* find(SourceKey key);
    // Adds the session (the caller has checked the limits); returns the stored one.
    Session& add(Session session);
    void remove(SourceKey key);

    size_t size() const { return _sessions.size(); }
    int sessionsAt(uint32_t address) const;

    // Every session, in no particular order. The callback must not add or remove sessions.
    void forEach(const std::function<void(Session&)>& callback);
    // The keys of the sessions the predicate picks (to remove them afterwards).
    std::vector<SourceKey> select(const std::function<bool(const Session&)>& predicate) const;

private:
    std::unordered_map<SourceKey, Session> _sessions;
    std::unordered_map<uint32_t, int> _perAddress;
};

} // namespace server
