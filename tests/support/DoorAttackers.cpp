#include "support/DoorAttackers.h"

#include "engine/platform/Clock.h"
#include "game/online/protocol.h"
#include "support/RawWebSocket.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>

namespace testsupport {

namespace {

constexpr uint16_t TOO_BIG = 1009;
constexpr uint16_t UNSUPPORTED = 1003;

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Reads and drops whatever waits, without blocking; false when the peer has ended.
bool drain(RawWebSocket& c) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(c.descriptor(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0) return false;
        if (n < 0) return true;
    }
}

// HELLO, JOIN, state requests until an update comes, and its acknowledgement: a session.
bool joinOver(RawWebSocket& c, const char* name) {
    c.sendBinary(protocol::encode(protocol::Hello{}));
    c.sendBinary(protocol::encode(protocol::Join{name, 1}));
    for (int i = 0; i < 50; ++i) {
        c.sendBinary(protocol::encode(protocol::StateRequest{0, {}}));
        const int64_t end = engine::clock::wallMillis() + 100;
        while (engine::clock::wallMillis() < end) {
            auto frame = c.readFrame(static_cast<int>(end - engine::clock::wallMillis()));
            if (!frame) break;
            protocol::StateUpdate update;
            if (frame->payload.empty() ||
                !protocol::decode(frame->payload.data(), frame->payload.size(), update))
                continue;
            c.sendBinary(protocol::encode(protocol::UpdateAck{0, update.sequence}));
            return true;
        }
    }
    return false;
}

} // namespace

DoorAttackers::DoorAttackers(Options options) : _options(options) {}

DoorAttackers::~DoorAttackers() {
    stop();
}

void DoorAttackers::start() {
    std::unique_ptr<RawWebSocket> neverReader =
        _options.neverReads ? joined("127.0.1.200", "Never reads", 2048) : nullptr;
    std::unique_ptr<RawWebSocket> flooder =
        _options.floodRate > 0 ? joined("127.0.1.201", "Floods") : nullptr;
    if (neverReader) _counts.neverReaderJoined.store(true);
    if (_options.halfHandshakes > 0) {
        // Each held handshake is a socket here and one in the server.
        rlimit files{};
        if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
            files.rlim_cur = files.rlim_max;
            setrlimit(RLIMIT_NOFILE, &files);
        }
        _threads.emplace_back([this] { holdHandshakes(); });
    }
    if (neverReader)
        _threads.emplace_back(
            [this, c = std::move(neverReader)]() mutable { neverRead(std::move(c)); });
    if (flooder)
        _threads.emplace_back([this, c = std::move(flooder)]() mutable { flood(std::move(c)); });
    if (_options.bigFrames) _threads.emplace_back([this] { closeEach(true); });
    if (_options.text) _threads.emplace_back([this] { closeEach(false); });
}

void DoorAttackers::stop() {
    _stopping.store(true);
    for (std::thread& t : _threads)
        if (t.joinable()) t.join();
    _threads.clear();
}

// A session of the attacker's, tried a few times.
std::unique_ptr<RawWebSocket> DoorAttackers::joined(const char* from, const char* name,
                                                    int receiveBuffer) {
    for (int attempt = 0; attempt < 5 && running(); ++attempt) {
        auto c = std::make_unique<RawWebSocket>(_options.wsPort, from, receiveBuffer);
        if (c->upgrade() == 101 && joinOver(*c, name)) return c;
    }
    return nullptr;
}

void DoorAttackers::neverRead(std::unique_ptr<RawWebSocket> session) {
    RawWebSocket& c = *session;
    // At its rate, for the answer that costs the server most for the bytes it takes.
    while (running()) {
        if (!c.sendBinary(protocol::encode(protocol::ScoreboardRequest{0, 1}))) break;
        sleepMs(10);
    }
    _counts.neverReaderEnded.store(c.endedWithin(500));
}

void DoorAttackers::flood(std::unique_ptr<RawWebSocket> session) {
    RawWebSocket& c = *session;
    const protocol::Bytes request = protocol::encode(protocol::StateRequest{0, {}});
    const int64_t start = engine::clock::wallMillis();
    uint64_t sent = 0;
    while (running()) {
        const auto due = static_cast<uint64_t>((engine::clock::wallMillis() - start) *
                                               _options.floodRate / 1000);
        for (; sent < due && running(); ++sent)
            if (!c.sendBinary(request)) return;
        _counts.floodSent.store(sent);
        if (!drain(c)) return;
        sleepMs(1);
    }
}

void DoorAttackers::closeEach(bool big) {
    const std::vector<uint8_t> megabyte(1 << 20, protocol::toServer::HELLO);
    const std::string text = "{\"type\":\"hello\"}";
    while (running()) {
        RawWebSocket c(_options.wsPort, big ? "127.0.1.202" : "127.0.1.203");
        if (c.upgrade() == 101) {
            if (big)
                c.sendBinary(megabyte);
            else
                c.sendFrame(1, reinterpret_cast<const uint8_t*>(text.data()), text.size());
            auto close = c.waitForClose(2000);
            const uint16_t expected = big ? TOO_BIG : UNSUPPORTED;
            if (close && close->status == expected)
                ++(big ? _counts.bigFramesClosed : _counts.textClosed);
            else
                ++_counts.wrongCloses;
        }
        sleepMs(50);
    }
}

void DoorAttackers::holdHandshakes() {
    std::vector<std::unique_ptr<RawWebSocket>> held(static_cast<size_t>(_options.halfHandshakes));
    std::vector<int64_t> endedMs(held.size(), 0);
    auto open = [&](size_t i) {
        const std::string from = "127.0.1." + std::to_string(10 + i % 100);
        held[i] = std::make_unique<RawWebSocket>(_options.wsPort, from);
        endedMs[i] = 0;
        if (held[i]->connected() && held[i]->write("GET /play HTTP/1.1\r\nHost: 127.0.0.1\r\n"))
            ++_counts.halfOpened;
    };
    for (size_t i = 0; i < held.size() && running(); ++i) open(i);
    while (running()) {
        // Those the server cut or refused come back after a while, so that the door stays as
        // full of them as it lets itself be.
        const int64_t now = engine::clock::wallMillis();
        for (size_t i = 0; i < held.size() && running(); ++i) {
            if (endedMs[i] != 0) {
                if (now - endedMs[i] >= _options.reopenAfterMs) open(i);
                continue;
            }
            pollfd p{held[i]->descriptor(), POLLIN, 0};
            if (held[i]->descriptor() < 0 || (::poll(&p, 1, 0) > 0 && !drain(*held[i]))) {
                held[i].reset();
                endedMs[i] = now;
                if (_options.reopenAfterMs == 0) open(i);
            }
        }
        sleepMs(50);
    }
}

} // namespace testsupport
