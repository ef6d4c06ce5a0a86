/*
 * Turns the game's messages into big-endian datagrams and back, for both directions of the
 * connection. Encoders write field by field through a bounded writer and return the bytes written,
 * or 0 when the message does not fit. Decoders check the type byte and the least length first,
 * then read fixed offsets, so a failed decode leaves the caller's message as it was. Each encoder
 * and its decoder must agree on field order and padding, because nothing in a datagram describes
 * its layout. Messages with lists also check their full size against the datagram limit before
 * writing.
 */
#include "game/online/protocol.h"

#include "game/config/Config.h"
#include "game/simulation/Geometry.h"

#include <cmath>
#include <cstring>

namespace protocol {

// Ties the wire width of a name to the game's own limit. The decoders also use literal offsets
// that rest on a 16-byte field, such as the skin at byte 18 of a player record, so a new width
// means changing those as well.
static_assert(NAME_FIELD_SIZE == Config::MAX_NAME_SIZE);

namespace {

// A bounded big-endian writer. Running out of room marks the whole message failed, so callers
// check once at the end instead of after every field.
class Writer {
public:
    // A null buffer is given capacity 0, so the first field written fails and finish() returns 0.
    Writer(uint8_t* out, size_t capacity) : _out(out), _capacity(out ? capacity : 0) {}

    void u8(uint8_t v) {
        if (!room(1)) return;
        _out[_size++] = v;
    }
    // High byte first: 0x1234 is written as 12 34. A field that only half fits may leave its first
    // byte behind, so the buffer's contents mean nothing when finish() returns 0.
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v >> 8));
        u8(static_cast<uint8_t>(v));
    }
    void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v >> 16));
        u16(static_cast<uint16_t>(v));
    }
    void bytes(const uint8_t* data, size_t n) {
        // An empty vector may hand over a null pointer, so zero bytes return before memcpy() sees
        // it.
        if (n == 0 || !room(n)) return;
        std::memcpy(_out + _size, data, n);
        _size += n;
    }
    void zeros(size_t n) {
        if (!room(n)) return;
        std::memset(_out + _size, 0, n);
        _size += n;
    }
    // Seven bytes: two for each coordinate, two for heading and speed packed together, one for the
    // flags. readSnapshot() reads the same offsets.
    void snapshot(const Snapshot& s) {
        i16(s.x);
        i16(s.y);
        u16(s.motionWord());
        u8(s.flags);
    }
    void nameField(const std::string& name) {
        // The length is never above NAME_FIELD_SIZE, so the padding count below cannot wrap round.
        const size_t n = nameFieldLength(name);
        bytes(reinterpret_cast<const uint8_t*>(name.data()), n);
        zeros(NAME_FIELD_SIZE - n);
    }
    // The 5-byte head of the server's framed messages; the u32 is the sequence number of a
    // STATE_UPDATE and zero elsewhere.
    void serverHead(uint8_t type, uint32_t word = 0) {
        u8(type);
        u32(word);
    }

    // Bytes written, or 0 when anything did not fit.
    size_t finish() const { return _failed ? 0 : _size; }

private:
    // Failure sticks: a smaller field after one that did not fit might find room, but it would
    // land at the wrong offset. _size never passes _capacity, so the subtraction cannot wrap.
    bool room(size_t n) {
        if (_failed || _capacity - _size < n) _failed = true;
        return !_failed;
    }

    uint8_t* _out;
    size_t _capacity;
    size_t _size = 0;
    bool _failed = false;
};

// Field readers. Callers have checked the length; the folds are the rule code's own.
uint16_t readU16(const uint8_t* p) {
    return static_cast<uint16_t>(bytes_to_i32(p, 2));
}
int16_t readI16(const uint8_t* p) {
    return bytes_to_i16(p, 2);
}
uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(bytes_to_i32(p, 4));
}

// Reads seven bytes without a length check, so the caller must have made sure they are there.
Snapshot readSnapshot(const uint8_t* p) {
    Snapshot s;
    s.x = readI16(p);
    s.y = readI16(p + 2);
    const uint16_t motion = readU16(p + 4);
    // Arithmetic shift of the signed word sign-extends the 9-bit heading.
    s.heading = static_cast<int16_t>(static_cast<int16_t>(motion) >> 7);
    // The low seven bits are the speed. The word 0xD30F gives heading -90 from the shift above and
    // 15 tenths here, a multiplier of 1.5.
    s.speedTenths = static_cast<uint8_t>(motion & 0x7F);
    s.flags = p[6];
    return s;
}

