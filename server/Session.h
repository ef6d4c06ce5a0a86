#pragma once

#include "game/online/protocol.h"
#include "server/IdMap.h"
#include "server/Interest.h"
#include "server/SourceKey.h"
#include "server/Throttle.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace server {

// The queued events a session has had answered, by event key (events without a key by their
// bytes), each with a digest of its datagram and its answer, for as long as the client may
// still resend it: KEEP_MS after the answer, and at most MOST of them (the oldest go first).
class AnsweredEvents {
public:
    static constexpr int64_t KEEP_MS = 30000;
    static constexpr size_t MOST = 4096;

    struct Entry {
        uint64_t digest = 0;
        protocol::EventAck answer;
        int64_t answeredMs = 0;
    };
    // Where an event of these bytes stands: new, a resend (the answer it got), or another event
    // under a key already used.
    enum class Seen { New, Resend, KeyReused };
    Seen look(const uint8_t* data, size_t length, const protocol::SnapshotMessage& event,
              int64_t nowMs, protocol::EventAck* earlier);
    void note(const uint8_t* data, size_t length, const protocol::SnapshotMessage& event,
              const protocol::EventAck& answer, int64_t nowMs);
    // A client that joins again starts its keys afresh.
    void clear();
    size_t size() const { return _entries.size(); }

private:
    void forget(int64_t nowMs);

    std::unordered_map<uint64_t, Entry> _entries;
    std::deque<std::pair<uint64_t, int64_t>> _order; // (slot, answeredMs), oldest first
};

// A value one thread writes while another reads it. A copy (a session is moved into the table
// before any other thread sees it) takes the value.
template <class T> class SharedValue {
public:
    SharedValue(T value) : _value(value) {}
    SharedValue(const SharedValue& other) : _value(other.load()) {}
    SharedValue& operator=(const SharedValue& other) {
        store(other.load());
        return *this;
    }
    T load() const { return _value.load(std::memory_order_relaxed); }
    void store(T value) { _value.store(value, std::memory_order_relaxed); }

private:
    std::atomic<T> _value;
};

// One joined client. A session is created when a pending session (below) proves its source
// receives what the server sends, and ends with LEAVE, with silence, when the player's death has
// been told, or when the server stops.
struct Session {
    SourceKey key = 0; // the peer: where answers go
    int room = 0;
    uint16_t playerId = 0;
    std::string name;
    uint8_t skinId = 0;

    int64_t joinedMs = 0;
    int64_t lastHeardMs = 0;
    uint16_t latencyMs = 0; // as the client last reported it

    // STATE_UPDATE sequence numbers: the last sent and the newest the client acknowledged.
    // They start at a random value (see randomFirstSequence()).
    uint32_t sequence = 0;
    uint32_t ackedSequence = 0;
    InterestState interest;

    // When the player died (PLAYER_KILLED has gone out), 0 while it lives; the session ends
    // once it has had time to hear it. Written by the room's worker, read by the sweep on the
    // network thread while the worker runs.
    SharedValue<int64_t> diedMs{0};
    // When a draining server last told this client the match is over.
    int64_t matchOverMs = 0;

    // The last round whose traffic of this session is handled after the workers (it held a
    // message only the network thread handles, so what follows it waits for that too).
    uint64_t serialRound = 0;

    // Queued events already acted on, so that the client's resends get the same answer again
    // but are not carried out twice, and a key used again for another event is refused.
    AnsweredEvents answered;

    // Creatures that came into the room or left it lately. A client that misses a PLAYER_INIT
    // never learns the creature's name and cannot show it at all, and one that misses a
    // PLAYER_REMOVED lists a creature that is gone; so over UDP each is sent again with every
    // update for as long as the update's own changes repeat (see Interest). Only the latest
    // news of each creature is kept, so a repeat never undoes what came after it.
    struct RosterNews {
        bool joined = false;
        protocol::PlayerRecord record; // the creature that came; only its id when it left
        int64_t sinceMs = 0;
    };
    std::vector<RosterNews> rosterNews;
    void noteRosterNews(bool joined, const protocol::PlayerRecord& record, int64_t nowMs);

