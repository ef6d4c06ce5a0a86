/*
 * Drives SocketWrapper over loopback datagrams against a fake server. The fixture starts the
 * server, then connects a transport whose clock reads a variable the test sets, so ping timing and
 * latency are exact while the traffic itself runs in real time and has to be awaited. Incoming
 * datagrams pass from the server's sendTo through recieve() to the installed handler; outgoing
 * ones leave through commit(), ping(), onPong() or recieve() and are checked in the server's
 * record once waitForCount or pump has seen them arrive.
 */
#include "game/online/SocketWrapper.h"

#include "support/FakeServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using protocol::Bytes;
using testsupport::FakeServer;

namespace {

// A timeout makes poll return 0 and an error -1, so both read as false. A timeout of 0 only probes
// the present state.
bool readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

bool descriptorOpen(int fd) {
    // Cleared first so that a caller checking errno afterwards sees the result of this fcntl call
    // and nothing older.
    errno = 0;
    return ::fcntl(fd, F_GETFD) != -1;
}

class SocketWrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start());
        socket = connected();
    }

    // A transport on a clock the test sets, aimed at the fake server.
    std::unique_ptr<SocketWrapper> connected(SocketWrapper::Clock clock = {}) {
        // The lambda captures the fixture, not the value, so a later assignment to now is seen by
        // transports that already exist.
        if (!clock) clock = [this] { return now; };
        auto s = std::make_unique<SocketWrapper>(std::move(clock));
        // These are EXPECT rather than ASSERT because a fatal assertion returns void, which a
        // function with a return value cannot do.
        EXPECT_TRUE(s->setServer("127.0.0.1", server.port()));
        EXPECT_TRUE(s->connect());
        return s;
    }

    // Records every datagram the transport hands on.
    void record() {
        // Copies the bytes, so a test can still compare them after the handler has returned.
        socket->setMessageHandler(
            [this](const uint8_t* b, int n) { delivered.emplace_back(b, b + n); });
    }

    // Alternates the client's drain and the server's poll until done() holds; at most 2 s.
    bool pump(const std::function<bool()>& done) {
        // Uses real time: the test's own clock stands still unless assigned and would never reach
        // a deadline.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < deadline) {
            if (socket) socket->recieve();
            server.poll();
            if (done()) return true;
            // Waits up to 1 ms for input, which keeps the loop from spinning but still lets the
            // server be polled often.
            if (socket) readable(socket->descriptor(), 1);
        }
        return false;
    }

    void sendToClient(const Bytes& bytes) {
        // A fatal failure here leaves only this helper; the calling test carries on.
        ASSERT_TRUE(server.sendTo(socket->localPort(), bytes));
    }

    // Members are destroyed in reverse order, so the socket goes before the clock value and server
    // it was set up with.
    FakeServer server;
    int64_t now = 10000;
    std::unique_ptr<SocketWrapper> socket;
    std::vector<Bytes> delivered;
};

} // namespace

TEST_F(SocketWrapperTest, HelloReachesTheServerFromTheBoundPort) {
    EXPECT_NE(socket->localPort(), 0);
    EXPECT_TRUE(socket->commit(protocol::encode(protocol::Hello{})));
    ASSERT_TRUE(server.waitForCount(1, 2000));
    const auto got = server.received();
    EXPECT_EQ(got[0].bytes, Bytes{0x00});
    EXPECT_EQ(got[0].fromPort, socket->localPort());
    EXPECT_EQ(socket->messagesOut(), 1u);
    EXPECT_EQ(socket->bytesSent(), 1);
}

TEST_F(SocketWrapperTest, JoiningExchangeAnswersPingRequestAndReportsTheMeasuredLatency) {
    // The joining menu's answers; the pong comes 42 ms after the ping on the transport's clock.
    socket->setMessageHandler([this](const uint8_t* b, int n) {
        if (n >= 1 && b[0] == protocol::toClient::PING_REQUEST) socket->ping();
        if (n >= 1 && b[0] == protocol::toClient::PONG) {
            // The clock must move before onPong() takes its reading, otherwise the measured
            // latency would be 0.
            now += 42;
            socket->onPong();
        }
    });
    // Both replies are set up before the hello goes out. The chain is then hello, ping request,
    // ping, pong, latency report, so the server ends with three messages and the client with two
    // of one byte each.
    server.onType(protocol::toServer::HELLO, {protocol::encode(protocol::PingRequest{})});
    server.onType(protocol::toServer::PING, {protocol::encode(protocol::Pong{})});

    socket->commit(protocol::encode(protocol::Hello{}));
    ASSERT_TRUE(pump([&] { return server.receivedCount() >= 3; }));

    const auto got = server.received();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].bytes, Bytes{0x00});
    EXPECT_EQ(got[1].bytes, Bytes{0x01});
    protocol::LatencyReport report;
    ASSERT_TRUE(protocol::decode(got[2].bytes.data(), got[2].bytes.size(), report));
    EXPECT_EQ(report.latencyMs, 42);
    EXPECT_EQ(socket->getLatency(), 42);
    EXPECT_EQ(socket->messagesIn(), 2u);
    EXPECT_EQ(socket->bytesReceived(), 2);
}