// minLength is a lower bound, so longer datagrams pass and the decoders with a fixed layout ignore
// the extra bytes. The separate test for one byte keeps data[0] readable even for a minLength of
// 0.
bool isType(const uint8_t* data, size_t length, size_t minLength, uint8_t type) {
    return data != nullptr && length >= minLength && length >= 1 && data[0] == type;
}

size_t encodeStamped(uint8_t type, uint16_t stamp, uint8_t* out, size_t capacity) {
    Writer w(out, capacity);
    w.u8(type);
    w.u16(stamp);
    return w.finish();
}

// Common layout of the messages that carry the player's snapshot: type, stamp, snapshot, then the
// bytes particular to that type. State requests and steer events pass none of the last.
size_t encodeSnapshotMessage(uint8_t type, uint16_t stamp, const Snapshot& snapshot,
                             const Bytes& own, uint8_t* out, size_t capacity) {
    Writer w(out, capacity);
    w.u8(type);
    w.u16(stamp);
    w.snapshot(snapshot);
    w.bytes(own.data(), own.size());
    return w.finish();
}

// Nineteen bytes: id, the 16-byte name field, skin. The join answer and the player announcement
// share this record, so a change here alters both.
void writePlayerRecord(Writer& w, const PlayerRecord& r) {
    w.u16(r.id);
    w.nameField(r.name);
    w.u8(r.skinId);
}

PlayerRecord readPlayerRecord(const uint8_t* p) {
    PlayerRecord r;
    r.id = readU16(p);
    r.name = readNameField(p + 2);
    r.skinId = p[18];
    return r;
}

// Guards the messages whose lists can grow, whatever the capacity of the caller's buffer.
bool fitsDatagram(size_t size) {
    return size <= MAX_DATAGRAM;
}

} // namespace

int16_t wireCoordinate(float value) {
    if (!std::isfinite(value)) return 0;
    const double t = std::trunc(static_cast<double>(value));
    int64_t whole = 0;
    // Converting a double outside the target's range is undefined in C++, so the value is held to
    // 32 bits before the cast. The comparison is made in double because a float cannot hold
    // 2147483647 exactly.
    if (t >= 2147483647.0)
        whole = 2147483647;
    else if (t <= -2147483648.0)
        whole = -2147483648LL;
    else
        whole = static_cast<int64_t>(t);
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(whole) & 0xFFFFu));
}

Snapshot Snapshot::of(float x, float y, int32_t heading, float speedMultiplier, uint8_t flags) {
    Snapshot s;
    s.x = wireCoordinate(x);
    s.y = wireCoordinate(y);
    // Headings from the steering are already within range; others are wrapped rather than cut
    // into a different angle by the 9-bit field.
    if (heading > 180 || heading < -180) {
        // The remainder keeps the sign of the heading, so both directions need a correction: 270
        // becomes -90, -200 becomes 160, and 540 becomes 180 with no further step.
        heading %= 360;
        if (heading > 180) heading -= 360;
        if (heading < -180) heading += 360;
    }
    s.heading = static_cast<int16_t>(heading);
    const float tenths = speedMultiplier * 10.0f;
    // Written as a negated test so that NaN, which fails every comparison, also ends up as 0. The
    // upper limit is what seven bits hold; between the two the fraction is dropped, so a
    // multiplier of 1.25 is sent as 12 tenths.
    if (!(tenths > 0.0f))
        s.speedTenths = 0;
    else if (tenths >= 127.0f)
        s.speedTenths = 127;
    else
        s.speedTenths = static_cast<uint8_t>(tenths);
    s.flags = flags;
    return s;
}

uint16_t Snapshot::motionWord() const {
    // Multiplying by 128 moves the heading above the seven speed bits without shifting a negative
    // number left. For heading -90 and 15 tenths, -11520 is 0xD300 in 16 bits and the word becomes
    // 0xD30F.
    const uint32_t headingBits = static_cast<uint32_t>(static_cast<int32_t>(heading) * 128);
    return static_cast<uint16_t>((headingBits | (speedTenths & 0x7Fu)) & 0xFFFFu);
}

