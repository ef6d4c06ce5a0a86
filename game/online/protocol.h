#pragma once

#include "game/simulation/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The game's wire format. One message per UDP datagram; byte 0 is the message type, and the same
// type value means different messages in the two directions. Integers are big-endian; arena
// coordinates travel as the float truncated toward zero, low 16 bits. docs/protocol.md lists
// every byte.
//
// Client and server share this codec so that each layout is written once. Every message has an
// encoder (into a caller buffer, or into a new vector) and a decoder:
// - encode(message, out, capacity) returns the bytes written, or 0 when the buffer is too small
//   or the message would not fit in one datagram (the buffer may then hold part of it).
// - encode(message) returns the bytes, or an empty vector in the same cases.
// - decode(data, length, message) returns false, leaving the message untouched, when the
//   datagram is of another type or shorter than its layout (including the records its counts
//   announce); it never reads past data + length. Trailing bytes that form no whole record are
//   ignored.
namespace protocol {

using Bytes = std::vector<uint8_t>;

// The largest datagram a client takes in whole (its receive buffer); longer ones arrive cut.
// Server encoders refuse a message longer than this rather than have it cut.
inline constexpr size_t MAX_DATAGRAM = 16834;

// Message types sent by the client. PING and LATENCY_REPORT share the value and differ by length.
namespace toServer {
inline constexpr uint8_t HELLO = 0;
inline constexpr uint8_t PING = 1;
inline constexpr uint8_t LATENCY_REPORT = 1;
inline constexpr uint8_t JOIN = 2;
inline constexpr uint8_t LEAVE = 3;
inline constexpr uint8_t STATE_REQUEST = 8;
inline constexpr uint8_t UPDATE_ACK = 10;
inline constexpr uint8_t SETTINGS_PROBE = 12;
inline constexpr uint8_t SCOREBOARD_REQUEST = 13;
inline constexpr uint8_t STEER_EVENT = 0x30;
} // namespace toServer

// Message types sent by the server.
namespace toClient {
inline constexpr uint8_t PING_REQUEST = 0;
inline constexpr uint8_t PONG = 1;
inline constexpr uint8_t JOIN_ACCEPTED = 2;
inline constexpr uint8_t EVENT_REJECTED = 4;
inline constexpr uint8_t EVENT_APPROVED = 5;
inline constexpr uint8_t JOIN_REQUEST = 6;
inline constexpr uint8_t JOIN_REFUSED = 7;
inline constexpr uint8_t STATE_UPDATE = 8;
inline constexpr uint8_t MATCH_OVER = 9;
inline constexpr uint8_t SETTINGS_ECHO = 12;
inline constexpr uint8_t META_DATA = 13;
inline constexpr uint8_t PLAYER_INIT = 16;
inline constexpr uint8_t PLAYER_REMOVED = 32;
inline constexpr uint8_t PLAYER_KILLED = 0x70;
} // namespace toClient

// Event kinds carried by acknowledgements: the type of the client event answered.
inline constexpr uint8_t EVENT_STEER = 0x30;
inline constexpr uint8_t EVENT_EAT = 0x40;
inline constexpr uint8_t EVENT_BOMB_DROP = 0x50;
inline constexpr uint8_t EVENT_KIND_D0 = 0xD0; // acknowledged, with no further meaning to clients

// Record kinds of STATE_UPDATE. Players: added = came into view, removed = left view. Bombs:
// added = dropped, changed, removed = detonated. Food: added (no effect), placed (a pellet lies
// at the spot its id names, worth the record's value), removed. Clients skip other kinds.
inline constexpr uint8_t KIND_ADDED = 1;
inline constexpr uint8_t KIND_CHANGED = 2;
inline constexpr uint8_t KIND_PLACED = 3;
inline constexpr uint8_t KIND_REMOVED = 4;

// Why a server refused a JOIN (the reason byte of JOIN_REFUSED).
namespace refusal {
inline constexpr uint8_t FULL = 1;          // every player slot is taken
inline constexpr uint8_t ADDRESS_LIMIT = 2; // this address already holds its share of sessions
inline constexpr uint8_t BUSY = 3;          // too many sessions are starting at once; retry later
inline constexpr uint8_t SHUTTING_DOWN = 4; // the server is draining before it stops
} // namespace refusal

// The event key a client appends to a queued event, as the first four bytes after the
// snapshot, so that the server can answer with it. Events without those bytes are answered
// with NO_EVENT_KEY, as are acknowledgements the server sends on its own (approved eating).
inline constexpr uint32_t NO_EVENT_KEY = 0xFFFFFFFFu;
inline constexpr size_t EVENT_KEY_SIZE = 4;
// An eating event's own bytes: the key, then the id of the pellet the creature touched.
inline constexpr size_t EAT_EVENT_OWN_SIZE = EVENT_KEY_SIZE + 4;

// The sub-kind of SCOREBOARD_REQUEST and of the META_DATA that answers it.
inline constexpr uint8_t META_SCORES = 1;

// Layout sizes in bytes.
inline constexpr size_t NAME_FIELD_SIZE = 16;
inline constexpr size_t SNAPSHOT_SIZE = 7;
inline constexpr size_t STAMPED_HEAD_SIZE = 3;                                  // type, stamp
inline constexpr size_t SNAPSHOT_HEAD_SIZE = STAMPED_HEAD_SIZE + SNAPSHOT_SIZE; // 10
inline constexpr size_t SERVER_HEAD_SIZE = 5;                                   // type, u32
inline constexpr size_t PLAYER_RECORD_SIZE = 19;
inline constexpr size_t JOIN_ACCEPTED_MIN_SIZE = SERVER_HEAD_SIZE + 20; // 25
inline constexpr size_t ACK_SIZE = 20;
inline constexpr size_t STATE_UPDATE_HEAD_SIZE = 11;
inline constexpr size_t PLAYER_CHANGE_SIZE = 19;
inline constexpr size_t BOMB_RECORD_SIZE = 20;
inline constexpr size_t FOOD_RECORD_SIZE = 6;
inline constexpr size_t SCORE_RECORD_SIZE = 6;
inline constexpr size_t JOIN_REFUSED_SIZE = 2;

// An arena coordinate as it travels: truncated toward zero, low 16 bits. Non-finite values give 0
// and magnitudes beyond 32 bits saturate before the cut, so no input is undefined.
int16_t wireCoordinate(float value);

// A bomb's id: its x in the high half, its y in the low half.
inline constexpr uint32_t bombId(int16_t x, int16_t y) {
    return packPosition(x, y);
}
// A pellet's id names its spot the same way, so that both sides agree on it without a table.
inline constexpr uint32_t foodId(int16_t x, int16_t y) {
    return bombId(x, y);
}
inline constexpr int16_t foodX(uint32_t id) {
    return static_cast<int16_t>(static_cast<uint16_t>(id >> 16));
}
inline constexpr int16_t foodY(uint32_t id) {
    return static_cast<int16_t>(static_cast<uint16_t>(id & 0xFFFFu));
}

// A player's position and motion as the client reports it (and as the server repeats it in its
// player-change records). On the wire: x (i16), y (i16), motion word (u16), flags (byte); the
// motion word holds the heading in bits 15..7 (a 9-bit two's-complement number of degrees) and
// ten times the speed multiplier in bits 6..0.
struct Snapshot {
    int16_t x = 0;
    int16_t y = 0;
    int16_t heading = 0;     // whole degrees counter-clockwise from +x, -180..180
    uint8_t speedTenths = 0; // 10 at normal speed; 0..127
    uint8_t flags = 0;       // low byte of the player's flag bits

