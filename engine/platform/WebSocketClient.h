#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// A ws:// (or wss://) address taken apart.
struct WebSocketUrl {
    bool secure = false;
    std::string host;
    uint16_t port = 0;
    std::string path = "/";

    // "ws://host:port/path" or "wss://..."; the port defaults to 80 (443 for wss), the path to
    // "/". Nothing for anything else (another scheme, no host, a bad port).
    static std::optional<WebSocketUrl> parse(const std::string& url);
    static bool isWebSocketUrl(const std::string& text);
    std::string text() const;
};

// One WebSocket connection carrying binary messages, used from one thread and polled, never
// waited on: open(), send() (queued until the connection is open, in order), poll() to move
// bytes both ways, next() for each message that arrived. On the desktop it runs on
// libwebsockets, every connection of a thread sharing one context (so a program with hundreds
// of them polls them all at once); in the browser, on the page's WebSocket.
class WebSocketClient {
public:
    enum class State { Idle, Connecting, Open, Closed };
    // Messages queued before the connection opens, or not yet written, at most.
    static constexpr size_t QUEUE_LIMIT = 1024;

    WebSocketClient();
    // Closes the connection (without waiting for the close handshake).
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // Starts connecting to the URL, closing any earlier connection; `origin`, when not empty,
    // is sent as the Origin header (a browser sends its page's); `localAddress`, when not
    // empty, is the IPv4 address to connect from (the desktop only). False when the URL is not
    // a WebSocket one or the connection cannot even be started.
    bool open(const std::string& url, const std::string& origin = {},
              const std::string& localAddress = {});
    void close();
    // Queues one binary message. False when the connection is closed or the queue is full.
    bool send(const uint8_t* data, size_t length);
    // Moves what is waiting both ways, for every connection of this thread; never blocks.
    void poll();
    // The oldest message that arrived and was not taken yet, into `out`; false when none.
    bool next(std::vector<uint8_t>& out);

    State state() const { return _state; }
    // Why it closed: the close status and reason the server sent (0 and empty when none came,
    // as when the connection failed).
    uint16_t closeStatus() const { return _closeStatus; }
    const std::string& closeReason() const { return _closeReason; }
    // The socket, for a caller that waits for bytes with poll(2); -1 when there is none.
    int descriptor() const;
    size_t queued() const { return _outbox.size(); }

    // The library's side (callbacks); not for callers.
    void onOpen();
    void onMessage(const uint8_t* data, size_t length, bool first, bool last);
    void onClosed(uint16_t status, const std::string& reason);
    bool writeOne(); // true when more is queued

private:
    State _state = State::Idle;
    // Each platform's implementation uses its own of these.
    [[maybe_unused]] void* _handle = nullptr; // the library's connection, while it has one
    [[maybe_unused]] bool _held = false;      // this client counts among its thread's library users
    [[maybe_unused]] int _id = -1;            // the browser's socket number
    std::deque<std::vector<uint8_t>> _outbox;
    std::deque<std::vector<uint8_t>> _inbox;
    std::vector<uint8_t> _partial;
    uint16_t _closeStatus = 0;
    std::string _closeReason;
};

} // namespace engine