TEST_F(SocketWrapperTest, LatencyIsPingToPongMillisecondsKeptTo16Bits) {
    struct Case {
        int64_t delay;
        // Only the low 16 bits survive: 65536 wraps to 0, and 70000 - 65536 = 4464.
        uint16_t latency;
    } cases[] = {{0, 0}, {37, 37}, {65535, 65535}, {65536, 0}, {70000, 4464}};
    for (const Case& c : cases) {
        // A new transport for each case keeps ping state from carrying over; clearing the record
        // makes index 0 the ping and index 1 the report.
        socket = connected();
        server.clearReceived();
        socket->ping();
        now += c.delay;
        socket->onPong();
        EXPECT_EQ(socket->getLatency(), c.latency) << c.delay;
        ASSERT_TRUE(server.waitForCount(2, 2000));
        // The report starts with the same 0x01 as a ping but adds the latency, high byte first:
        // 4464 is 0x1170, giving 0x11, 0x70.
        EXPECT_EQ(server.received()[1].bytes,
                  (Bytes{0x01, uint8_t(c.latency >> 8), uint8_t(c.latency & 0xFF)}))
            << c.delay;
    }

    // A pong nobody asked for measures nothing, but is still answered.
    socket = connected();
    server.clearReceived();
    socket->onPong();
    EXPECT_EQ(socket->getLatency(), 0);
    ASSERT_TRUE(server.waitForCount(1, 2000));
    EXPECT_EQ(server.received()[0].bytes, (Bytes{0x01, 0x00, 0x00}));
}

TEST_F(SocketWrapperTest, DatagramsFromOtherSourcesAreDroppedAndCounted) {
    FakeServer stranger; // same address, another port
    ASSERT_TRUE(stranger.start());
    record();
    ASSERT_TRUE(stranger.sendTo(socket->localPort(), Bytes{0x09}));
    sendToClient(Bytes{0x06});
    // Waiting for both conditions makes the arrival order of the two datagrams irrelevant.
    ASSERT_TRUE(pump([&] { return delivered.size() == 1 && socket->foreignDropped() == 1; }));
    EXPECT_EQ(delivered[0], Bytes{0x06});
    EXPECT_EQ(socket->messagesIn(), 1u);
    EXPECT_EQ(socket->bytesReceived(), 1);
}

TEST_F(SocketWrapperTest, WithoutAHandlerWaitingDatagramsAreReadAndDropped) {
    sendToClient(Bytes{0x08, 1, 2});
    sendToClient(Bytes{0x09});
    ASSERT_TRUE(readable(socket->descriptor(), 2000));
    // The second datagram may arrive after the first drain, so this repeats until nothing is
    // waiting; the cap of 100 ends the loop if recieve() stops consuming.
    for (int i = 0; i < 100 && readable(socket->descriptor(), 0); ++i) socket->recieve();
    EXPECT_FALSE(readable(socket->descriptor(), 0));
    EXPECT_EQ(socket->messagesIn(), 0u);
    EXPECT_EQ(socket->bytesReceived(), 0);

    // A handler installed now must get nothing, which shows the earlier datagrams were discarded,
    // not queued.
    record();
    socket->recieve();
    EXPECT_TRUE(delivered.empty());
}

TEST_F(SocketWrapperTest, DatagramsBeyondTheBufferArriveCut) {
    record();
    int64_t total = 0;
    for (size_t size : {size_t{1}, size_t{16834}, size_t{16835}, size_t{20000}}) {
        delivered.clear();
        Bytes big(size);
        // Multiplying by 7 modulo 256 repeats only every 256 bytes, so shifted or missing data
        // would show up.
        for (size_t i = 0; i < size; ++i) big[i] = static_cast<uint8_t>(i * 7);
        sendToClient(big);
        ASSERT_TRUE(pump([&] { return !delivered.empty(); })) << size;
        const size_t expected = std::min<size_t>(size, 16834);
        ASSERT_EQ(delivered[0].size(), expected) << size;
        EXPECT_EQ(delivered[0], Bytes(big.begin(), big.begin() + expected)) << size;
        total += static_cast<int64_t>(expected);
    }
    // Cut-off bytes are not counted: 1 + 3 * 16834 = 50503.
    EXPECT_EQ(socket->bytesReceived(), total);
}