    // From the player's float state: coordinates truncated toward zero; the heading brought into
    // -180..180 (so it fits its 9 bits); speed x 10 truncated toward zero and kept within 0..127
    // (so it never spills into the heading bits).
    static Snapshot of(float x, float y, int32_t heading, float speedMultiplier, uint8_t flags);

    uint16_t motionWord() const;
    bool operator==(const Snapshot&) const = default;
};

// The messages that are their type byte alone; whatever follows the type is ignored.
template <uint8_t Type, bool ToServer> struct Signal {
    static constexpr uint8_t TYPE = Type;
    bool operator==(const Signal&) const = default;
};
template <uint8_t Type, bool ToServer> size_t encodedSize(const Signal<Type, ToServer>&) {
    return 1;
}
template <uint8_t Type, bool ToServer>
size_t encode(const Signal<Type, ToServer>&, uint8_t* out, size_t capacity) {
    if (out == nullptr || capacity < 1) return 0;
    out[0] = Type;
    return 1;
}
template <uint8_t Type, bool ToServer>
bool decode(const uint8_t* data, size_t length, Signal<Type, ToServer>&) {
    return data != nullptr && length >= 1 && data[0] == Type;
}

// ---- Client to server ----

using Hello = Signal<toServer::HELLO, true>;
using SettingsProbe = Signal<toServer::SETTINGS_PROBE, true>;
struct Ping {
    bool operator==(const Ping&) const = default;
};
struct LatencyReport {
    uint16_t latencyMs = 0;
    bool operator==(const LatencyReport&) const = default;
};
// The name field carries at most 16 bytes of the name, zero-padded, with no terminating zero
// when full. A longer name is cut at a character boundary of its UTF-8 so that no half
// character travels; on reading, trailing zero bytes and white space are removed.
struct Join {
    std::string name;
    uint8_t skinId = 0;
    bool operator==(const Join&) const = default;
};
struct Leave {
    uint16_t stamp = 0;
    bool operator==(const Leave&) const = default;
};
struct StateRequest {
    uint16_t stamp = 0;
    Snapshot snapshot;
    bool operator==(const StateRequest&) const = default;
};
struct UpdateAck {
    uint16_t stamp = 0;
    uint32_t sequence = 0;
    bool operator==(const UpdateAck&) const = default;
};
struct ScoreboardRequest {
    uint16_t stamp = 0;
    uint8_t subKind = META_SCORES;
    bool operator==(const ScoreboardRequest&) const = default;
};
struct SteerEvent {
    uint16_t stamp = 0;
    Snapshot snapshot;
    bool operator==(const SteerEvent&) const = default;
};
// A queued client event of any type: type, stamp, snapshot, then the event's own bytes. The
// decoder accepts any type byte; STATE_REQUEST and STEER_EVENT are this with no own bytes.
struct SnapshotMessage {
    uint8_t type = 0;
    uint16_t stamp = 0;
    Snapshot snapshot;
    Bytes own;
    // The key the client filed the event under (the first four own bytes, big-endian), or
    // NO_EVENT_KEY when the event carries none.
    uint32_t eventKey() const;
    // The pellet an eating event names (the four own bytes after the key); false when the
    // event is too short to name one.
    bool eatenFoodId(uint32_t* id) const;
    bool operator==(const SnapshotMessage&) const = default;
};

// ---- Server to client ----

using PingRequest = Signal<toClient::PING_REQUEST, false>;
using Pong = Signal<toClient::PONG, false>;
using JoinRequest = Signal<toClient::JOIN_REQUEST, false>;
using MatchOver = Signal<toClient::MATCH_OVER, false>;
using SettingsEcho = Signal<toClient::SETTINGS_ECHO, false>;

// 19 bytes: id (u16), name field (16 bytes, as in Join), skin id (byte).
struct PlayerRecord {
    uint16_t id = 0;
    std::string name;
    uint8_t skinId = 0;
    bool operator==(const PlayerRecord&) const = default;
};

// The answer to a JOIN: the joining player's name as the server took it, its id and skin, and
// one record for every player already in the match (as many as the datagram holds).
struct JoinAccepted {
    std::string name;
    uint16_t playerId = 0;
    uint8_t skinId = 0;
    std::vector<PlayerRecord> players;
    bool operator==(const JoinAccepted&) const = default;
};

// EVENT_APPROVED (approved) or EVENT_REJECTED: the kind and key of the event answered and, for
// a refused bomb drop or an eating, the bomb or food id. An approved eating also carries the
// food units the creature gained (bytes 6..7, which older readers skip).
struct EventAck {
    bool approved = false;
    uint8_t eventKind = 0;
    uint32_t eventKey = 0;
    uint32_t subjectId = 0;
    uint16_t units = 0;
    bool operator==(const EventAck&) const = default;
};
// Whether a client acts on an acknowledgement of this kind; others are ignored whole.
bool isAcknowledgedKind(uint8_t eventKind);

// Clients read kind, id, skin and mass (a zero mass meaning none was sent), and for players other
// than their own the snapshot.
struct PlayerChange {
    uint8_t kind = 0;
    uint16_t id = 0;
    uint8_t skinId = 0;
    Snapshot snapshot;
    uint32_t mass = 0;
    bool operator==(const PlayerChange&) const = default;
};
// Clients read kind, position (which is the id), radius and owner; count (drops fed into the
// bomb) and fuse (milliseconds to detonation) are sent for completeness.
struct BombRecord {
    uint8_t kind = 0;
    int16_t x = 0;
    int16_t y = 0;
    uint16_t radius = 0;
    int16_t count = 0;
    uint16_t ownerId = 0;
    uint32_t fuseMs = 0;
    uint32_t id() const { return bombId(x, y); }
    bool operator==(const BombRecord&) const = default;
};
// The id is the pellet's spot (foodId); value is the pellet's worth in food units, sent with
// the placed kind (byte 5, zero otherwise).
struct FoodRecord {
    uint8_t kind = 0;
    uint32_t id = 0;
    uint8_t value = 0;
    bool operator==(const FoodRecord&) const = default;
};
struct StateUpdate {
    uint32_t sequence = 0;
    std::vector<PlayerChange> players;
    std::vector<BombRecord> bombs;
    std::vector<FoodRecord> food;
    bool operator==(const StateUpdate&) const = default;
};

struct ScoreRecord {
    uint16_t playerId = 0;
    uint32_t score = 0;
    bool operator==(const ScoreRecord&) const = default;
};
// Only the score sub-kind has a body; other sub-kinds travel as the head and the sub-kind byte
// alone (the encoder refuses scores with them).
struct MetaData {
    uint8_t subKind = META_SCORES;
    std::vector<ScoreRecord> scores;
    bool operator==(const MetaData&) const = default;
};
struct PlayerInit {
    PlayerRecord player;
    bool operator==(const PlayerInit&) const = default;
};
struct PlayerRemoved {
    uint16_t playerId = 0;
    bool operator==(const PlayerRemoved&) const = default;
};
struct PlayerKilled {
    uint16_t killerId = 0;
    uint16_t victimId = 0;
    bool operator==(const PlayerKilled&) const = default;
};
// The answer to a JOIN the server will not accept: type, then one reason byte (see refusal).
// Clients that do not know the type ignore it and time out as if nothing had come.
struct JoinRefused {
    uint8_t reason = refusal::FULL;
    bool operator==(const JoinRefused&) const = default;
};

// ---- Encoders and decoders ----

#define ZORVO_PROTOCOL_MESSAGE(M)                                                                  \
    size_t encodedSize(const M& message);                                                          \
    size_t encode(const M& message, uint8_t* out, size_t capacity);                                \
    bool decode(const uint8_t* data, size_t length, M& message);
ZORVO_PROTOCOL_MESSAGE(Ping)
ZORVO_PROTOCOL_MESSAGE(LatencyReport)
ZORVO_PROTOCOL_MESSAGE(Join)
ZORVO_PROTOCOL_MESSAGE(Leave)
ZORVO_PROTOCOL_MESSAGE(StateRequest)
ZORVO_PROTOCOL_MESSAGE(UpdateAck)
ZORVO_PROTOCOL_MESSAGE(ScoreboardRequest)
ZORVO_PROTOCOL_MESSAGE(SteerEvent)
ZORVO_PROTOCOL_MESSAGE(SnapshotMessage)
ZORVO_PROTOCOL_MESSAGE(JoinAccepted)
ZORVO_PROTOCOL_MESSAGE(EventAck)
ZORVO_PROTOCOL_MESSAGE(StateUpdate)
ZORVO_PROTOCOL_MESSAGE(MetaData)
ZORVO_PROTOCOL_MESSAGE(PlayerInit)
ZORVO_PROTOCOL_MESSAGE(PlayerRemoved)
ZORVO_PROTOCOL_MESSAGE(PlayerKilled)
ZORVO_PROTOCOL_MESSAGE(JoinRefused)
#undef ZORVO_PROTOCOL_MESSAGE

template <class M> Bytes encode(const M& message) {
    Bytes out(encodedSize(message));
    out.resize(encode(message, out.data(), out.size()));
    return out;
}

// The player record on its own (PLAYER_INIT carries one, JOIN_ACCEPTED a list).
size_t encode(const PlayerRecord& record, uint8_t* out, size_t capacity);
bool decode(const uint8_t* data, size_t length, PlayerRecord& record);

// A 16-byte name field as it is read: trailing zero bytes and white space removed.
std::string readNameField(const uint8_t* field);
// The bytes of the name that travel: at most 16, never ending in half a UTF-8 character.
size_t nameFieldLength(const std::string& name);

} // namespace protocol