    uint64_t datagramsIn = 0;
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
    // Its source's datagram rate, held by the throttle while the session lasts (null: the
    // throttle could not keep it, and it is looked up as any source's).
    TokenBucket* rate = nullptr;
};

// A JOIN accepted from a source that has not shown yet that it receives what is sent to it: a
// forger can send from any address but, not being there, cannot read the answers. It becomes a
// session when an UPDATE_ACK echoes a sequence number the server sent it (sequences start at a
// random value); until then it has no creature and no place in the room, gets no answer larger
// than the bytes it sent pay for (the JOIN_ACCEPTED aside) and ends PROOF_WINDOW_MS after the
// JOIN.
struct PendingSession {
    SourceKey key = 0;
    int room = 0;
    uint16_t playerId = 0;
    float spotX = 0.0f, spotY = 0.0f; // where its creature will start
    std::string name;
    uint8_t skinId = 0;
    int64_t joinedMs = 0;
    // The sequence numbers it was sent are firstSequence + 1 .. sequence.
    uint32_t firstSequence = 0;
    uint32_t sequence = 0;
    // Bytes received since the JOIN not yet spent on answers.
    size_t credit = 0;
    int joinRepeats = 0; // JOIN_ACCEPTED sent again for a repeated JOIN
    int wrongAcks = 0;
    // The other creatures every JOIN_ACCEPTED it was sent named (so its client knows them,
    // whichever it took), and those any of them named: what changed since is told when it
    // becomes a session.
    std::vector<uint16_t> namedInAll;
    std::vector<uint16_t> namedInAny;
    int64_t matchOverMs = 0;
    uint64_t datagramsIn = 0;
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
};

// The pending sessions, oldest first, with a count per IPv4 address. Bounded: adding to a full
// table pushes out the oldest.
class PendingTable {
public:
    explicit PendingTable(size_t limit) : _limit(limit) {}
    PendingSession* find(SourceKey key);
    // Adds the pending session; the one pushed out to make room, if any, is handed back.
    std::optional<PendingSession> add(PendingSession pending);
    std::optional<PendingSession> take(SourceKey key);
    // The oldest, or null.
    const PendingSession* oldest() const;
    size_t size() const { return _pending.size(); }
    int pendingAt(uint32_t address) const;
    void forEach(const std::function<void(PendingSession&)>& callback);

private:
    struct Entry {
        PendingSession pending;
        std::list<SourceKey>::iterator age;
    };
    size_t _limit;
    std::unordered_map<SourceKey, Entry> _pending;
    std::list<SourceKey> _age;
    std::unordered_map<uint32_t, int> _perAddress;
};

// A first STATE_UPDATE sequence number nobody can guess: random, and positive as a signed 32-bit
// number with room to count up for as long as a session may last (clients compare sequence
// numbers as signed 32-bit, starting from 0).
uint32_t randomFirstSequence();

// The joined sessions, keyed by source, with a count of sessions per IPv4 address. Looked up for
// every datagram, so the keys sit in one flat open-addressed array (a probe or two, each a key
// and a pointer) rather than in a node per entry; each session stays where it was made until it
// is removed.
class SessionTable {
public:
    Session* find(SourceKey key) {
        std::unique_ptr<Session>* stored = _sessions.find(key);
        return stored ? stored->get() : nullptr;
    }
    // Adds the session (the caller has checked the limits), or replaces the one of its key;
    // returns the stored one.
    Session& add(Session session);
    void remove(SourceKey key);

    size_t size() const { return _sessions.size(); }
    int sessionsAt(uint32_t address) const;

    // Every session, in no particular order. The callback must not add or remove sessions.
    template <class F> void forEach(F&& callback) {
        _sessions.forEach([&](SourceKey, std::unique_ptr<Session>& s) { callback(*s); });
    }
    // The keys of the sessions the predicate picks (to remove them afterwards).
    std::vector<SourceKey> select(const std::function<bool(const Session&)>& predicate) const;

private:
    // Each session has a block of its own, so that it stays where it is while the table grows.
    IdMap<std::unique_ptr<Session>, SourceKey> _sessions;
    std::unordered_map<uint32_t, int> _perAddress;
};

} // namespace server
