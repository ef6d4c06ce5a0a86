/*
 * Keeps the books behind the message handling: joined sessions, joins not yet proven, and the
 * answers already given to events. A join waits in PendingTable until its source proves itself;
 * the server then takes it out and adds a Session to SessionTable. Both tables count entries per
 * address, and the server adds the two counts when it limits an address. For events, look comes
 * before the event is carried out and note after it.
 */
#include "server/Session.h"

#include <sys/random.h>

#include <algorithm>
#include <random>

namespace server {

// One entry per id: a later leaving replaces the joining, so repeats don't tell a client both.
void Session::noteRosterNews(bool joined, const protocol::PlayerRecord& record, int64_t nowMs) {
    std::erase_if(rosterNews, [&](const RosterNews& n) { return n.record.id == record.id; });
    rosterNews.push_back({joined, record, nowMs});
}

Session& SessionTable::add(Session session) {
    const SourceKey key = session.key;
    // Assigning in place keeps pointers to the stored session valid and leaves the address count
    // alone.
    if (Session* stored = find(key)) {
        *stored = std::move(session);
        return *stored;
    }
    std::unique_ptr<Session>& made = _sessions[key];
    made = std::make_unique<Session>(std::move(session));
    ++_perAddress[addressOf(key)];
    return *made;
}

void SessionTable::remove(SourceKey key) {
    // An unknown key stops here, so removing twice doesn't lower the address count twice.
    if (!_sessions.erase(key)) return;
    auto it = _perAddress.find(addressOf(key));
    if (it != _perAddress.end() && --it->second <= 0) _perAddress.erase(it);
}

int SessionTable::sessionsAt(uint32_t address) const {
    auto it = _perAddress.find(address);
    return it == _perAddress.end() ? 0 : it->second;
}

std::vector<SourceKey>
SessionTable::select(const std::function<bool(const Session&)>& predicate) const {
    std::vector<SourceKey> keys;
    _sessions.forEach([&](SourceKey key, const std::unique_ptr<Session>& s) {
        if (predicate(*s)) keys.push_back(key);
    });
    return keys;
}

// ---- answered events ----

namespace {

uint64_t digestOf(const uint8_t* data, size_t length) {
    uint64_t h = 1469598103934665603ull; // FNV-1a
    for (size_t i = 0; i < length; ++i) {
        h ^= data[i];
        h *= 1099511628211ull;
    }
    return h;
}

// Keyed events are filed by their key; an event without one by its bytes, in slots no key uses.
uint64_t slotOf(const protocol::SnapshotMessage& event, uint64_t digest) {
    if (event.own.size() >= protocol::EVENT_KEY_SIZE) return event.eventKey();
    // The shift drops a bit, so digests 6 and 7 share a slot; look compares whole digests to tell
    // them apart.
    return (1ull << 63) | (digest >> 1);
}

bool keyed(const protocol::SnapshotMessage& event) {
    return event.own.size() >= protocol::EVENT_KEY_SIZE;
}

} // namespace

// Expired answers go first, so a late resend counts as new. The same slot with other bytes is a
// reused key, or, without a key, a chance collision treated as new. `earlier` is written only for
// a resend.
AnsweredEvents::Seen AnsweredEvents::look(const uint8_t* data, size_t length,
                                          const protocol::SnapshotMessage& event, int64_t nowMs,
                                          protocol::EventAck* earlier) {
    forget(nowMs);
    const uint64_t digest = digestOf(data, length);
    auto it = _entries.find(slotOf(event, digest));
    if (it == _entries.end()) return Seen::New;
    if (it->second.digest == digest) {
        if (earlier) *earlier = it->second.answer;
        return Seen::Resend;
    }
    return keyed(event) ? Seen::KeyReused : Seen::New;
}

void AnsweredEvents::note(const uint8_t* data, size_t length,
                          const protocol::SnapshotMessage& event, const protocol::EventAck& answer,
                          int64_t nowMs) {
    const uint64_t digest = digestOf(data, length);
    const uint64_t slot = slotOf(event, digest);
    _entries.insert_or_assign(slot, Entry{digest, answer, nowMs});
    _order.emplace_back(slot, nowMs);
    forget(nowMs);
}

void AnsweredEvents::forget(int64_t nowMs) {
    // Items are in the order noted, so the loop can stop at the first one young enough once the
    // size fits.
    while (!_order.empty() && (_entries.size() > MOST || nowMs - _order.front().second > KEEP_MS)) {
        const auto [slot, answeredMs] = _order.front();
        _order.pop_front();
        auto it = _entries.find(slot);
        // A slot noted at 100 and again at 400 has two items; the one from 100 must not erase the
        // answer from 400.
        if (it != _entries.end() && it->second.answeredMs == answeredMs) _entries.erase(it);
    }
}

void AnsweredEvents::clear() {
    _entries.clear();
    _order.clear();
}

// ---- pending sessions ----

PendingSession* PendingTable::find(SourceKey key) {
    auto it = _pending.find(key);
    return it == _pending.end() ? nullptr : &it->second.pending;
}

// When full, the oldest entry makes room and is returned, since the caller still has to give back
// its reserved id.
std::optional<PendingSession> PendingTable::add(PendingSession pending) {
    std::optional<PendingSession> pushedOut;
    if (_pending.size() >= _limit && !_age.empty()) pushedOut = take(_age.front());
    const SourceKey key = pending.key;
    auto [it, inserted] = _pending.try_emplace(key);
    // A known key moves to the young end and is not counted again for its address.
    if (!inserted)
        _age.erase(it->second.age);
    else
        ++_perAddress[addressOf(key)];
    it->second.pending = std::move(pending);
    it->second.age = _age.insert(_age.end(), key);
    return pushedOut;
}

// References obtained from find end here; callers go on with the returned value.
std::optional<PendingSession> PendingTable::take(SourceKey key) {
    auto it = _pending.find(key);
    if (it == _pending.end()) return std::nullopt;
    PendingSession pending = std::move(it->second.pending);
    // The list position is stored in the entry, so it is used before the entry goes.
    _age.erase(it->second.age);
    _pending.erase(it);
    auto at = _perAddress.find(addressOf(key));
    if (at != _perAddress.end() && --at->second <= 0) _perAddress.erase(at);
    return pending;
}

const PendingSession* PendingTable::oldest() const {
    if (_age.empty()) return nullptr;
    return &_pending.at(_age.front()).pending;
}

int PendingTable::pendingAt(uint32_t address) const {
    auto it = _perAddress.find(address);
    return it == _perAddress.end() ? 0 : it->second;
}

// The callback must not add or take entries, which could invalidate the walk.
void PendingTable::forEach(const std::function<void(PendingSession&)>& callback) {
    for (auto& [key, entry] : _pending) callback(entry.pending);
}

uint32_t randomFirstSequence() {
    uint32_t value = 0;
    // Without waiting for the kernel's pool: a failed or short read falls back to random_device.
    if (getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
        std::random_device device;
        value = device();
    }
    // 1 .. 2^31 - 2^26: at a hundred updates a second (the datagram rate) a session would need
    // more than a week to count past the signed 32-bit range.
    constexpr uint32_t SPAN = (1u << 31) - (1u << 26);
    return value % SPAN + 1;
}

} // namespace server