bool isAcknowledgedKind(uint8_t eventKind) {
    // Both answers know the same four kinds; only a rejected drop and an approved eating carry a
    // subject the client reads.
    switch (eventKind) {
    case EVENT_STEER:
    case EVENT_EAT:
    case EVENT_BOMB_DROP:
    case EVENT_KIND_D0:
        return true;
    default:
        return false;
    }
}

// Trims from the end only, so zeros or blanks inside the name stay. Padding cannot be told from a
// name's own trailing blanks: "Ann " comes back as "Ann", and a field of nothing but padding as an
// empty name.
std::string readNameField(const uint8_t* field) {
    size_t n = NAME_FIELD_SIZE;
    while (n > 0) {
        const uint8_t c = field[n - 1];
        if (c == 0 || c == ' ' || (c >= '\t' && c <= '\r'))
            --n;
        else
            break;
    }
    return std::string(reinterpret_cast<const char*>(field), n);
}

// Number of bytes of the name that go into the field, never more than its width. In a 16-byte
// field a three-byte character starting at byte 14 would lose its last byte; the cut moves back
// from 16 to 14 and leaves the whole character out.
size_t nameFieldLength(const std::string& name) {
    if (name.size() <= NAME_FIELD_SIZE) return name.size();
    auto continuation = [&](size_t i) { return (static_cast<uint8_t>(name[i]) & 0xC0u) == 0x80u; };
    // The first byte left out continues a character: cut before that character's lead byte. A
    // UTF-8 character spans at most four bytes; longer runs are not UTF-8 and are cut as bytes.
    size_t cut = NAME_FIELD_SIZE;
    while (cut > NAME_FIELD_SIZE - 3 && continuation(cut)) --cut;
    return continuation(cut) ? NAME_FIELD_SIZE : cut;
}

// ---- Client to server ----

size_t encodedSize(const Ping&) {
    return 1;
}
size_t encode(const Ping&, uint8_t* out, size_t capacity) {
    Writer w(out, capacity);
    w.u8(toServer::PING);
    return w.finish();
}
// A type-1 datagram too short to be a latency report is a ping.
bool decode(const uint8_t* data, size_t length, Ping&) {
    // Ping and latency report share their type byte, so length alone tells them apart: one or two
    // bytes are a ping, three or more a report.
    return isType(data, length, 1, toServer::PING) && length < 3;
}

size_t encodedSize(const LatencyReport&) {
    return 3;
}
size_t encode(const LatencyReport& m, uint8_t* out, size_t capacity) {
    Writer w(out, capacity);
    w.u8(toServer::LATENCY_REPORT);
    w.u16(m.latencyMs);
    return w.finish();
}
bool decode(const uint8_t* data, size_t length, LatencyReport& m) {
    if (!isType(data, length, 3, toServer::LATENCY_REPORT)) return false;
    m.latencyMs = readU16(data + 1);
    return true;
}

// A join has no stamp, unlike most client messages: the name field follows the type byte directly
// and the skin comes last.
size_t encodedSize(const Join&) {
    return 2 + NAME_FIELD_SIZE;
}
size_t encode(const Join& m, uint8_t* out, size_t capacity) {
    Writer w(out, capacity);
    w.u8(toServer::JOIN);
    w.nameField(m.name);
    w.u8(m.skinId);
    return w.finish();
}
bool decode(const uint8_t* data, size_t length, Join& m) {
    if (!isType(data, length, 2 + NAME_FIELD_SIZE, toServer::JOIN)) return false;
    m.name = readNameField(data + 1);
    m.skinId = data[1 + NAME_FIELD_SIZE];
    return true;
}

size_t encodedSize(const Leave&) {
    return STAMPED_HEAD_SIZE;
}
size_t encode(const Leave& m, uint8_t* out, size_t capacity) {
    return encodeStamped(toServer::LEAVE, m.stamp, out, capacity);
}
bool decode(const uint8_t* data, size_t length, Leave& m) {
    if (!isType(data, length, STAMPED_HEAD_SIZE, toServer::LEAVE)) return false;
    m.stamp = readU16(data + 1);
    return true;
}

