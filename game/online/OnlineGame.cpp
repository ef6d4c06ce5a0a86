#include "game/online/OnlineGame.h"

#include "engine/scene/Scene.h"
#include "game/app/Locater.h"
#include "game/config/Config.h"
#include "game/online/OnlineBombDropSystem.h"
#include "game/online/OnlineHandlers.h"
#include "game/online/SocketWrapper.h"
#include "game/progression/MissionManager.h"
#include "game/rules/Bomb.h"
#include "game/rules/MatchRules.h"
#include "game/rules/Player.h"
#include "game/rules/Streak.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/NewFood.h"
#include "game/simulation/Time.h"
#include "game/ui/Scoreboard.h"
#include "game/ui/UserInterface.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <utility>

namespace {

float simulationTime() {
    return iocore::Time::_time;
}

} // namespace

engine::Scene* OnlineGame::createScene(std::unique_ptr<SocketWrapper> socket,
                                       const protocol::JoinAccepted& accepted) {
    OnlineGame* game = create(std::move(socket), accepted);
    if (!game) return nullptr;
    engine::Scene* scene = engine::Scene::create();
    if (scene) scene->addChild(game);
    return scene;
}

OnlineGame* OnlineGame::create(std::unique_ptr<SocketWrapper> socket,
                               const protocol::JoinAccepted& accepted) {
    auto* game = new OnlineGame();
    if (!game->init(std::move(socket), accepted)) {
        game->release();
        return nullptr;
    }
    game->autorelease();
    return game;
}

OnlineGame::OnlineGame() = default;

OnlineGame::~OnlineGame() {
    // The transport must not call into a match that is going away.
    if (_socket) _socket->setMessageHandler(nullptr);
}

// ---- set-up ----

bool OnlineGame::init(std::unique_ptr<SocketWrapper> socket,
                      const protocol::JoinAccepted& accepted) {
    if (!socket) return false;
    _socket = std::move(socket);
    if (!Game::init()) return false;

    _pendingEvents.clear();
    _waitingEvents.clear();
    _lastEventFrame = -1;
    _touched.clear();
    _foretold.clear();
    _credited.clear();
    _phase = PHASE_ENTERING;
    _receiving = false;
    _disconnected = false;
    _ended = false;
    _localPlaced = false;
    _mealsCredited = 0;
    _massCredited = 0;
    _lastMeal = {};
    // The schedule starts from nothing before the first request goes out with the start below,
    // so that the request it sends stays outstanding.
    _tickMs = 1000.0f / _stateRate;
    _updatesReceived = 0;
    _requestMargin = REQUEST_MARGIN_MS;
    _nextScoreboardTime = FIRST_SCOREBOARD_TIME;
    _nextStateRequestTime = 0.0f;
    _lerpEndTime = 0.0f;
    _lastMessageTime = 0.0f;
    _survivalAtLastMessage = 0.0f;
    _survivalTime = 0.0f;
    _lastUpdateSeq = 0;
    _awaitingState = false;
    _nextState.reset();
    _lerpCarry = 0.0f;

    if (_ui) {
        // Leaving from the HUD (the exit dialog, the disconnect dialog's "Ok") is a leave like
        // any other: the server is told and the transport closed.
        _ui->_onExit = [this] { end(); };
    }
    Locater::_matchView = this;

    InitPlayers(*this, accepted).Process();
    if (!_localPlayer) return false;

    _socket->setMessageHandler(
        [this](const uint8_t* bytes, int length) { handleMessage(bytes, length); });
    return true;
}

void OnlineGame::registerSystems() {
    // The engine becomes the current one and disposes of any older engine. Only the bomb rules
    // run here; kills, food and scores come from the server.
    auto* engine = new iocore::IOEngine(this);
    NewFood* food = NewFood::install(*engine);
    food->setEatenObserver([this](Entity* eater, int32_t id, const UneatenFood& pellet) {
        if (eater && eater == static_cast<Entity*>(_localPlayer))
            onPelletTouched(id, pellet);
        else
            _foretold[id] = ForetoldPellet{pellet, iocore::Time::_time};
    });
    MatchRules::Policy policy;
    policy.onlineBombDrop = [this](iocore::IOEngine* e) {
        return new OnlineBombDropSystem(e, this);
    };
    MatchRules::assemble(*engine, MissionManager::instance(), policy);
}

