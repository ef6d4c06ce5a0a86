#include "game/online/JoinFlow.h"

#include "engine/actions/Actions.h"
#include "engine/director/Director.h"
#include "engine/platform/Clock.h"
#include "engine/scene/Scene.h"
#include "game/config/User.h"
#include "game/online/OnlineGame.h"
#include "game/online/SocketWrapper.h"

#include <poll.h>

#include <algorithm>
#include <utility>

namespace {

constexpr engine::Color4B JOINING_COLOUR{229, 40, 80, 255};

} // namespace

JoinFlow* JoinFlow::start(engine::Node* scene, Options options) {
    if (!scene) return nullptr;
    auto* flow = scene->getChildByName<JoinFlow>(NODE_NAME);
    if (!flow) {
        flow = create(std::move(options));
        if (!flow) return nullptr;
        flow->setName(NODE_NAME);
        scene->addChild(flow);
    }
    return flow->join() ? flow : nullptr;
}

JoinFlow* JoinFlow::create(Options options) {
    auto* flow = new JoinFlow(std::move(options));
    if (!flow->init()) {
        flow->release();
        return nullptr;
    }
    flow->autorelease();
    return flow;
}

JoinFlow::JoinFlow(Options options) : _options(std::move(options)) {}

JoinFlow::~JoinFlow() {
    // A transport still held was never handed to a match; it must not call back into us.
    if (_joinSocket) _joinSocket->setMessageHandler(nullptr);
}

bool JoinFlow::init() {
    return engine::Node::init();
}

int64_t JoinFlow::now() const {
    return _options.clock ? _options.clock() : engine::clock::wallMillis();
}

engine::Node* JoinFlow::dialogParent() {
    // The dialogs belong to the menu's screen, beside its own.
    return getParent() ? getParent() : this;
}

// ---- a join ----

bool JoinFlow::join() {
    if (_attemptPending || _attempting) return false;
    // The previous attempt's transport is not reused, whatever became of it.
    if (_joinSocket) _joinSocket->setMessageHandler(nullptr);
    _joinSocket = std::make_unique<SocketWrapper>(_options.clock);
    _joinSocket->setMessageHandler(
        [this](const uint8_t* bytes, int length) { handleMessage(bytes, length); });
    _joined = false;
    _failed = false;
    _refused = false;
    _refusalReason = 0;
    _failureText.clear();
    showConnectingDialog();
    return true;
}

void JoinFlow::showConnectingDialog() {
    _joinStartMs = now();
    if (Dialog* dialog = Dialog::create(dialogParent(), DIALOG_WIDTH, 0)) {
        dialog->addText("Joining Game", 38, JOINING_COLOUR)
            ->addText("...", 70, engine::Color4B::GRAY)
            // Back gives the join up before its attempt (the attempt itself holds the frame).
            ->setBackAction([this] { cancel(); })
            ->show();
        _connectingDialog.set(dialog);
    }
    _attemptPending = true;
    stopActionByTag(ATTEMPT_ACTION_TAG);
    engine::Action* attempt =
        engine::Sequence::create(engine::DelayTime::create(ATTEMPT_DELAY),
                                 engine::CallFunc::create([this] { attemptConnection(); }));
    attempt->setTag(ATTEMPT_ACTION_TAG);
    runAction(attempt);
}

void JoinFlow::attemptConnection() {
    if (!_attemptPending || !_joinSocket) return;
    _attemptPending = false;
    _attempting = true;
    // A transport that cannot open or resolve still goes through the attempt: its sends fail
    // quietly and the window runs out into the failure dialog.
    _joinSocket->connect();
    _asked = false;
    _nextHelloMs = now();

#ifdef __EMSCRIPTEN__
    // A page cannot wait inside a frame: its socket's events come between frames. The attempt
    // takes a turn each frame instead, the menu drawing on meanwhile.
    schedule(
        [this](float) {
            int64_t wait = 0;
            if (!attemptTurn(&wait)) unschedule(ATTEMPT_TURN_KEY);
        },
        ATTEMPT_TURN_KEY);
#else
    // The menu does not redraw meanwhile: the whole attempt happens inside this frame.
    int64_t wait = 0;
    while (attemptTurn(&wait)) waitForDatagram(static_cast<int>(wait));
#endif
}

bool JoinFlow::attemptTurn(int64_t* waitMs) {
    const int64_t at = now();
    const int64_t left = JOIN_WINDOW_MS - (at - _joinStartMs);
    if (left <= 0) {
        _attempting = false;
        showConnectionFailed();
        return false;
    }
    if (at >= _nextHelloMs) {
        // Any of the four datagrams of a join may be lost on the way. The server answers every
        // HELLO with JOIN_REQUEST and every JOIN of the same source with the same acceptance,
        // so saying both again costs a lost one an interval, not the join.
        _joinSocket->commit(protocol::encode(protocol::Hello{}));
        if (_asked) sendJoin();
        _nextHelloMs = at + RESEND_INTERVAL_MS;
    }
    _joinSocket->recieve();
    if (_refused) {
        // The server has answered: waiting out the window would tell the player nothing.
        _attempting = false;
        showRefusal(_refusalReason);
        return false;
    }
    if (_joined || !_joinSocket) {
        _attempting = false;
        return false;
    }
    *waitMs = std::min({left, _nextHelloMs - at, int64_t{POLL_SLICE_MS}});
    return true;
}