// Type and stamp take three bytes and the snapshot follows. A steer event has the same layout, so
// only the type byte separates the two.
size_t encodedSize(const StateRequest&) {
    return SNAPSHOT_HEAD_SIZE;
}
size_t encode(const StateRequest& m, uint8_t* out, size_t capacity) {
    return encodeSnapshotMessage(toServer::STATE_REQUEST, m.stamp, m.snapshot, {}, out, capacity);
}
bool decode(const uint8_t* data, size_t length, StateRequest& m) {
    if (!isType(data, length, SNAPSHOT_HEAD_SIZE, toServer::STATE_REQUEST)) return false;
    m.stamp = readU16(data + 1);
    m.snapshot = readSnapshot(data + STAMPED_HEAD_SIZE);
    return true;
}

size_t encodedSize(const UpdateAck&) {
    return STAMPED_HEAD_SIZE + 4;
}
size_t encode(const UpdateAck& m, uint8_t* out, size_t capacity) {
    Writer w(out, capacity);
    w.u8(toServer::UPDATE_ACK);
    w.u16(m.stamp);
    w.u32(m.sequence);
    return w.finish();
}
bool decode(const uint8_t* data, size_t length, UpdateAck& m) {
    if (!isType(data, length, STAMPED_HEAD_SIZE + 4, toServer::UPDATE_ACK)) return false;
    m.stamp = readU16(data + 1);
    // The sequence follows the one-byte type and the two-byte stamp, hence offset 3.
    m.sequence = readU32(data + 3);
    return true;
}

size_t encodedSize(const ScoreboardRequest&) {
    return STAMPED_HEAD_SIZE + 1;
}
size_t encode(const ScoreboardRequest& m, uint8_t* out, size_t capacity) {
    Writer w(out, capacity);
    w.u8(toServer::SCOREBOARD_REQUEST);
    w.u16(m.stamp);
    w.u8(m.subKind);
    return w.finish();
}
bool decode(const uint8_t* data, size_t length, ScoreboardRequest& m) {
    if (!isType(data, length, STAMPED_HEAD_SIZE + 1, toServer::SCOREBOARD_REQUEST)) return false;
    m.stamp = readU16(data + 1);
    m.subKind = data[3];
    return true;
}

size_t encodedSize(const SteerEvent&) {
    return SNAPSHOT_HEAD_SIZE;
}
size_t encode(const SteerEvent& m, uint8_t* out, size_t capacity) {
    return encodeSnapshotMessage(toServer::STEER_EVENT, m.stamp, m.snapshot, {}, out, capacity);
}
bool decode(const uint8_t* data, size_t length, SteerEvent& m) {
    if (!isType(data, length, SNAPSHOT_HEAD_SIZE, toServer::STEER_EVENT)) return false;
    m.stamp = readU16(data + 1);
    m.snapshot = readSnapshot(data + STAMPED_HEAD_SIZE);
    return true;
}

size_t encodedSize(const SnapshotMessage& m) {
    return SNAPSHOT_HEAD_SIZE + m.own.size();
}
size_t encode(const SnapshotMessage& m, uint8_t* out, size_t capacity) {
    return encodeSnapshotMessage(m.type, m.stamp, m.snapshot, m.own, out, capacity);
}
// Accepts any type byte, so the caller has to look at m.type before giving the rest a meaning.
// Only the shared head is required.
bool decode(const uint8_t* data, size_t length, SnapshotMessage& m) {
    if (data == nullptr || length < SNAPSHOT_HEAD_SIZE) return false;
    m.type = data[0];
    m.stamp = readU16(data + 1);
    m.snapshot = readSnapshot(data + STAMPED_HEAD_SIZE);
    // Whatever follows the head is kept as it came; a datagram that ends with the snapshot leaves
    // this empty.
    m.own.assign(data + SNAPSHOT_HEAD_SIZE, data + length);
    return true;
}

uint32_t SnapshotMessage::eventKey() const {
    // Too few bytes for a key give the NO_EVENT_KEY marker instead of a partial number.
    if (own.size() < EVENT_KEY_SIZE) return NO_EVENT_KEY;
    return readU32(own.data());
}