TEST_F(SocketWrapperTest, AHandlerReplacedInsideItsCallTakesTheRestOfTheDrain) {
    std::vector<uint8_t> first, second;
    socket->setMessageHandler([&](const uint8_t* b, int) {
        first.push_back(b[0]);
        socket->setMessageHandler([&](const uint8_t* b2, int) { second.push_back(b2[0]); });
    });
    for (uint8_t i = 1; i <= 3; ++i) sendToClient(Bytes{i});
    ASSERT_TRUE(pump([&] { return first.size() + second.size() == 3; }));
    EXPECT_EQ(first, (std::vector<uint8_t>{1}));
    EXPECT_EQ(second, (std::vector<uint8_t>{2, 3}));

    // Clearing it from inside drops what follows; only the handed-on datagram is counted.
    socket->setMessageHandler([&](const uint8_t*, int) { socket->setMessageHandler(nullptr); });
    // The three datagrams above are already counted, so the check is relative: 4 adds one, 5 adds
    // nothing.
    const uint32_t before = socket->messagesIn();
    sendToClient(Bytes{4});
    sendToClient(Bytes{5});
    ASSERT_TRUE(readable(socket->descriptor(), 2000));
    for (int i = 0; i < 100 && readable(socket->descriptor(), 0); ++i) socket->recieve();
    EXPECT_EQ(socket->messagesIn(), before + 1);
}

TEST_F(SocketWrapperTest, DestroyingTheTransportInsideItsHandlerEndsTheDrain) {
    // The online match destroys its transport when the server says the match is over, from
    // inside the handler; the drain must not touch the freed transport afterwards.
    int calls = 0;
    const int fd = socket->descriptor();
    socket->setMessageHandler([&](const uint8_t*, int) {
        ++calls;
        socket.reset();
    });
    sendToClient(Bytes{0x09});
    sendToClient(Bytes{0x09});
    ASSERT_TRUE(readable(fd, 2000));
    // The handler empties the smart pointer during the call, so a raw pointer starts it; it
    // dangles once recieve() returns.
    SocketWrapper* raw = socket.get();
    raw->recieve();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(socket, nullptr);
    EXPECT_FALSE(descriptorOpen(fd));
}

TEST_F(SocketWrapperTest, DescriptorsCloseWhenReplacedAndWhenDestroyed) {
    const int first = socket->descriptor();
    ASSERT_TRUE(descriptorOpen(first));
    ASSERT_TRUE(socket->connect());
    const int second = socket->descriptor();
    // The system hands out the lowest free descriptor number, so the numbers differ because the
    // new socket is opened before the old one is closed.
    EXPECT_NE(second, first);
    EXPECT_FALSE(descriptorOpen(first));
    EXPECT_EQ(errno, EBADF);
    EXPECT_TRUE(descriptorOpen(second));

    // The replacement is a working socket.
    EXPECT_TRUE(socket->commit(protocol::encode(protocol::SettingsProbe{})));
    ASSERT_TRUE(server.waitForCount(1, 2000));
    EXPECT_EQ(server.received()[0].fromPort, socket->localPort());

    socket.reset();
    EXPECT_FALSE(descriptorOpen(second));
}

TEST_F(SocketWrapperTest, HandshakeSendsAtMostThreePingsEachOverASecondApart) {
    socket->readyForHandshake();
    struct Step {
        int64_t at;
        // The gap must exceed 1000 ms: 11000 is exactly 1000 after the first ping and sends
        // nothing, 11001 does. At 13003 the gap is 1001, but three pings are already spent.
        int32_t pings;
    } steps[] = {{10000, 1}, {10500, 1}, {11000, 1}, {11001, 2},
                 {12001, 2}, {12002, 3}, {13003, 3}, {60000, 3}};
    std::vector<int64_t> sentAt;
    for (const Step& s : steps) {
        now = s.at;
        const int32_t before = socket->handshakePings();
        // readyForHandshake() only arms the pings; recieve() is what sends them when due.
        socket->recieve();
        EXPECT_EQ(socket->handshakePings(), s.pings) << s.at;
        if (socket->handshakePings() != before) sentAt.push_back(socket->lastPingTime());
    }
    ASSERT_EQ(sentAt.size(), 3u);
    EXPECT_GT(sentAt[1] - sentAt[0], 1000);
    EXPECT_GT(sentAt[2] - sentAt[1], 1000);
    ASSERT_TRUE(server.waitForCount(3, 2000));
    EXPECT_EQ(server.receivedOfType(protocol::toServer::PING), (std::vector<Bytes>(3, Bytes{1})));
    EXPECT_EQ(socket->messagesOut(), 3u);
}