void JoinFlow::waitForDatagram(int ms) const {
    if (!_joinSocket || _joinSocket->descriptor() < 0 || ms <= 0) return;
    pollfd p{_joinSocket->descriptor(), POLLIN, 0};
    ::poll(&p, 1, ms);
}

void JoinFlow::handleMessage(const uint8_t* bytes, int length) {
    if (!bytes || length <= 0 || _joined || _refused || !_joinSocket) return;
    const auto n = static_cast<size_t>(length);
    switch (bytes[0]) {
    case protocol::toClient::PING_REQUEST:
        _joinSocket->ping();
        break;
    case protocol::toClient::PONG:
        _joinSocket->onPong();
        break;
    case protocol::toClient::JOIN_REQUEST:
        _asked = true;
        sendJoin();
        break;
    case protocol::toClient::JOIN_ACCEPTED: {
        protocol::JoinAccepted accepted;
        // Too short to name the player: not an acceptance.
        if (protocol::decode(bytes, n, accepted)) accept(accepted);
        break;
    }
    case protocol::toClient::JOIN_REFUSED: {
        protocol::JoinRefused refused;
        if (!protocol::decode(bytes, n, refused)) break;
        // Acted on once the transport's receive has returned.
        _refused = true;
        _refusalReason = refused.reason;
        break;
    }
    default:
        break;
    }
}

void JoinFlow::sendJoin() {
    if (!_joinSocket) return;
    protocol::Join message;
    message.name = User::PLAYER_NAME;
    message.skinId = static_cast<uint8_t>(User::CURR_SKIN_ID & 0xFF);
    _joinSocket->commit(protocol::encode(message));
}

void JoinFlow::accept(const protocol::JoinAccepted& accepted) {
    stopActionByTag(ATTEMPT_ACTION_TAG);
    _attemptPending = false;
    _connectingDialog.hideImmediate();
    _joined = true;
    _joinSocket->readyForHandshake();
    // The transport passes to the match (this runs inside its own receive, which carries on
    // with the match's handler) or, when no match can be made, is closed with the factory.
    std::unique_ptr<SocketWrapper> socket = std::move(_joinSocket);
    engine::Scene* match = _options.makeMatch
                               ? _options.makeMatch(std::move(socket), accepted)
                               : OnlineGame::createScene(std::move(socket), accepted);
    if (!match) {
        showConnectionFailed();
        return;
    }
    engine::Director::getInstance()->replaceScene(match);
}

void JoinFlow::cancel() {
    if (!_attemptPending) return;
    stopActionByTag(ATTEMPT_ACTION_TAG);
    _attemptPending = false;
    _connectingDialog.hide();
    if (_joinSocket) _joinSocket->setMessageHandler(nullptr);
    _joinSocket.reset();
}

// ---- failure ----

void JoinFlow::showConnectionFailed() {
    _failureText = CONNECTION_FAILED_TEXT;
    showFailure(_failureText);
}

std::string JoinFlow::refusalText(uint8_t reason) {
    switch (reason) {
    case protocol::refusal::FULL:
        return "The server is full\nPlease try again later";
    case protocol::refusal::ADDRESS_LIMIT:
        return "Too many players from your\nnetwork are playing already";
    case protocol::refusal::BUSY:
        return "The server is busy\nPlease try again in a moment";
    case protocol::refusal::SHUTTING_DOWN:
        return "The server is shutting down\nPlease try again later";
    default:
        return "The server did not let you join";
    }
}

void JoinFlow::showRefusal(uint8_t reason) {
    _failureText = refusalText(reason);
    if (_options.onRefusal) {
        _failed = true;
        _connectingDialog.hide();
        _options.onRefusal(_failureText);
        return;
    }
    showFailure(_failureText);
}

void JoinFlow::showFailure(const std::string& text) {
    _failed = true;
    _connectingDialog.hide();
    if (_options.onFailure) {
        _options.onFailure();
        return;
    }
    // A failure while the dialog is still up shows no second one.
    if (_failureShown) return;
    Dialog* dialog = Dialog::showNotice(dialogParent(), DIALOG_WIDTH, text,
                                        [this] { confirmFailedConnection(); });
    if (!dialog) return;
    _failureDialog.set(dialog);
    _failureShown = true;
}

void JoinFlow::confirmFailedConnection() {
    _failureShown = false;
    _failureDialog.hide();
    _failureDialog.reset();
}