// The food id comes right after the event key. The message type is not checked here, so the caller
// must know this is an eating event; on false the caller's id is untouched.
bool SnapshotMessage::eatenFoodId(uint32_t* id) const {
    if (own.size() < EAT_EVENT_OWN_SIZE || id == nullptr) return false;
    *id = readU32(own.data() + EVENT_KEY_SIZE);
    return true;
}

// ---- Server to client ----

size_t encode(const PlayerRecord& r, uint8_t* out, size_t capacity) {
    Writer w(out, capacity);
    writePlayerRecord(w, r);
    return w.finish();
}
// A bare record has no type byte, so length is the only test and the caller must know what the
// bytes are.
bool decode(const uint8_t* data, size_t length, PlayerRecord& r) {
    if (data == nullptr || length < PLAYER_RECORD_SIZE) return false;
    r = readPlayerRecord(data);
    return true;
}

size_t encodedSize(const JoinAccepted& m) {
    return JOIN_ACCEPTED_MIN_SIZE + m.players.size() * PLAYER_RECORD_SIZE;
}
size_t encode(const JoinAccepted& m, uint8_t* out, size_t capacity) {
    // Tested before anything is written, so an oversized player list gives 0 even when the buffer
    // would hold it.
    if (!fitsDatagram(encodedSize(m))) return 0;
    Writer w(out, capacity);
    w.serverHead(toClient::JOIN_ACCEPTED);
    w.nameField(m.name);
    w.u16(m.playerId);
    // A filler byte the decoder skips: the id is read at offset 16 of the body and the skin at 19.
    w.u8(0);
    w.u8(m.skinId);
    for (const PlayerRecord& r : m.players) writePlayerRecord(w, r);
    return w.finish();
}
bool decode(const uint8_t* data, size_t length, JoinAccepted& m) {
    if (!isType(data, length, JOIN_ACCEPTED_MIN_SIZE, toClient::JOIN_ACCEPTED)) return false;
    const uint8_t* body = data + SERVER_HEAD_SIZE;
    JoinAccepted result;
    result.name = readNameField(body);
    result.playerId = readU16(body + 16);
    result.skinId = body[19];
    // No count is sent; it follows from the length. With 19-byte records, 40 bytes after the fixed
    // part make two players and the last two bytes are ignored. The length check above keeps the
    // subtraction from wrapping.
    const size_t count = (length - JOIN_ACCEPTED_MIN_SIZE) / PLAYER_RECORD_SIZE;
    result.players.reserve(count);
    for (size_t i = 0; i < count; ++i)
        result.players.push_back(
            readPlayerRecord(data + JOIN_ACCEPTED_MIN_SIZE + i * PLAYER_RECORD_SIZE));
    m = std::move(result);
    return true;
}

size_t encodedSize(const EventAck&) {
    return ACK_SIZE;
}
size_t encode(const EventAck& m, uint8_t* out, size_t capacity) {
    Writer w(out, capacity);
    // The verdict travels as the type byte itself. These answers do not use the framed server
    // head: the event kind sits at byte 1, where other messages have their 32-bit word.
    w.u8(m.approved ? toClient::EVENT_APPROVED : toClient::EVENT_REJECTED);
    w.u8(m.eventKind);
    w.u32(m.eventKey);
    w.u16(m.units);
    // Eight filler bytes put the subject at offset 16, where the decoder reads it, and bring the
    // message to 20 bytes.
    w.zeros(8);
    w.u32(m.subjectId);
    return w.finish();
}
bool decode(const uint8_t* data, size_t length, EventAck& m) {
    if (data == nullptr || length < ACK_SIZE) return false;
    // Two type bytes are valid here, so isType(), which compares with one, does not serve.
    if (data[0] != toClient::EVENT_APPROVED && data[0] != toClient::EVENT_REJECTED) return false;
    m.approved = data[0] == toClient::EVENT_APPROVED;
    m.eventKind = data[1];
    m.eventKey = readU32(data + 2);
    m.units = readU16(data + 6);
    m.subjectId = readU32(data + 16);
    return true;
}

