/*
 * Takes WebSocket URLs apart, keeps the client's state and message queues for both platforms and,
 * outside the browser build, drives libwebsockets. A message from send() waits in _outbox until
 * the library reports the socket writable, when writeOne() passes one on. Arriving pieces gather
 * in _partial and move to _inbox once complete, for next() to take. The library finds the client
 * through the connection's opaque user data, which is cleared when either side ends the
 * connection, so late events find no client.
 */
#include "engine/platform/WebSocketClient.h"

#include <charconv>
#include <cstring>

// The URL's parts, on every platform.
namespace engine {

std::optional<WebSocketUrl> WebSocketUrl::parse(const std::string& url) {
    WebSocketUrl out;
    std::string rest;
    if (url.rfind("ws://", 0) == 0) {
        rest = url.substr(5);
    } else if (url.rfind("wss://", 0) == 0) {
        out.secure = true;
        rest = url.substr(6);
    } else {
        return std::nullopt;
    }
    // Without a slash, substr(0, npos) takes the whole rest as the authority and the path stays
    // "/".
    const size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    if (slash != std::string::npos) out.path = rest.substr(slash);
    out.port = out.secure ? 443 : 80;
    const size_t colon = authority.rfind(':');
    if (colon != std::string::npos) {
        int port = 0;
        const std::string digits = authority.substr(colon + 1);
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
            port < 1 || port > 65535)
            return std::nullopt;
        out.port = static_cast<uint16_t>(port);
        authority.resize(colon);
    }
    if (authority.empty() || authority.find_first_of(" @\r\n") != std::string::npos)
        return std::nullopt;
    out.host = authority;
    return out;
}

bool WebSocketUrl::isWebSocketUrl(const std::string& text) {
    return text.rfind("ws://", 0) == 0 || text.rfind("wss://", 0) == 0;
}

std::string WebSocketUrl::text() const {
    return std::string(secure ? "wss://" : "ws://") + host + ":" + std::to_string(port) + path;
}

void WebSocketClient::onOpen() {
    _state = State::Open;
}

// A first piece discards whatever an unfinished message left behind. The clear() after the move is
// needed because a moved-from vector has no specified contents.
void WebSocketClient::onMessage(const uint8_t* data, size_t length, bool first, bool last) {
    if (first) _partial.clear();
    _partial.insert(_partial.end(), data, data + length);
    if (!last) return;
    _inbox.push_back(std::move(_partial));
    _partial.clear();
}

// The first report wins, so a later one cannot overwrite the server's status. _inbox stays, so
// messages that came before the end can still be taken; _held stays too, and close() gives the
// context back.
void WebSocketClient::onClosed(uint16_t status, const std::string& reason) {
    if (_state == State::Closed) return;
    _state = State::Closed;
    // Status 0 means the server sent none; the reason passed with it is dropped as well.
    if (status != 0) {
        _closeStatus = status;
        _closeReason = reason;
    }
    _handle = nullptr;
    _outbox.clear();
}

bool WebSocketClient::next(std::vector<uint8_t>& out) {
    if (_inbox.empty()) return false;
    out = std::move(_inbox.front());
    _inbox.pop_front();
    return true;
}

} // namespace engine

#ifndef __EMSCRIPTEN__

#include <libwebsockets.h>

namespace engine {

namespace {

int callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len);

// The first name is the subprotocol open() asks for; the empty entry ends the list for the
// library.
const lws_protocols PROTOCOLS[] = {{"zorvo", callback, 0, 4096, 0, nullptr, 0},
                                   {nullptr, nullptr, 0, 0, 0, nullptr, 0}};

// The connections of one thread share a context, made with the first and ended with the last.
struct ThreadContext {
    lws_context* context = nullptr;
    // Counts clients from a successful acquireContext() until their close(), including those whose
    // connection has already ended.
    int users = 0;
};
// Being per thread, it requires a client to be opened, polled and closed on the same thread;
// elsewhere the count of another context would change.
thread_local ThreadContext t_context;

// A failed creation leaves users untouched, so a caller that gets null must not call
// releaseContext().
lws_context* acquireContext() {
    if (!t_context.context) {
        lws_set_log_level(LLL_ERR, nullptr);
        lws_context_creation_info info{};
        info.port = CONTEXT_PORT_NO_LISTEN;
        info.protocols = PROTOCOLS;
        info.options = LWS_SERVER_OPTION_DISABLE_IPV6;
        info.timeout_secs = 5;
        info.connect_timeout_secs = 5;
        t_context.context = lws_create_context(&info);
        if (!t_context.context) return nullptr;
    }
    ++t_context.users;
    return t_context.context;
}

void releaseContext() {
    if (--t_context.users > 0 || !t_context.context) return;
    lws_context_destroy(t_context.context);
    t_context.context = nullptr;
}

WebSocketClient* owner(lws* wsi) {
    return wsi ? static_cast<WebSocketClient*>(lws_get_opaque_user_data(wsi)) : nullptr;
}

int callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
    WebSocketClient* client = owner(wsi);
    switch (reason) {
    case LWS_CALLBACK_CLIENT_ESTABLISHED:
        // With no client left, the non-zero return makes the library drop the connection.
        if (!client) return -1;
        client->onOpen();
        // send() requests no write while connecting, so messages queued until now need this first
        // request.
        if (client->queued() > 0) lws_callback_on_writable(wsi);
        return 0;
    case LWS_CALLBACK_CLIENT_RECEIVE:
        if (!client) return -1;
        // One frame may come in several calls, each flagged final, so the remaining payload must
        // be 0 too. A 10000-byte frame given as 4096, 4096 and 1808 bytes has 5904, 1808 and 0
        // left, and only the third call completes it.
        client->onMessage(static_cast<const uint8_t*>(in), len, lws_is_first_fragment(wsi) != 0,
                          lws_is_final_fragment(wsi) != 0 &&
                              lws_remaining_packet_payload(wsi) == 0);
        return 0;
    case LWS_CALLBACK_CLIENT_WRITEABLE:
        if (!client) return -1;
        if (client->writeOne()) lws_callback_on_writable(wsi);
        return 0;
    case LWS_CALLBACK_WS_PEER_INITIATED_CLOSE:
        if (client && len >= 2) {
            const auto* bytes = static_cast<const uint8_t*>(in);
            // The status comes high byte first: 0x03 0xE8 is 1000. The text after these two bytes
            // is the reason.
            const auto status = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
            client->onClosed(status,
                             std::string(reinterpret_cast<const char*>(bytes) + 2, len - 2));
            lws_set_opaque_user_data(wsi, nullptr);
        }
        return 0;
    case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
    case LWS_CALLBACK_CLIENT_CLOSED:
        if (client) {
            client->onClosed(0, in && reason == LWS_CALLBACK_CLIENT_CONNECTION_ERROR
                                    ? std::string(static_cast<const char*>(in), len)
                                    : std::string());
            lws_set_opaque_user_data(wsi, nullptr);
        }
        return 0;
    default:
        return lws_callback_http_dummy(wsi, reason, user, in, len);
    }
}

} // namespace