void OnlineGame::start(Player* player) {
    if (_phase != PHASE_ENTERING || !player) return;
    Game::start(player);
    _localPlayerId = player->getId();
    // The joystick starts out pointing where the creature faces, so that no turn is reported
    // before the player touches it.
    if (_ui) _ui->setInputAngle(static_cast<short>(static_cast<int16_t>(player->getAngle())));
    requestStateUpdate();
    _receiving = true;
}

// ---- the frame ----

void OnlineGame::update(float dt) {
    if (_ended) return;

    // Frame counter: the key under which this frame's events are filed. An event that found
    // the last frame's key taken goes out first, under this one.
    updateStats(dt);
    sendWaitingEvent();

    // Rules first: the engine advances the simulation clock and runs the bomb systems, so that
    // every timer below (stamp, silence, window, requests) reads this frame's time and the
    // players move at the speeds the slow pass has just set.
    if (iocore::IOEngine* engine = iocore::IOEngine::instance) engine->update(dt);
    const float now = simulationTime();

    _stamp = currentStamp();

    // Survival: an active match that hears from the server with the local player alive. A
    // death ends the match at once; a silence takes back what it counted (below).
    if (_phase == PHASE_ACTIVE && _receiving && _localPlayer && !_localPlayer->isDead())
        _survivalTime += dt;

    // Server messages. Any of them may end the match, which frees the transport and the
    // engine: nothing after this may run then.
    if (_socket) _socket->recieve();
    if (_ended) return;

    checkSilence(now);
    applyDeferredUpdate(now);
    restoreForetold(now);

    if (now >= _nextStateRequestTime && _phase == PHASE_ACTIVE) requestStateUpdate();

    if (_phase == PHASE_ACTIVE && _receiving) {
        // Players: culling, ticks (steering), movement, crown and camera.
        Game::update(dt);
        // The scoreboard comes 0.5 s into the match, after the entry may have been; its kills
        // and time line is kept up every frame, as offline.
        if (_scoreboard) _scoreboard->refreshLocalStats(_localPlayer, 0);
        if (now > _nextScoreboardTime) {
            requestScoreboardUpdate();
            _nextScoreboardTime = now + _scoreboardInterval;
        }
        if (now > _nextResendTime) {
            checkIfEventsAcknowledged();
            _nextResendTime = now + resendPeriod();
        }
    }

    if (_phase == PHASE_ENTERING) {
        // Keep asking until a second newer update has come; a first request that got no
        // answer is replaced as any lost request is.
        if (_updatesReceived <= 1)
            requestStateUpdate();
        else
            enter();
    }
}

void OnlineGame::checkSilence(float now) {
    const float silence = now - _lastMessageTime;
    if (silence > _connectionTimeout && _receiving) {
        _receiving = false;
        // Nothing says the player lived through the silence: a server that is gone kills
        // nobody, and the time it stays gone is no survival.
        _survivalTime = _survivalAtLastMessage;
        if (_ui) _ui->showConnectionDialog();
    } else if (silence > _disconnectTimeout && !_receiving && !_disconnected) {
        _disconnected = true;
        if (_ui) {
            _ui->hideConnectionDialog();
            _ui->showDisconnectDialog();
        }
    }
}

void OnlineGame::applyDeferredUpdate(float now) {
    if (!_nextState || !(windowFraction() > 1.0f)) return;
    _lerpEndTime = now + windowMs() / 1000.0f;
    // Taken out first: applying may not find itself still waiting.
    std::unique_ptr<UpdateGameState> update = std::move(_nextState);
    update->Process();
}