size_t encodedSize(const StateUpdate& m) {
    return STATE_UPDATE_HEAD_SIZE + m.players.size() * PLAYER_CHANGE_SIZE +
           m.bombs.size() * BOMB_RECORD_SIZE + m.food.size() * FOOD_RECORD_SIZE;
}
size_t encode(const StateUpdate& m, uint8_t* out, size_t capacity) {
    // A datagram limit of 16834 bytes keeps every count far below 65536.
    if (!fitsDatagram(encodedSize(m))) return 0;
    Writer w(out, capacity);
    w.serverHead(toClient::STATE_UPDATE, m.sequence);
    // All three counts come first, and the records then follow in the same order with no
    // separators. The decoder finds each list only by stepping over the ones before it.
    w.u16(static_cast<uint16_t>(m.players.size()));
    w.u16(static_cast<uint16_t>(m.bombs.size()));
    w.u16(static_cast<uint16_t>(m.food.size()));
    for (const PlayerChange& p : m.players) {
        w.u8(p.kind);
        w.u16(p.id);
        w.u8(0);
        w.u8(p.skinId);
        w.snapshot(p.snapshot);
        w.u32(p.mass);
        // Filler that completes the 19-byte record. The decoder steps by the whole record size, so
        // these bytes must be written though they are never read.
        w.zeros(3);
    }
    for (const BombRecord& b : m.bombs) {
        w.u8(b.kind);
        w.i16(b.x);
        w.i16(b.y);
        // These four bytes are skipped on reading, which is why the radius is found at offset 9 of
        // the record.
        w.zeros(4);
        w.u16(b.radius);
        w.i16(b.count);
        w.u16(b.ownerId);
        w.u32(b.fuseMs);
        w.u8(0);
    }
    for (const FoodRecord& f : m.food) {
        w.u8(f.kind);
        w.u32(f.id);
        w.u8(f.value);
    }
    return w.finish();
}
bool decode(const uint8_t* data, size_t length, StateUpdate& m) {
    if (!isType(data, length, STATE_UPDATE_HEAD_SIZE, toClient::STATE_UPDATE)) return false;
    const size_t players = readU16(data + 5);
    const size_t bombs = readU16(data + 7);
    const size_t food = readU16(data + 9);
    // Counts that promise more than arrived make the whole update unusable.
    const size_t needed = STATE_UPDATE_HEAD_SIZE + players * PLAYER_CHANGE_SIZE +
                          bombs * BOMB_RECORD_SIZE + food * FOOD_RECORD_SIZE;
    // Two players, one bomb and three food items need 11 + 38 + 20 + 18 = 87 bytes. Checking
    // before the reserves below also keeps memory use in line with what really arrived, whatever
    // the counts claim.
    if (length < needed) return false;

    StateUpdate result;
    result.sequence = readU32(data + 1);
    // One pointer runs through all three lists and each loop leaves it at the start of the next,
    // so the loops must keep the order in which the encoder wrote them.
    const uint8_t* p = data + STATE_UPDATE_HEAD_SIZE;
    result.players.reserve(players);
    for (size_t i = 0; i < players; ++i, p += PLAYER_CHANGE_SIZE) {
        PlayerChange c;
        c.kind = p[0];
        c.id = readU16(p + 1);
        c.skinId = p[4];
        c.snapshot = readSnapshot(p + 5);
        c.mass = readU32(p + 12);
        result.players.push_back(c);
    }
    result.bombs.reserve(bombs);
    for (size_t i = 0; i < bombs; ++i, p += BOMB_RECORD_SIZE) {
        BombRecord b;
        b.kind = p[0];
        b.x = readI16(p + 1);
        b.y = readI16(p + 3);
        b.radius = readU16(p + 9);
        b.count = readI16(p + 11);
        b.ownerId = readU16(p + 13);
        b.fuseMs = readU32(p + 15);
        result.bombs.push_back(b);
    }
    result.food.reserve(food);
    for (size_t i = 0; i < food; ++i, p += FOOD_RECORD_SIZE)
        result.food.push_back(FoodRecord{p[0], readU32(p + 1), p[5]});
    // The message is built aside and moved in at the end, so lists from an earlier decode into the
    // same object are replaced, not added to.
    m = std::move(result);
    return true;
}