WebSocketClient::WebSocketClient() = default;

WebSocketClient::~WebSocketClient() {
    close();
}

// A refused URL or a missing context leaves the state Idle; a connection that fails at once leaves
// it Closed. Both return false.
bool WebSocketClient::open(const std::string& url, const std::string& origin,
                           const std::string& localAddress) {
    close();
    const std::optional<WebSocketUrl> parsed = WebSocketUrl::parse(url);
    // Only plain ws:// on the desktop: it serves local and test servers; a browser brings its
    // own TLS.
    if (!parsed || parsed->secure) return false;
    lws_context* context = acquireContext();
    if (!context) return false;
    _held = true;
    _closeStatus = 0;
    _closeReason.clear();
    _inbox.clear();
    _partial.clear();
    const std::string host = parsed->host + ":" + std::to_string(parsed->port);
    lws_client_connect_info info{};
    info.context = context;
    info.address = parsed->host.c_str();
    info.port = parsed->port;
    info.path = parsed->path.c_str();
    info.host = host.c_str();
    info.origin = origin.empty() ? nullptr : origin.c_str();
    info.iface = localAddress.empty() ? nullptr : localAddress.c_str();
    info.protocol = PROTOCOLS[0].name;
    info.ietf_version_or_minus_one = -1;
    info.opaque_user_data = this;
    lws* wsi = nullptr;
    info.pwsi = &wsi;
    // Set before the connect call, because callbacks may run inside it and their state must not be
    // overwritten afterwards.
    _state = State::Connecting;
    lws_client_connect_via_info(&info);
    if (!wsi) {
        // Failed at once (the library may have said so through the callback already).
        close();
        // close() has given the context back but set Idle; Closed shows that an attempt was made
        // and failed.
        _state = State::Closed;
        return false;
    }
    if (_state == State::Connecting) _handle = wsi;
    return true;
}

// May be called repeatedly: _held lets the context be released once per open(). Messages in _inbox
// and the close status survive until the next open().
void WebSocketClient::close() {
    if (auto* wsi = static_cast<lws*>(_handle)) {
        // Detached first, so that the connection's end, reported during lws_service() below, no
        // longer reaches this client.
        lws_set_opaque_user_data(wsi, nullptr);
        lws_set_timeout(wsi, PENDING_TIMEOUT_CLOSE_SEND, LWS_TO_KILL_ASYNC);
    }
    _handle = nullptr;
    _outbox.clear();
    _state = State::Idle;
    if (_held) {
        _held = false;
        // The library ends the connection on its next turn, before the context may go with its
        // last user.
        if (t_context.context) lws_service(t_context.context, -1);
        releaseContext();
    }
}

bool WebSocketClient::send(const uint8_t* data, size_t length) {
    if (_state != State::Connecting && _state != State::Open) return false;
    if (_outbox.size() >= QUEUE_LIMIT) return false;
    // The library writes the frame header into the LWS_PRE bytes ahead of the payload, so they are
    // reserved here and writeOne() subtracts them again.
    std::vector<uint8_t> message(LWS_PRE + length);
    if (length > 0) std::memcpy(message.data() + LWS_PRE, data, length);
    _outbox.push_back(std::move(message));
    if (_state == State::Open && _handle) lws_callback_on_writable(static_cast<lws*>(_handle));
    return true;
}

// Sends one message per writable event; the true result makes the callback ask for another event
// while messages remain.
bool WebSocketClient::writeOne() {
    auto* wsi = static_cast<lws*>(_handle);
    if (_outbox.empty() || !wsi) return false;
    std::vector<uint8_t>& message = _outbox.front();
    const size_t length = message.size() - LWS_PRE;
    lws_write(wsi, message.data() + LWS_PRE, length, LWS_WRITE_BINARY);
    _outbox.pop_front();
    return !_outbox.empty();
}

void WebSocketClient::poll() {
    // A negative wait services what is ready and returns at once.
    if (t_context.context) lws_service(t_context.context, -1);
}

int WebSocketClient::descriptor() const {
    return _handle ? lws_get_socket_fd(static_cast<lws*>(_handle)) : -1;
}

} // namespace engine

#endif
