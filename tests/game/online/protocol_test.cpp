/*
 * Checks the wire format of the game's datagrams from two sides: against bytes laid out by hand
 * and against the codec's own encoders. Raw builds big-endian datagrams field by field, and the
 * templates decodes and decoded run the matching decoder, the first reporting only acceptance and
 * the second handing back the message. The tests then cover field layout, name and number
 * conversion, length checks on cut datagrams, record counts that promise more than arrived, round
 * trips and encoder limits. Each test builds its own data, so they share no state and can run in
 * any order.
 */
#include "game/online/protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace protocol;

namespace {

// Datagrams written out by hand from the documented offsets, as an oracle independent of the
// codec's own writer.
struct Raw {
    // Bytes are only appended, so the order of the chained calls is the order on the wire; each
    // call returns the same object, which lets a whole datagram be one expression ending in .b.
    Bytes b;
    Raw& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    // High byte first: u16(0xFFF4) appends FF, then F4. u32 goes through here with its upper half
    // first, so both widths share one byte order.
    Raw& u16(uint16_t v) { return u8(static_cast<uint8_t>(v >> 8)).u8(static_cast<uint8_t>(v)); }
    Raw& u32(uint32_t v) {
        return u16(static_cast<uint16_t>(v >> 16)).u16(static_cast<uint16_t>(v));
    }
    Raw& zeros(size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
    // The text must not be longer than the field: the padding length is an unsigned subtraction
    // and would wrap to a huge count. A text of exactly field bytes gets no zero after it.
    Raw& text(const std::string& s, size_t field) {
        b.insert(b.end(), s.begin(), s.end());
        return zeros(field - s.size());
    }
};

// An exactly sized heap copy of the first n bytes, so that a read past the end is an overflow
// the sanitizer build reports.
Bytes prefix(const Bytes& bytes, size_t n) {
    // n must not exceed bytes.size(), since the end iterator is formed without a check.
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

template <class M> bool decodes(const Bytes& bytes) {
    M m;
    return decode(bytes.data(), bytes.size(), m);
}

// EXPECT_TRUE rather than ASSERT_TRUE, because a function that returns a value cannot leave
// through a fatal assertion. After a refusal the test is marked failed, but the caller still gets
// m and goes on comparing.
template <class M> M decoded(const Bytes& bytes) {
    M m;
    EXPECT_TRUE(decode(bytes.data(), bytes.size(), m));
    return m;
}

// A server datagram with one record of each kind, laid out by hand.
Bytes handStateUpdate() {
    Raw r;
    // The head is 11 bytes: type 8, a 32-bit sequence, then the player, bomb and food counts in
    // that order. The records follow in the same order, and take 19, 20 and 6 bytes.
    r.u8(8).u32(0x01020304).u16(1).u16(1).u16(1);
    // Player change: kind, id, unread byte, skin, then the server's snapshot and mass.
    r.u8(1).u16(0x0203).u8(0).u8(9);
    // 0xFFF4 is x = -12 and 0x0038 is y = 56. 0xD30A packs two values: its upper nine bits are
    // 422, which as a signed 9-bit number is 422 - 512 = -90 degrees, and its lower seven bits are
    // 10, the speed in tenths.
    r.u16(0xFFF4).u16(0x0038).u16(0xD30A).u8(2).u32(5000).zeros(3);
    // Bomb: kind, x, y, four unread bytes, radius, count, owner, fuse, unread byte.
    r.u8(2).u16(0xFF9C).u16(0x00C8).zeros(4).u16(321).u16(3).u16(7).u32(1500).u8(0);
    // Food: kind, id, unread byte.
    r.u8(4).u32(0xDEADBEEF).u8(0);
    return r.b;
}

// The fixed part is 1 + 4 + 16 + 2 + 1 + 1 = 25 bytes, and each player record adds 2 + 16 + 1 =
// 19. No count is sent, so the reader derives the number of players from the datagram's length.
Bytes handJoinAccepted() {
    Raw r;
    r.u8(2).u32(0).text("me", 16).u16(0x0102).u8(0).u8(5);
    r.u16(7).text("Bob", 16).u8(3);
    return r.b;
}

} // namespace

TEST(Protocol, SteerEventBytesTruncateTowardZeroBigEndian) {
    // -12.7 tells truncation from flooring: toward zero gives -12 (0xFFF4), while flooring would
    // give -13 (0xFFF3).
    const SteerEvent m{0x1234, Snapshot::of(-12.7f, 56.2f, -90, 1.0f, 0)};
    EXPECT_EQ(encode(m), (Bytes{0x30, 0x12, 0x34, 0xFF, 0xF4, 0x00, 0x38, 0xD3, 0x0A, 0x00}));
    EXPECT_EQ(encodedSize(m), 10u);
}

TEST(Protocol, ClientMessageBytes) {
    // On the wire these become 300 (0x012C), -1 (0xFFFF) and the motion word 45 * 128 + 15 =
    // 0x168F, followed by flags 6. The same ten-byte shape of type, id and snapshot appears in the
    // state request and the queued event below.
    const Snapshot s = Snapshot::of(300.9f, -1.5f, 45, 1.5f, 6);
    struct Case {
        const char* name;
        Bytes actual;
        Bytes expected;
    } cases[] = {
        {"HELLO", encode(Hello{}), {0x00}},
        {"PING", encode(Ping{}), {0x01}},
        {"LATENCY_REPORT", encode(LatencyReport{0x0102}), {0x01, 0x01, 0x02}},
        {"LEAVE", encode(Leave{0xBEEF}), {0x03, 0xBE, 0xEF}},
        {"STATE_REQUEST",
         encode(StateRequest{7, s}),
         {0x08, 0x00, 0x07, 0x01, 0x2C, 0xFF, 0xFF, 0x16, 0x8F, 0x06}},
        {"UPDATE_ACK",
         encode(UpdateAck{1, 0x0A0B0C0D}),
         {0x0A, 0x00, 0x01, 0x0A, 0x0B, 0x0C, 0x0D}},
        {"SETTINGS_PROBE", encode(SettingsProbe{}), {0x0C}},
        {"SCOREBOARD_REQUEST", encode(ScoreboardRequest{0x0203}), {0x0D, 0x02, 0x03, 0x01}},
        {"queued event",
         encode(SnapshotMessage{0x50, 2, s, {0xAA, 0xBB}}),
         {0x50, 0x00, 0x02, 0x01, 0x2C, 0xFF, 0xFF, 0x16, 0x8F, 0x06, 0xAA, 0xBB}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(Protocol, JoinNameFieldIsSixteenBytesZeroPadded) {
    EXPECT_EQ(encode(Join{"Ann", 7}), Raw{}.u8(2).text("Ann", 16).u8(7).b);

    // Twenty letters: the first sixteen, no terminating zero, then the skin.
    const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
    // 300 & 0xFF is 44, the skin byte expected at the end.
    EXPECT_EQ(encode(Join{twenty, 300 & 0xFF}),
              Raw{}.u8(2).text(twenty.substr(0, 16), 16).u8(44).b);
    EXPECT_EQ(decoded<Join>(encode(Join{twenty, 1})).name, twenty.substr(0, 16));

    // A two-byte character straddling the sixteenth byte is left out whole, not cut in half.
    const std::string accented = std::string(15, 'a') + "\xC3\xA9" + "z";
    // The accented letter would take bytes 16 and 17 of the name, so the name stops at 15 bytes
    // and a padding zero fills the last place.
    EXPECT_EQ(encode(Join{accented, 0}), Raw{}.u8(2).text(std::string(15, 'a'), 16).u8(0).b);
    // A four-byte character ending exactly at sixteen bytes fits.
    const std::string emoji = std::string(12, 'a') + "\xF0\x9F\x98\x80" + "b";
    EXPECT_EQ(nameFieldLength(emoji), 16u);
    // 13 + 4 = 17 bytes is one too many, so the length falls back to the 13 bytes before the
    // character.
    EXPECT_EQ(nameFieldLength(std::string(13, 'a') + "\xF0\x9F\x98\x80"), 13u);
    // Bytes that are not UTF-8 at all are cut as bytes.
    EXPECT_EQ(nameFieldLength(std::string(20, '\x80')), 16u);
}

TEST(Protocol, NameFieldDropsTrailingZerosAndWhiteSpaceOnly) {
    struct Case {
        Bytes field;
        std::string expected;
    } cases[] = {
        {Raw{}.text("abc   ", 16).b, "abc"},
        {Raw{}.text("abc \t\r\n", 16).b, "abc"},
        {Raw{}.text("  a b", 16).b, "  a b"},
        {Raw{}.text("", 16).b, ""},
        {Raw{}.text("abcdefghijklmnop", 16).b, "abcdefghijklmnop"},
        {Raw{}.text(std::string("a\0b", 3), 16).b, std::string("a\0b", 3)},
    };
    // readNameField receives only a pointer and no length, so each field must be a full 16 bytes.
    // The case with a zero between two letters shows that the reader trims from the end and does
    // not stop at the first zero.
    for (const Case& c : cases) EXPECT_EQ(readNameField(c.field.data()), c.expected);

    Raw init;
    // The name's two trailing spaces are sent but must be gone after decoding, which shows that
    // whole-message decoding applies the same trimming as readNameField.
    init.u8(16).u32(0).u16(42).text("Zed  ", 16).u8(8);
    const protocol::PlayerInit m = decoded<protocol::PlayerInit>(init.b);
    EXPECT_EQ(m.player, (PlayerRecord{42, "Zed", 8}));
}

TEST(Protocol, SnapshotOfTruncatesWrapsAndClamps) {
    struct Case {
        float x;
        int32_t heading;
        float speed;
        int16_t wireX;
        int16_t wireHeading;
        uint8_t wireSpeed;
    } cases[] = {
        {-12.7f, -90, 1.0f, -12, -90, 10},
        {-0.9f, 180, 0.7f, 0, 180, 7},
        {40000.0f, -180, 0.3f, -25536, -180, 3},
        {-40000.0f, 270, 1.2f, 25536, -90, 12},
        {1e20f, -190, 20.0f, -1, 170, 127},
        {std::numeric_limits<float>::quiet_NaN(), 540, -1.0f, 0, 180, 0},
    };
    for (const Case& c : cases) {
        const Snapshot s = Snapshot::of(c.x, 3.0f, c.heading, c.speed, 0x12);
        EXPECT_EQ(s.x, c.wireX) << c.x;
        EXPECT_EQ(s.heading, c.wireHeading) << c.heading;
        EXPECT_EQ(s.speedTenths, c.wireSpeed) << c.speed;
        EXPECT_EQ(s.flags, 0x12);
    }
}

// Nine signed bits reach from -256 to 255, enough for -180..180; eight would not be.
TEST(Protocol, MotionWordCarriesEveryHeadingAndSpeed) {
    // The 9-bit heading must sign-extend on reading and the speed must never touch it.
    for (int heading = -180; heading <= 180; ++heading) {
        // Zero leaves the low seven bits clear, 10 is a mid value and 127 sets them all, so a
        // speed bit leaking into the heading, or the reverse, changes the decoded message.
        for (uint8_t speed : {uint8_t{0}, uint8_t{10}, uint8_t{127}}) {
            const SteerEvent m{0, Snapshot{1, 2, static_cast<int16_t>(heading), speed, 4}};
            const SteerEvent back = decoded<SteerEvent>(encode(m));
            // ASSERT stops at the first mismatch; a broken shift would otherwise report up to 1083
            // failures.
            ASSERT_EQ(back, m) << heading << " " << int(speed);
        }
    }
}

TEST(Protocol, ServerMessagesDecodeFromHandWrittenBytes) {
    const StateUpdate update = decoded<StateUpdate>(handStateUpdate());
    EXPECT_EQ(update.sequence, 0x01020304u);
    ASSERT_EQ(update.players.size(), 1u);
    EXPECT_EQ(update.players[0], (PlayerChange{1, 0x0203, 9, Snapshot{-12, 56, -90, 10, 2}, 5000}));
    ASSERT_EQ(update.bombs.size(), 1u);
    EXPECT_EQ(update.bombs[0], (BombRecord{2, -100, 200, 321, 3, 7, 1500}));
    // A bomb's id is its position: x = -100 is 0xFF9C in the upper half and y = 200 is 0x00C8 in
    // the lower half. The y half must not be sign-extended into the upper one.
    EXPECT_EQ(update.bombs[0].id(), 0xFF9C00C8u);
    ASSERT_EQ(update.food.size(), 1u);
    EXPECT_EQ(update.food[0], (FoodRecord{4, 0xDEADBEEF}));
    // The codec writes the same bytes the hand did, unread ones included.
    EXPECT_EQ(encode(update), handStateUpdate());

    const JoinAccepted accepted = decoded<JoinAccepted>(handJoinAccepted());
    EXPECT_EQ(accepted, (JoinAccepted{"me", 0x0102, 5, {PlayerRecord{7, "Bob", 3}}}));
    EXPECT_EQ(encode(accepted), handJoinAccepted());

    // An acknowledgement is 20 bytes: type, event kind, 32-bit key, ten bytes that are zero here,
    // and a 32-bit id. The type byte carries the verdict, 4 for rejected and 5 for approved.
    const Bytes rejected = Raw{}.u8(4).u8(0x50).u32(0x11223344).zeros(10).u32(0xFF9C00C8).b;
    EXPECT_EQ(decoded<EventAck>(rejected), (EventAck{false, 0x50, 0x11223344, 0xFF9C00C8}));
    EXPECT_EQ(encode(EventAck{false, 0x50, 0x11223344, 0xFF9C00C8}), rejected);

    // Six-byte score records follow the sub-kind byte with no count before them. The score
    // 0x01000000 has only its top byte set, so a reader that dropped the high half would return 0.
    const Bytes scores = Raw{}.u8(13).u32(0).u8(1).u16(4).u32(99).u16(5).u32(0x01000000).b;
    EXPECT_EQ(decoded<protocol::MetaData>(scores),
              (protocol::MetaData{1, {ScoreRecord{4, 99}, ScoreRecord{5, 0x01000000}}}));
    EXPECT_EQ(encode(decoded<protocol::MetaData>(scores)), scores);

    EXPECT_EQ(encode(PlayerRemoved{0x0A0B}), (Bytes{0x20, 0, 0, 0, 0, 0x0A, 0x0B}));
    EXPECT_EQ(encode(PlayerKilled{1, 2}), (Bytes{0x70, 0, 0, 0, 0, 0, 1, 0, 2}));
    // The four 9s stand where the encoder writes zeros; decoding must ignore them rather than
    // insist on zero.
    EXPECT_EQ(decoded<PlayerKilled>(Bytes{0x70, 9, 9, 9, 9, 0, 3, 0, 3}), (PlayerKilled{3, 3}));
    // These type numbers are also used by client messages: Hello encodes to 0x00 and Ping to 0x01
    // as well. The type byte alone therefore does not identify a message; the caller must pick the
    // decoder by direction.
    EXPECT_EQ(encode(PingRequest{}), Bytes{0x00});
    EXPECT_EQ(encode(Pong{}), Bytes{0x01});
    EXPECT_EQ(encode(JoinRequest{}), Bytes{0x06});
    EXPECT_EQ(encode(MatchOver{}), Bytes{0x09});
    EXPECT_EQ(encode(SettingsEcho{}), Bytes{0x0C});
}

TEST(Protocol, EveryDecoderRejectsEveryCutBelowItsLayout) {
    using Decode = std::function<bool(const Bytes&)>;
    struct Case {
        const char* name;
        Bytes datagram;
        // The shortest accepted length. It is below the full size for messages with an open-ended
        // tail: META_DATA with one score is 12 bytes, yet any cut from 6 up decodes, because a
        // partial record is dropped.
        size_t minLength;
        Decode decode;
    };
    const Snapshot s{-5, 6, 90, 10, 2};
    const Case cases[] = {
        {"HELLO", encode(Hello{}), 1, decodes<Hello>},
        {"LATENCY_REPORT", encode(LatencyReport{77}), 3, decodes<LatencyReport>},
        {"JOIN", encode(Join{"name", 3}), 18, decodes<Join>},
        {"LEAVE", encode(Leave{9}), 3, decodes<Leave>},
        {"STATE_REQUEST", encode(StateRequest{9, s}), 10, decodes<StateRequest>},
        {"UPDATE_ACK", encode(UpdateAck{9, 5}), 7, decodes<UpdateAck>},
        {"SETTINGS_PROBE", encode(SettingsProbe{}), 1, decodes<SettingsProbe>},
        {"SCOREBOARD_REQUEST", encode(ScoreboardRequest{9}), 4, decodes<ScoreboardRequest>},
        {"STEER_EVENT", encode(SteerEvent{9, s}), 10, decodes<SteerEvent>},
        {"queued event", encode(SnapshotMessage{0x50, 1, s, {1, 2, 3}}), 10,
         decodes<SnapshotMessage>},
        {"PING_REQUEST", encode(PingRequest{}), 1, decodes<PingRequest>},
        {"PONG", encode(Pong{}), 1, decodes<Pong>},
        {"JOIN_REQUEST", encode(JoinRequest{}), 1, decodes<JoinRequest>},
        {"MATCH_OVER", encode(MatchOver{}), 1, decodes<MatchOver>},
        {"SETTINGS_ECHO", encode(SettingsEcho{}), 1, decodes<SettingsEcho>},
        // Records run to the end: cuts inside the second record still decode (the first alone).
        {"JOIN_ACCEPTED", handJoinAccepted(), 25, decodes<JoinAccepted>},
        {"EVENT_APPROVED", encode(EventAck{true, 0x40, 1, 2}), 20, decodes<EventAck>},
        // Announced records are part of the layout: every cut short of the food record fails.
        {"STATE_UPDATE", handStateUpdate(), handStateUpdate().size(), decodes<StateUpdate>},
        {"META_DATA", encode(protocol::MetaData{1, {ScoreRecord{1, 2}}}), 6,
         decodes<protocol::MetaData>},
        {"PLAYER_INIT", encode(protocol::PlayerInit{PlayerRecord{1, "x", 2}}), 24,
         decodes<protocol::PlayerInit>},
        {"PLAYER_REMOVED", encode(PlayerRemoved{1}), 7, decodes<PlayerRemoved>},
        {"PLAYER_KILLED", encode(PlayerKilled{1, 2}), 9, decodes<PlayerKilled>},
        {"JOIN_REFUSED", encode(JoinRefused{refusal::FULL}), 2, decodes<JoinRefused>},
    };
    for (const Case& c : cases) {
        // Without this the loop could end before reaching an accepted length and the acceptance
        // half would go untested.
        ASSERT_GE(c.datagram.size(), c.minLength) << c.name;
        // Starts at 0, where the copy is empty and its data() may be null, so a decoder has to
        // check the length before it reads the type byte.
        for (size_t n = 0; n <= c.datagram.size(); ++n)
            EXPECT_EQ(c.decode(prefix(c.datagram, n)), n >= c.minLength)
                << c.name << " cut at " << n;
        // Another type byte is another message (the queued-event reader takes any type).
        Bytes other = c.datagram;
        // The length stays right and only the top bit of the type changes, for example 0x08 to
        // 0x88, so a refusal can come only from the type check.
        other[0] ^= 0x80;
        if (std::string(c.name) != "queued event") {
            EXPECT_FALSE(c.decode(other)) << c.name;
        }
    }
}

TEST(Protocol, PingAndLatencyReportShareATypeAndDifferByLength) {
    // Type 1 with one or two bytes is a ping; from three bytes on it is a latency report. Ping is
    // thus a decoder with an upper length limit, while the report ignores bytes after its third,
    // as the 0xFF below shows.
    EXPECT_TRUE(decodes<Ping>(Bytes{1}));
    EXPECT_TRUE(decodes<Ping>(Bytes{1, 0}));
    EXPECT_FALSE(decodes<Ping>(Bytes{1, 0, 5}));
    EXPECT_FALSE(decodes<LatencyReport>(Bytes{1, 0}));
    EXPECT_EQ(decoded<LatencyReport>(Bytes{1, 0x12, 0x34, 0xFF}).latencyMs, 0x1234);
}

// The announced counts must fit in the bytes after the head. One player needs 19, so 18 are
// refused; 65535 food records would need 393210 bytes, so 60 are refused. Two food records need
// 12, so 15 are accepted and the last three bytes ignored.
TEST(Protocol, RecordCountsBeyondTheDatagramAreNeverRead) {
    struct Case {
        const char* name;
        uint16_t players, bombs, food;
        size_t recordBytes;
        bool accepted;
    } cases[] = {
        {"all zero", 0, 0, 0, 0, true},
        {"one player, no bytes", 1, 0, 0, 0, false},
        {"one player, one byte short", 1, 0, 0, 18, false},
        {"one bomb, exact", 0, 1, 0, 20, true},
        {"food count maximal", 0, 0, 0xFFFF, 60, false},
        {"every count maximal", 0xFFFF, 0xFFFF, 0xFFFF, 200, false},
        {"two food, trailing half record", 0, 0, 2, 15, true},
    };
    for (const Case& c : cases) {
        Raw r;
        r.u8(8).u32(3).u16(c.players).u16(c.bombs).u16(c.food).zeros(c.recordBytes);
        StateUpdate m;
        // A marker value: it must survive a refusal, which shows that the decoder does not write
        // the sequence before it has accepted the counts.
        m.sequence = 77;
        EXPECT_EQ(decode(r.b.data(), r.b.size(), m), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(m.sequence, 3u) << c.name;
            EXPECT_EQ(m.food.size(), c.food) << c.name;
        } else {
            EXPECT_EQ(m.sequence, 77u) << c.name << ": a refused update must leave its target";
        }
    }

    // Lists that run to the end keep only whole records.
    const Bytes accepted = handJoinAccepted();
    // Up to 18 bytes after the fixed 25 are still less than one 19-byte record, so the list must
    // stay empty while the message itself is accepted.
    for (size_t extra = 0; extra < 19; ++extra) {
        Bytes cut = prefix(accepted, 25 + extra);
        EXPECT_TRUE(decoded<JoinAccepted>(cut).players.empty()) << extra;
    }
    const Bytes scores = encode(protocol::MetaData{1, {ScoreRecord{1, 2}, ScoreRecord{3, 4}}});
    // Of 6 + 2 * 6 = 18 bytes 17 remain: the first score is whole, the second lacks one byte and
    // is dropped.
    EXPECT_EQ(decoded<protocol::MetaData>(prefix(scores, scores.size() - 1)).scores.size(), 1u);
    // Other sub-kinds have no body to read.
    EXPECT_TRUE(
        decoded<protocol::MetaData>(Raw{}.u8(13).u32(0).u8(2).u16(1).u32(2).b).scores.empty());
}

TEST(Protocol, RoundTrips) {
    // Each field sits at an end of its range, so a wrong sign or a lost bit shows up in the
    // comparison.
    const Snapshot s{-32768, 32767, -180, 127, 0xFF};
    EXPECT_EQ(decoded<Join>(encode(Join{"Player One", 250})), (Join{"Player One", 250}));
    EXPECT_EQ(decoded<StateRequest>(encode(StateRequest{0xFFFF, s})), (StateRequest{0xFFFF, s}));
    EXPECT_EQ(decoded<UpdateAck>(encode(UpdateAck{1, 0xFFFFFFFF})), (UpdateAck{1, 0xFFFFFFFF}));
    EXPECT_EQ(decoded<ScoreboardRequest>(encode(ScoreboardRequest{5})), ScoreboardRequest{5});
    EXPECT_EQ(decoded<Leave>(encode(Leave{65535})), Leave{65535});
    const SnapshotMessage queued{0x40, 3, s, {9, 8, 7}};
    EXPECT_EQ(decoded<SnapshotMessage>(encode(queued)), queued);

    // The sequence has its top bit set to catch a signed conversion. All three lists are filled
    // below, with five records each of 19, 20 and 6 bytes, so a wrong record stride would shift
    // what follows.
    StateUpdate update{0x80000001, {}, {}, {}};
    for (uint16_t i = 0; i < 5; ++i) {
        update.players.push_back(PlayerChange{KIND_ADDED, i, uint8_t(i * 3), s, 1000u + i});
        update.bombs.push_back(
            BombRecord{KIND_CHANGED, int16_t(-i), int16_t(i), 400, int16_t(i), i, 99u});
        update.food.push_back(FoodRecord{KIND_REMOVED, 0xF0000000u + i});
    }
    EXPECT_EQ(decoded<StateUpdate>(encode(update)), update);

    JoinAccepted accepted{"host", 65535, 255, {}};
    for (uint16_t i = 0; i < 40; ++i) accepted.players.push_back({i, "p" + std::to_string(i), 1});
    EXPECT_EQ(decoded<JoinAccepted>(encode(accepted)), accepted);
    // The verdict lives in the type byte, so the one decoder has to accept both types and tell
    // them apart.
    for (bool approved : {false, true}) {
        const EventAck ack{approved, 0xD0, 0xCAFEBABE, 0x12345678};
        EXPECT_EQ(decoded<EventAck>(encode(ack)), ack);
    }
    // The name is exactly 16 characters and leaves no room for a zero, so the reader must stop at
    // the field's end and not run into the skin byte.
    EXPECT_EQ(
        decoded<protocol::PlayerInit>(encode(protocol::PlayerInit{{513, "sixteen-letters!", 4}})),
        (protocol::PlayerInit{{513, "sixteen-letters!", 4}}));
    EXPECT_EQ(decoded<PlayerRemoved>(encode(PlayerRemoved{65535})), PlayerRemoved{65535});
}

TEST(Protocol, EncodersRefuseSmallBuffersAndOversizedDatagrams) {
    uint8_t buffer[32] = {};
    const SteerEvent steer{1, Snapshot{}};
    // One byte short of the ten needed. Encoders report failure by returning 0, also for a null
    // buffer whatever capacity is claimed; on success they return the bytes written, not the
    // capacity.
    EXPECT_EQ(encode(steer, buffer, 9), 0u);
    EXPECT_EQ(encode(steer, nullptr, 100), 0u);
    EXPECT_EQ(encode(steer, buffer, sizeof buffer), 10u);
    EXPECT_EQ(encode(Hello{}, buffer, 0), 0u);

    // 841 bombs fill 16831 bytes; one more would arrive cut and be refused by every client.
    StateUpdate update;
    // 11 + 841 * 20 = 16831. One more bomb makes 16851, and the vector-returning encode signals
    // the refusal with an empty result.
    update.bombs.assign(841, BombRecord{});
    EXPECT_EQ(encode(update).size(), 16831u);
    update.bombs.push_back(BombRecord{});
    EXPECT_TRUE(encode(update).empty());

    JoinAccepted crowded;
    // 25 + 900 * 19 = 17125 bytes, so the size limit also holds for a list that is sent without a
    // count.
    crowded.players.assign(900, PlayerRecord{});
    EXPECT_TRUE(encode(crowded).empty());
    // Scores belong only to the score sub-kind.
    EXPECT_TRUE(encode(protocol::MetaData{2, {ScoreRecord{1, 1}}}).empty());
    EXPECT_EQ(encode(protocol::MetaData{2, {}}), (Bytes{13, 0, 0, 0, 0, 2}));
}

TEST(Protocol, OnlyTheFourKnownEventKindsAreAcknowledged) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int kind = 0; kind < 256; ++kind) {
        const bool known = kind == 0x30 || kind == 0x40 || kind == 0x50 || kind == 0xD0;
        EXPECT_EQ(isAcknowledgedKind(static_cast<uint8_t>(kind)), known) << kind;
    }
}

TEST(Protocol, JoinRefusedIsTypeSevenAndAReasonByte) {
    EXPECT_EQ(encode(JoinRefused{refusal::SHUTTING_DOWN}), (Bytes{0x07, 0x04}));
    EXPECT_EQ(decoded<JoinRefused>(Bytes{0x07, 0x02, 0xAA}).reason, refusal::ADDRESS_LIMIT);
    // Shorter than a JOIN, so a refusal never sends a stranger more than it sent.
    EXPECT_LT(encodedSize(JoinRefused{}), encodedSize(Join{}));
}

// The key is read big-endian from the bytes after the snapshot: 0, 0, 1, 2 gives 0x0102. Fewer
// than four bytes yield NO_EVENT_KEY instead of a partial number, and a fifth byte has no
// influence.
TEST(Protocol, QueuedEventKeyIsTheFirstFourOwnBytes) {
    const Snapshot s{1, 2, 3, 10, 0};
    struct Case {
        Bytes own;
        uint32_t key;
    } cases[] = {
        {{}, NO_EVENT_KEY},
        {{0, 0, 1}, NO_EVENT_KEY},
        {{0, 0, 1, 2}, 0x0102u},
        {{0x80, 0, 0, 1, 0xEE}, 0x80000001u},
    };
    for (const Case& c : cases) {
        const SnapshotMessage event{0x30, 7, s, c.own};
        EXPECT_EQ(decoded<SnapshotMessage>(encode(event)).eventKey(), c.key) << c.own.size();
    }
}

// The pellet records and the eating answer carry their new fields in bytes older readers
// skip: a placed pellet's value in the food record's last byte, the units of an approved meal
// in bytes 6..7 of the acknowledgement; a food id names the spot as a bomb id does.
TEST(Protocol, PelletsTravelInTheBytesOlderReadersSkip) {
    // The head announces no players, no bombs and one food record; the final 3 is that record's
    // value.
    const Bytes placed =
        Raw{}.u8(8).u32(5).u16(0).u16(0).u16(1).u8(KIND_PLACED).u32(0xFF9C00C8).u8(3).b;
    const StateUpdate update = decoded<StateUpdate>(placed);
    ASSERT_EQ(update.food.size(), 1u);
    EXPECT_EQ(update.food[0], (FoodRecord{KIND_PLACED, 0xFF9C00C8, 3}));
    EXPECT_EQ(encode(update), placed);
    EXPECT_EQ(foodId(-100, 200), 0xFF9C00C8u);
    // The upper half has to be read as signed: 0xFF9C is -100, not 65436.
    EXPECT_EQ(foodX(0xFF9C00C8), -100);
    EXPECT_EQ(foodY(0xFF9C00C8), 200);

    // 0x0102 is 258 units. With these two bytes used, eight zeros remain before the id, so the
    // datagram keeps its 20 bytes and the id its place.
    const Bytes meal = Raw{}.u8(5).u8(0x40).u32(77).u16(0x0102).zeros(8).u32(0xFF9C00C8).b;
    EXPECT_EQ(decoded<EventAck>(meal), (EventAck{true, 0x40, 77, 0xFF9C00C8, 0x0102}));
    EXPECT_EQ(encode(EventAck{true, 0x40, 77, 0xFF9C00C8, 0x0102}), meal);

    // An eating event names its pellet after the key; without the four bytes it names none.
    struct Case {
        Bytes own;
        bool names;
        uint32_t food;
    } cases[] = {
        {{0, 0, 0, 9}, false, 0},
        {{0, 0, 0, 9, 0xFF, 0x9C, 0x00}, false, 0},
        {{0, 0, 0, 9, 0xFF, 0x9C, 0x00, 0xC8}, true, 0xFF9C00C8},
    };
    for (const Case& c : cases) {
        // The event goes through the wire first, so the id is read from decoded bytes. Seven own
        // bytes are one too few for key plus id.
        const SnapshotMessage event =
            decoded<SnapshotMessage>(encode(SnapshotMessage{0x40, 1, {}, c.own}));
        // Starts at 0 so that the last check also shows that a refused lookup leaves the output
        // untouched.
        uint32_t food = 0;
        EXPECT_EQ(event.eatenFoodId(&food), c.names) << c.own.size();
        EXPECT_EQ(food, c.food) << c.own.size();
    }
}