size_t encodedSize(const MetaData& m) {
    return SERVER_HEAD_SIZE + 1 + m.scores.size() * SCORE_RECORD_SIZE;
}
size_t encode(const MetaData& m, uint8_t* out, size_t capacity) {
    // The decoder reads scores for META_SCORES alone, so scores under another sub-kind would be
    // lost on arrival; they are refused here instead.
    if (m.subKind != META_SCORES && !m.scores.empty()) return 0;
    if (!fitsDatagram(encodedSize(m))) return 0;
    Writer w(out, capacity);
    w.serverHead(toClient::META_DATA);
    w.u8(m.subKind);
    for (const ScoreRecord& s : m.scores) {
        w.u16(s.playerId);
        w.u32(s.score);
    }
    return w.finish();
}
bool decode(const uint8_t* data, size_t length, MetaData& m) {
    if (!isType(data, length, SERVER_HEAD_SIZE + 1, toClient::META_DATA)) return false;
    MetaData result;
    result.subKind = data[5];
    if (result.subKind == META_SCORES) {
        // Scores are counted by length, six bytes each: a 20-byte datagram has 14 after the head
        // and sub-kind, which makes two scores with two bytes ignored.
        const size_t count = (length - SERVER_HEAD_SIZE - 1) / SCORE_RECORD_SIZE;
        result.scores.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* p = data + SERVER_HEAD_SIZE + 1 + i * SCORE_RECORD_SIZE;
            result.scores.push_back(ScoreRecord{readU16(p), readU32(p + 2)});
        }
    }
    // For other sub-kinds the score list ends up empty, even if m held scores before.
    m = std::move(result);
    return true;
}

size_t encodedSize(const PlayerInit&) {
    return SERVER_HEAD_SIZE + PLAYER_RECORD_SIZE;
}
size_t encode(const PlayerInit& m, uint8_t* out, size_t capacity) {
    Writer w(out, capacity);
    w.serverHead(toClient::PLAYER_INIT);
    writePlayerRecord(w, m.player);
    return w.finish();
}
// The 32-bit word of the head is skipped without a check, here as in the other framed messages
// that carry no sequence number.
bool decode(const uint8_t* data, size_t length, PlayerInit& m) {
    if (!isType(data, length, SERVER_HEAD_SIZE + PLAYER_RECORD_SIZE, toClient::PLAYER_INIT))
        return false;
    m.player = readPlayerRecord(data + SERVER_HEAD_SIZE);
    return true;
}

size_t encodedSize(const PlayerRemoved&) {
    return SERVER_HEAD_SIZE + 2;
}
size_t encode(const PlayerRemoved& m, uint8_t* out, size_t capacity) {
    Writer w(out, capacity);
    w.serverHead(toClient::PLAYER_REMOVED);
    w.u16(m.playerId);
    return w.finish();
}
bool decode(const uint8_t* data, size_t length, PlayerRemoved& m) {
    if (!isType(data, length, SERVER_HEAD_SIZE + 2, toClient::PLAYER_REMOVED)) return false;
    m.playerId = readU16(data + 5);
    return true;
}

size_t encodedSize(const PlayerKilled&) {
    return SERVER_HEAD_SIZE + 4;
}
size_t encode(const PlayerKilled& m, uint8_t* out, size_t capacity) {
    Writer w(out, capacity);
    w.serverHead(toClient::PLAYER_KILLED);
    // The killer goes first and the victim second. Both are plain 16-bit ids, so swapping them on
    // one side would go unnoticed by the length and type checks.
    w.u16(m.killerId);
    w.u16(m.victimId);
    return w.finish();
}
bool decode(const uint8_t* data, size_t length, PlayerKilled& m) {
    if (!isType(data, length, SERVER_HEAD_SIZE + 4, toClient::PLAYER_KILLED)) return false;
    m.killerId = readU16(data + 5);
    m.victimId = readU16(data + 7);
    return true;
}

size_t encodedSize(const JoinRefused&) {
    return JOIN_REFUSED_SIZE;
}
size_t encode(const JoinRefused& m, uint8_t* out, size_t capacity) {
    Writer w(out, capacity);
    // Just a type and a reason, without the 32-bit word of the framed server messages, so the
    // reason is at byte 1.
    w.u8(toClient::JOIN_REFUSED);
    w.u8(m.reason);
    return w.finish();
}
bool decode(const uint8_t* data, size_t length, JoinRefused& m) {
    if (!isType(data, length, JOIN_REFUSED_SIZE, toClient::JOIN_REFUSED)) return false;
    m.reason = data[1];
    return true;
}

} // namespace protocol