TEST_F(SocketWrapperTest, AnsweredPingsAreKeptAliveEverySevenSeconds) {
    socket->readyForHandshake();
    socket->recieve(); // first handshake ping at 10000
    // Answered within the same millisecond: still an answer.
    socket->onPong();
    const uint32_t afterPong = socket->messagesOut(); // ping + latency report
    EXPECT_EQ(afterPong, 2u);

    // Exactly 7000 ms after the ping at 10000 is still too early; the keep-alive needs 7001.
    now = 17000;
    socket->recieve();
    EXPECT_EQ(socket->messagesOut(), afterPong);
    now = 17001;
    socket->recieve();
    EXPECT_EQ(socket->messagesOut(), afterPong + 1);
    EXPECT_EQ(socket->lastPingTime(), 17001);
    EXPECT_EQ(socket->handshakePings(), 1); // keep-alives are not handshake pings

    // Now outstanding: retries after a second, within the retry allowance.
    now = 18002;
    socket->recieve();
    EXPECT_EQ(socket->handshakePings(), 2);

    socket->handshakeComplete();
    now = 60000;
    socket->recieve();
    // The two extra messages are the keep-alive and its retry; after handshakeComplete() even a
    // long silence sends nothing.
    EXPECT_EQ(socket->messagesOut(), afterPong + 2);
}

TEST_F(SocketWrapperTest, AnUnconnectedTransportFailsQuietly) {
    SocketWrapper idle([] { return int64_t{5}; });
    EXPECT_EQ(idle.descriptor(), -1);
    EXPECT_EQ(idle.localPort(), 0);
    EXPECT_FALSE(idle.commit(Bytes{0}));
    // Attempts are counted even when the send fails, and bytesSent shows -1 rather than 0.
    EXPECT_EQ(idle.messagesOut(), 1u);
    EXPECT_EQ(idle.bytesSent(), -1);
    idle.readyForHandshake();
    idle.recieve(); // the handshake ping is attempted and fails like any send
    EXPECT_EQ(idle.handshakePings(), 1);
    EXPECT_EQ(idle.messagesOut(), 2u);

    EXPECT_FALSE(idle.setServer("", 8080));
    EXPECT_FALSE(idle.setServer("127.0.0.1", 0));
    // Rejected addresses leave the host at its default.
    EXPECT_EQ(idle.serverHost(), SocketWrapper::SERV_ADDR);
}

TEST(SocketWrapperAddress, ResolvesDottedAddressesAndNamesForIPv4) {
    const auto dotted = SocketWrapper::resolve("127.0.0.1", 8080);
    ASSERT_TRUE(dotted.has_value());
    EXPECT_EQ(ntohl(dotted->sin_addr.s_addr), 0x7F000001u);
    EXPECT_EQ(ntohs(dotted->sin_port), 8080);
    const auto named = SocketWrapper::resolve("localhost", 9);
    ASSERT_TRUE(named.has_value());
    // Compares the first octet only, since localhost may map to any 127.x.x.x address.
    EXPECT_EQ(ntohl(named->sin_addr.s_addr) >> 24, 127u);
    EXPECT_FALSE(SocketWrapper::resolve("", 9).has_value());

    // The defaults are static and shared by the whole process, so they are saved here and put back
    // at the end for other tests.
    const std::string oldHost = SocketWrapper::SERV_ADDR;
    const uint16_t oldPort = SocketWrapper::SERV_PORT;
    EXPECT_FALSE(SocketWrapper::setDefaultServer("127.0.0.1", 0));
    EXPECT_FALSE(SocketWrapper::setDefaultServer("", 9000));
    EXPECT_EQ(SocketWrapper::SERV_PORT, oldPort);
    ASSERT_TRUE(SocketWrapper::setDefaultServer("127.0.0.2", 9000));
    SocketWrapper fresh;
    EXPECT_EQ(fresh.serverHost(), "127.0.0.2");
    EXPECT_EQ(fresh.serverPort(), 9000);
    SocketWrapper::SERV_ADDR = oldHost;
    SocketWrapper::SERV_PORT = oldPort;
}
