// The server's datagrams as the client reads them: every decoder of a server message is given the
// same bytes. Besides staying inside the datagram, each accepted message must survive the trip
// back: encoding what was read and reading that again gives the same message, so nothing a
// client acts on depends on bytes the layout does not define.
#include "game/online/protocol.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

template <class M> void roundTrip(const M& message) {
    const protocol::Bytes bytes = protocol::encode(message);
    // Only the server's own limit may refuse a message that was read.
    if (bytes.empty()) {
        FUZZ_CHECK(protocol::encodedSize(message) > protocol::MAX_DATAGRAM);
        return;
    }
    FUZZ_CHECK(bytes.size() == protocol::encodedSize(message));
    M again;
    FUZZ_CHECK(protocol::decode(bytes.data(), bytes.size(), again));
    FUZZ_CHECK(again == message);
}

template <class M> bool decodeAndCheck(const uint8_t* data, size_t size) {
    M message;
    if (!protocol::decode(data, size, message)) return false;
    roundTrip(message);
    return true;
}

// A signal has no body to compare; it only must not read beyond its type byte.
template <class M> bool decodeSignal(const uint8_t* data, size_t size) {
    M message;
    return protocol::decode(data, size, message);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace protocol;
    // Types are distinct in this direction, so at most one decoder takes a datagram (acks take
    // both of their types).
    int taken = 0;
    taken += decodeSignal<PingRequest>(data, size);
    taken += decodeSignal<Pong>(data, size);
    taken += decodeSignal<JoinRequest>(data, size);
    taken += decodeSignal<MatchOver>(data, size);
    taken += decodeSignal<SettingsEcho>(data, size);
    taken += decodeAndCheck<JoinAccepted>(data, size);
    taken += decodeAndCheck<EventAck>(data, size);
    taken += decodeAndCheck<StateUpdate>(data, size);
    taken += decodeAndCheck<MetaData>(data, size);
    taken += decodeAndCheck<PlayerInit>(data, size);
    taken += decodeAndCheck<PlayerRemoved>(data, size);
    taken += decodeAndCheck<PlayerKilled>(data, size);
    taken += decodeAndCheck<JoinRefused>(data, size);
    FUZZ_CHECK(taken <= 1);

    // The record on its own, as PLAYER_INIT and JOIN_ACCEPTED carry it.
    PlayerRecord record;
    if (decode(data, size, record)) {
        uint8_t out[PLAYER_RECORD_SIZE];
        FUZZ_CHECK(encode(record, out, sizeof out) == PLAYER_RECORD_SIZE);
        PlayerRecord again;
        FUZZ_CHECK(decode(out, sizeof out, again) && again == record);
    }
    return 0;
}
