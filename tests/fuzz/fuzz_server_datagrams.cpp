// The client's datagrams as the server reads them: every decoder of a client message is given
// the same bytes. Besides staying inside the datagram, each accepted message must survive the
// trip back (encode what was read, read it again, get the same message), and the two messages
// that share type 1 must never both claim a datagram.
#include "game/online/protocol.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

template <class M> void roundTrip(const M& message) {
    const protocol::Bytes bytes = protocol::encode(message);
    FUZZ_CHECK(!bytes.empty());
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace protocol;
    int taken = 0;
    {
        Hello hello;
        taken += decode(data, size, hello);
        SettingsProbe probe;
        taken += decode(data, size, probe);
        Ping ping;
        taken += decode(data, size, ping);
    }
    taken += decodeAndCheck<LatencyReport>(data, size);
    taken += decodeAndCheck<Join>(data, size);
    taken += decodeAndCheck<Leave>(data, size);
    taken += decodeAndCheck<StateRequest>(data, size);
    taken += decodeAndCheck<UpdateAck>(data, size);
    taken += decodeAndCheck<ScoreboardRequest>(data, size);
    taken += decodeAndCheck<SteerEvent>(data, size);
    // One type per datagram; a type-1 datagram is a ping or a latency report by its length.
    FUZZ_CHECK(taken <= 1);
    if (size > 0 && data[0] == toServer::PING) FUZZ_CHECK(taken == 1);

    // Any queued event: the server reads every type through this one layout.
    SnapshotMessage event;
    if (decode(data, size, event)) {
        FUZZ_CHECK(event.type == data[0]);
        FUZZ_CHECK(event.own.size() == size - SNAPSHOT_HEAD_SIZE);
        const uint32_t key = event.eventKey();
        if (event.own.size() < EVENT_KEY_SIZE) FUZZ_CHECK(key == NO_EVENT_KEY);
        roundTrip(event);
        // The fixed-layout events agree with it on every field they share.
        StateRequest request;
        if (decode(data, size, request))
            FUZZ_CHECK(request.stamp == event.stamp && request.snapshot == event.snapshot);
        SteerEvent steer;
        if (decode(data, size, steer))
            FUZZ_CHECK(steer.stamp == event.stamp && steer.snapshot == event.snapshot);
    }
    return 0;
}