bool OnlineGame::placeLocalPlayer(const protocol::Snapshot& snapshot) {
    if (_phase != PHASE_ENTERING || _localPlaced || !_localPlayer) return false;
    _localPlaced = true;
    const engine::Vec2 spot(static_cast<float>(snapshot.x), static_cast<float>(snapshot.y));
    _localPlayer->setPosition(spot);
    // The ghost too, or the player would glide back to where it stood before.
    _localPlayer->setTargetPosition(spot, static_cast<int16_t>(_localPlayer->getAngle()));
    if (iocore::Streak* streak = _localPlayer->getStreak()) streak->reset();
    return true;
}

void OnlineGame::takeOwnMass(uint32_t mass, uint64_t creditedBefore) {
    // No creature has no mass: a zero is a server that does not send it.
    if (!_localPlayer || mass == 0) return;
    const uint64_t since = _massCredited >= creditedBefore ? _massCredited - creditedBefore : 0;
    const auto taken = static_cast<uint32_t>(
        std::min<uint64_t>(mass + since, std::numeric_limits<uint32_t>::max()));
    if (taken == _localPlayer->getMass()) return;
    const uint16_t bombRadius = _localPlayer->getBombRadius();
    _localPlayer->setMass(taken);
    // The view frames the creature's bomb circle.
    if (_localPlayer->getBombRadius() != bombRadius) zoomCamera();
}

void OnlineGame::enter() {
    _phase = PHASE_ACTIVE;
    drawBackground();
    iocore::IOEngine* engine = iocore::IOEngine::instance;
    const int players = engine ? static_cast<int>(engine->_players.size()) : 0;
    if (_localPlayer) _localPlayer->setRank(players);
    if (_socket) _socket->handshakeComplete();
    if (_scoreboard) {
        _scoreboard->refresh(_localPlayer);
        _scoreboard->refreshLocalStats(_localPlayer, players);
    }
}

void OnlineGame::onUpdateTick(Player* player) {
    if (!player || player != _localPlayer || !_ui) return;
    const auto angle = static_cast<int16_t>(_ui->getInputAngle(steeringRadius()));
    if (angle == static_cast<int16_t>(player->getAngle())) return;
    player->setAngle(angle);
    addToEventQueue(protocol::toServer::STEER_EVENT);
}

// ---- leaving ----

void OnlineGame::end() {
    if (_ended) return;
    _ended = true;
    if (_socket) {
        send(protocol::encode(protocol::Leave{static_cast<uint16_t>(_stamp)}));
        _socket->setMessageHandler(nullptr);
        // Safe from inside the transport's own handler: its drain stops.
        _socket.reset();
    }
    Game::end();
}

// ---- the window ----

float OnlineGame::windowMs() const {
    const float latency = _socket ? static_cast<float>(_socket->getLatency()) : 0.0f;
    return _tickMs + latency;
}

float OnlineGame::windowFraction() const {
    const float w = windowMs();
    return (_lerpCarry + 1.0f) * (1.0f - (_lerpEndTime - simulationTime()) * 1000.0f / w);
}

int32_t OnlineGame::currentStamp() const {
    const double stamp = std::trunc(static_cast<double>(windowFraction()) * windowMs());
    // Only the low 16 bits travel; a value out of range (never in a running match) gives 0
    // rather than an undefined conversion.
    if (!std::isfinite(stamp) || std::fabs(stamp) > 2147483647.0) return 0;
    return static_cast<int32_t>(stamp);
}

float OnlineGame::resendPeriod() const {
    const float latency = _socket ? static_cast<float>(_socket->getLatency()) : 0.0f;
    return 1.0f / _stateRate + latency / 1000.0f;
}

// ---- sending ----

void OnlineGame::send(const protocol::Bytes& bytes) {
    if (_socket && !bytes.empty()) _socket->commit(bytes);
}

protocol::Snapshot OnlineGame::localSnapshot() const {
    if (!_localPlayer) return {};
    const engine::Vec2 position = _localPlayer->getPosition();
    return protocol::Snapshot::of(position.x, position.y,
                                  static_cast<int16_t>(_localPlayer->getAngle()),
                                  _localPlayer->getSpeedMultiplier(), _localPlayer->getFlags());
}

