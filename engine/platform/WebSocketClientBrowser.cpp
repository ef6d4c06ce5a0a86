// The browser's side of WebSocketClient: the page's own WebSocket. Its events come from the
// browser's event loop, between frames, on the main thread; poll() has nothing to do.
#ifdef __EMSCRIPTEN__

#include "engine/platform/WebSocketClient.h"

#include <emscripten/websocket.h>

namespace engine {

namespace {

WebSocketClient* clientOf(void* user) {
    return static_cast<WebSocketClient*>(user);
}

EM_BOOL onOpenEvent(int, const EmscriptenWebSocketOpenEvent*, void* user) {
    clientOf(user)->onOpen();
    while (clientOf(user)->writeOne()) {
    }
    return EM_TRUE;
}

EM_BOOL onMessageEvent(int, const EmscriptenWebSocketMessageEvent* event, void* user) {
    // Text is not part of the protocol: it is dropped, as the server would close on it.
    if (!event->isText) clientOf(user)->onMessage(event->data, event->numBytes, true, true);
    return EM_TRUE;
}

EM_BOOL onCloseEvent(int, const EmscriptenWebSocketCloseEvent* event, void* user) {
    clientOf(user)->onClosed(event->code, event->reason);
    return EM_TRUE;
}

EM_BOOL onErrorEvent(int, const EmscriptenWebSocketErrorEvent*, void* user) {
    clientOf(user)->onClosed(0, "connection failed");
    return EM_TRUE;
}

} // namespace

WebSocketClient::WebSocketClient() = default;

WebSocketClient::~WebSocketClient() {
    close();
}

bool WebSocketClient::open(const std::string& url, const std::string& origin,
                           const std::string& localAddress) {
    // The browser sends its page's origin itself, from where it likes.
    (void)origin;
    (void)localAddress;
    close();
    if (!WebSocketUrl::parse(url) || !emscripten_websocket_is_supported()) return false;
    _closeStatus = 0;
    _closeReason.clear();
    _inbox.clear();
    _partial.clear();
    const char* protocols[] = {"zorvo", nullptr};
    EmscriptenWebSocketCreateAttributes attributes;
    emscripten_websocket_init_create_attributes(&attributes);
    attributes.url = url.c_str();
    attributes.protocols = protocols[0];
    attributes.createOnMainThread = EM_TRUE;
    const EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attributes);
    if (socket <= 0) {
        _state = State::Closed;
        return false;
    }
    _id = socket;
    _state = State::Connecting;
    emscripten_websocket_set_onopen_callback(socket, this, onOpenEvent);
    emscripten_websocket_set_onmessage_callback(socket, this, onMessageEvent);
    emscripten_websocket_set_onclose_callback(socket, this, onCloseEvent);
    emscripten_websocket_set_onerror_callback(socket, this, onErrorEvent);
    return true;
}

void WebSocketClient::close() {
    if (_id > 0) {
        // No event of the old socket may reach this client again.
        emscripten_websocket_set_onopen_callback(_id, nullptr, nullptr);
        emscripten_websocket_set_onmessage_callback(_id, nullptr, nullptr);
        emscripten_websocket_set_onclose_callback(_id, nullptr, nullptr);
        emscripten_websocket_set_onerror_callback(_id, nullptr, nullptr);
        emscripten_websocket_close(_id, 1000, "");
        emscripten_websocket_delete(_id);
    }
    _id = -1;
    _outbox.clear();
    _state = State::Idle;
}

bool WebSocketClient::send(const uint8_t* data, size_t length) {
    if (_state != State::Connecting && _state != State::Open) return false;
    if (_state == State::Open && _outbox.empty())
        return emscripten_websocket_send_binary(_id, const_cast<uint8_t*>(data),
                                                static_cast<uint32_t>(length)) ==
               EMSCRIPTEN_RESULT_SUCCESS;
    // Before the connection opens the browser takes nothing: held here, in order.
    if (_outbox.size() >= QUEUE_LIMIT) return false;
    _outbox.emplace_back(data, data + length);
    return true;
}

bool WebSocketClient::writeOne() {
    if (_outbox.empty() || _id <= 0) return false;
    std::vector<uint8_t>& message = _outbox.front();
    emscripten_websocket_send_binary(_id, message.data(), static_cast<uint32_t>(message.size()));
    _outbox.pop_front();
    return !_outbox.empty();
}

void WebSocketClient::poll() {}

int WebSocketClient::descriptor() const {
    return -1;
}

} // namespace engine

#endif