void OnlineGame::requestStateUpdate() {
    const float now = simulationTime();
    if (!_awaitingState) {
        send(protocol::encode(
            protocol::StateRequest{static_cast<uint16_t>(_stamp), localSnapshot()}));
        _awaitingState = true;
        return;
    }
    const float latency = _socket ? static_cast<float>(_socket->getLatency()) : 0.0f;
    if (now - _nextStateRequestTime > (_tickMs + latency + _requestMargin) / 1000.0f) {
        // Lost: the window restarts from now and the next call asks again.
        if (_updatesReceived >= 2) _lerpCarry = _lerpEndTime - now;
        _nextStateRequestTime = now + 1.0f / _stateRate;
        _lerpEndTime = now + windowMs() / 1000.0f;
        _awaitingState = false;
    }
}

void OnlineGame::requestScoreboardUpdate() {
    send(protocol::encode(
        protocol::ScoreboardRequest{static_cast<uint16_t>(_stamp), protocol::META_SCORES}));
}

void OnlineGame::addToEventQueue(uint8_t type, const protocol::Bytes& own) {
    // One event per key: two under one key could not be told apart by their answers, and the
    // one left unfiled would never be resent.
    if (!_waitingEvents.empty() || _lastEventFrame == _frameCount) {
        _waitingEvents.emplace_back(type, own);
        return;
    }
    sendEvent(type, own);
}

void OnlineGame::sendWaitingEvent() {
    if (_waitingEvents.empty() || _lastEventFrame == _frameCount) return;
    std::pair<uint8_t, protocol::Bytes> next = std::move(_waitingEvents.front());
    _waitingEvents.pop_front();
    sendEvent(next.first, next.second);
}

void OnlineGame::sendEvent(uint8_t type, const protocol::Bytes& own) {
    // The key goes first among the event's own bytes, where the server reads it back into its
    // acknowledgement; without it no acknowledgement could name the filed event.
    const auto key = static_cast<uint32_t>(_frameCount);
    protocol::Bytes keyed = {static_cast<uint8_t>(key >> 24), static_cast<uint8_t>(key >> 16),
                             static_cast<uint8_t>(key >> 8), static_cast<uint8_t>(key)};
    keyed.insert(keyed.end(), own.begin(), own.end());
    const protocol::Bytes bytes = protocol::encode(
        protocol::SnapshotMessage{type, static_cast<uint16_t>(_stamp), localSnapshot(), keyed});
    send(bytes);
    if (bytes.empty()) return;
    _lastEventFrame = _frameCount;
    _pendingEvents.insert_or_assign(_frameCount, bytes);
    protocol::SnapshotMessage filed{type, 0, {}, keyed};
    uint32_t foodId = 0;
    if (type == protocol::EVENT_EAT && filed.eatenFoodId(&foodId)) {
        auto touched = _touched.find(static_cast<int32_t>(foodId));
        if (touched != _touched.end()) touched->second.key = _frameCount;
    }
}

void OnlineGame::checkIfEventsAcknowledged() {
    for (const auto& entry : _pendingEvents) send(entry.second);
}

// ---- receiving ----

void OnlineGame::noteMessage() {
    _lastMessageTime = simulationTime();
    _survivalAtLastMessage = _survivalTime;
    if (!_receiving) {
        _receiving = true;
        if (_ui) _ui->hideConnectionDialog();
    }
}

void OnlineGame::handleMessage(const uint8_t* bytes, int length) {
    if (_ended || !bytes || length <= 0) return;
    const auto n = static_cast<size_t>(length);
    // Every decoder refuses a datagram of another type or shorter than its layout; such a
    // datagram is ignored whole, the silence included.
    switch (bytes[0]) {
    case protocol::toClient::MATCH_OVER: {
        protocol::MatchOver message;
        if (protocol::decode(bytes, n, message)) end();
        return;
    }
    case protocol::toClient::PONG: {
        // The answer to the transport's own handshake pings: it measures the latency the
        // window is built on.
        protocol::Pong message;
        if (!protocol::decode(bytes, n, message)) return;
        noteMessage();
        if (_socket) _socket->onPong();
        return;
    }
    case protocol::toClient::EVENT_REJECTED:
    case protocol::toClient::EVENT_APPROVED: {
        protocol::EventAck message;
        if (!protocol::decode(bytes, n, message)) return;
        noteMessage();
        receiveAck(message);
        return;
    }
    case protocol::toClient::STATE_UPDATE: {
        protocol::StateUpdate message;
        if (!protocol::decode(bytes, n, message)) return;
        noteMessage();
        receiveStateUpdate(std::move(message));
        return;
    }
    case protocol::toClient::META_DATA: {
        protocol::MetaData message;
        if (!protocol::decode(bytes, n, message)) return;
        noteMessage();
        MetaData(*this, std::move(message)).Process();
        return;
    }
    case protocol::toClient::PLAYER_INIT: {
        protocol::PlayerInit message;
        if (!protocol::decode(bytes, n, message)) return;
        noteMessage();
        PlayerInit(*this, std::move(message.player)).Process();
        return;
    }
    case protocol::toClient::PLAYER_REMOVED: {
        protocol::PlayerRemoved message;
        if (!protocol::decode(bytes, n, message)) return;
        noteMessage();
        removePlayer(message.playerId);
        return;
    }
    case protocol::toClient::PLAYER_KILLED: {
        protocol::PlayerKilled message;
        if (!protocol::decode(bytes, n, message)) return;
        noteMessage();
        OnKill(*this, message).Process();
        return;
    }
    default:
        return;
    }
}

void OnlineGame::receiveStateUpdate(protocol::StateUpdate update) {
    // A stale or repeated update is old news: it is neither acknowledged nor applied, and it
    // does not push aside a newer update still waiting for its window.
    if (static_cast<int32_t>(update.sequence) <= _lastUpdateSeq) return;

    if (_nextState) {
        // The waiting update was acknowledged, so the server will not send its records again:
        // it is applied now rather than dropped.
        std::unique_ptr<UpdateGameState> superseded = std::move(_nextState);
        superseded->Process();
    }
    _nextState = std::make_unique<UpdateGameState>(*this, std::move(update));
    _nextState->Process();
}

bool OnlineGame::onReceiveUpdate(uint32_t sequence) {
    if (static_cast<int32_t>(sequence) <= _lastUpdateSeq) return false;
    const float now = simulationTime();
    send(protocol::encode(protocol::UpdateAck{static_cast<uint16_t>(_stamp), sequence}));
    _awaitingState = false;
    const bool first = _updatesReceived == 0;
    ++_updatesReceived;
    _nextStateRequestTime = now + 1.0f / _stateRate;
    _lastUpdateSeq = static_cast<int32_t>(sequence);
    if (first) {
        _lerpEndTime = now + windowMs() / 1000.0f;
        return true;
    }
    _lerpCarry = _lerpEndTime - now;
    return false;
}

void OnlineGame::receiveAck(const protocol::EventAck& ack) {
    if (!protocol::isAcknowledgedKind(ack.eventKind)) return;
    if (!ack.approved && ack.eventKind == protocol::EVENT_BOMB_DROP)
        onBombDropRejection(ack.subjectId);
    eventAcknowledged(ack);
    if (ack.eventKind == protocol::EVENT_EAT) onEatingAnswered(ack);
}

// ---- pellets ----

void OnlineGame::onPelletTouched(int32_t id, const UneatenFood& pellet) {
    _touched[id] = TouchedPellet{pellet, -1, false};
    const auto foodId = static_cast<uint32_t>(id);
    addToEventQueue(protocol::EVENT_EAT,
                    {static_cast<uint8_t>(foodId >> 24), static_cast<uint8_t>(foodId >> 16),
                     static_cast<uint8_t>(foodId >> 8), static_cast<uint8_t>(foodId)});
}

void OnlineGame::onEatingAnswered(const protocol::EventAck& ack) {
    const auto id = static_cast<int32_t>(ack.subjectId);
    auto it = _touched.find(id);
    // Only the answer to the event that reports this touch settles it: a repeated answer, or
    // one to an earlier touch of the same spot, finds it settled already.
    if (it == _touched.end() || it->second.key < 0 ||
        static_cast<uint32_t>(it->second.key) != ack.eventKey)
        return;
    const TouchedPellet touched = it->second;
    _touched.erase(it);
    if (ack.approved) {
        // Updates built before the meal may still place it: they are not to bring it back.
        _credited[id] = iocore::Time::_time;
        if (!_localPlayer) return;
        ++_mealsCredited;
        _lastMeal = Meal{ack.subjectId, ack.units};
        const uint64_t gained = static_cast<uint64_t>(ack.units) * Config::FOOD_BASE_MASS;
        _massCredited += gained;
        _localPlayer->eat(static_cast<int32_t>(std::min<uint64_t>(gained, INT32_MAX)));
        zoomCamera();
        return;
    }
    iocore::IOEngine* engine = iocore::IOEngine::instance;
    if (!touched.removed && engine && engine->_food && !engine->_food->exists(id))
        engine->_food->spawnFood(id, touched.pellet);
}

bool OnlineGame::keepsAside(int32_t id, const UneatenFood& pellet) {
    // The server still has it while the word of the meal is on its way: a repeat of what it
    // said before.
    if (auto foretold = _foretold.find(id); foretold != _foretold.end()) {
        foretold->second.pellet = pellet;
        return true;
    }
    if (_credited.count(id)) return true;
    auto it = _touched.find(id);
    if (it == _touched.end() || it->second.removed) return false;
    it->second.pellet = pellet;
    return true;
}

void OnlineGame::noteFoodRemoved(int32_t id) {
    _foretold.erase(id);
    _credited.erase(id);
    auto it = _touched.find(id);
    if (it != _touched.end()) it->second.removed = true;
}

void OnlineGame::restoreForetold(float now) {
    std::erase_if(_credited,
                  [&](const auto& entry) { return now - entry.second >= FORETOLD_SECONDS; });
    iocore::IOEngine* engine = iocore::IOEngine::instance;
    for (auto it = _foretold.begin(); it != _foretold.end();) {
        if (now - it->second.at < FORETOLD_SECONDS) {
            ++it;
            continue;
        }
        if (engine && engine->_food && !engine->_food->exists(it->first) &&
            !_touched.count(it->first))
            engine->_food->spawnFood(it->first, it->second.pellet);
        it = _foretold.erase(it);
    }
}

void OnlineGame::eventAcknowledged(const protocol::EventAck& ack) {
    // An unfiled second event of the same frame carries the same key: its answer must not
    // drain the filed one, which is told apart by its type.
    const auto filed = _pendingEvents.find(static_cast<int32_t>(ack.eventKey));
    if (filed != _pendingEvents.end() && !filed->second.empty() &&
        filed->second[0] == ack.eventKind)
        _pendingEvents.erase(filed);
}

void OnlineGame::onBombDropRejection(uint32_t bombId) {
    iocore::IOEngine* engine = iocore::IOEngine::instance;
    if (!engine) return;
    const auto id = static_cast<int32_t>(bombId);
    Bomb* bomb = engine->_bombs.get(id);
    if (!bomb) return;
    if (_localPlayer) _localPlayer->incActiveBombs(-bomb->getMergeCount());
    // The registry may hold the last reference; the bomb leaves the scene first (which also
    // cancels its fuse).
    bomb->removeFromParent();
    engine->_bombs.erase(id);
}

void OnlineGame::removePlayer(uint16_t id) {
    iocore::IOEngine* engine = iocore::IOEngine::instance;
    if (!engine) return;
    Player* player = engine->_players.get(id);
    if (!player) return;
    player->removeFromParent();
    engine->_players.erase(id);
}
