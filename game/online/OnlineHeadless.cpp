/*
 * Drives an online match frame by frame without anyone at the controls: it opens the main menu,
 * presses the Online button through a simulated touch, and steps the director. Each step lets the
 * pilot set the joystick and boost, advances the engine, looks for the match scene until one is
 * found, then copies that match's state into figures. Once found, the match and its local player
 * are retained, and the socket's handler is replaced by one that records messages before passing
 * them on. begin() has to come before the steps, since it creates the menu scene and starts the
 * join; report() turns the last figures into text.
 */
#include "game/online/OnlineHeadless.h"

#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/platform/Clock.h"
#include "engine/scene/Camera2D.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "game/app/Res.h"
#include "game/config/User.h"
#include "game/match/IBehaviour.h"
#include "game/menus/MainMenu.h"
#include "game/online/JoinFlow.h"
#include "game/online/OnlineGame.h"
#include "game/online/SocketWrapper.h"
#include "game/rules/Player.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/NewFood.h"
#include "game/simulation/Time.h"
#include "game/ui/Scoreboard.h"
#include "game/ui/UserInterface.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

using engine::Vec2;

// ---- the pilot ----

void OnlinePilot::beforeFrame(OnlineGame& game) {
    iocore::IOEngine* engine = iocore::IOEngine::instance;
    Player* local = game.getLocalPlayer();
    UserInterface* ui = game.getUI();
    if (!engine || !local || local->isDead() || !ui || !game.isActive() || game.hasEnded()) return;
    // The match reads the joystick in the frames where its clock passes the next tick; its
    // clock advances by this frame's step first, so the last frame's time is what counts here.
    // One decision per tick, in a frame close before the one that reads it.
    const float tick = game.getNextTickTime();
    // _decidedFor holds the tick already answered, so later frames before the same tick leave the
    // input alone. If the period were 0.1 s and the next tick due at 2.0, a decision would be
    // taken in the first frame whose last time is past 1.95.
    if (_decidedFor == tick || !(iocore::Time::_time > tick - Game::TICK_PERIOD * 0.5f)) return;
    _decidedFor = tick;

    // The match turns the joystick's heading into events for the server.
    const AIPilot::Wish wish = _brain.decide(*local, BotContext{engine, &game});
    ui->setInputAngle(wish.heading);
    ui->holdBoost(local, wish.boost);
}

// ---- the run ----

OnlineHeadless::OnlineHeadless(Options options) : _options(options) {}

// Gives back the references taken in begin() and findMatch(). The handler installed by
// watchMessages() captures this object, so it has to be replaced before the object goes; an ended
// match may have no socket left, and then there is nothing to replace.
OnlineHeadless::~OnlineHeadless() {
    if (_game) {
        // The match may outlive the run (it stays in its scene): its messages go straight to
        // it again.
        if (SocketWrapper* socket = _game->getSocket()) {
            // The lambda captures this local copy of the pointer rather than the member, which
            // would go through the destroyed object.
            OnlineGame* game = _game;
            socket->setMessageHandler(
                [game](const uint8_t* bytes, int length) { game->handleMessage(bytes, length); });
        }
        _game->release();
    }
    if (_local) _local->release();
    if (_menu) _menu->release();
}

bool OnlineHeadless::begin() {
    engine::Scene* menu = MainMenu::createScene();
    if (!menu) return false;
    // The reference keeps the menu's address valid after the director changes scene, because
    // findMatch() compares the running scene with it and joinFailed() still asks it for the
    // outcome.
    _menu = menu;
    _menu->retain();
    engine::Director* director = engine::Director::getInstance();
    director->runWithScene(menu);
    // The menu runs from the first step on; the control is pressed once it is on screen.
    director->step(0.0f);
    _pressed = pressOnline();
    _figures.joinStarted = _pressed;
    return _pressed;
}

bool OnlineHeadless::pressOnline() {
    auto* menu = dynamic_cast<MainMenu*>(_menu);
    engine::Button* online = menu ? menu->getOnlineButton() : nullptr;
    if (!online || !online->getScene()) return false;
    const engine::Size size = online->getContentSize();
    // The touch goes to the button's centre: a 200 by 80 button is touched at (100, 40) in its own
    // space, which is then taken to world and screen coordinates, as the dispatcher is given
    // screen points.
    const Vec2 world = online->convertToWorldSpace(Vec2(size.width * 0.5f, size.height * 0.5f));
    const engine::Camera2D* camera = online->getScene()->getCamera();
    const Vec2 screen = camera ? camera->worldToScreen(world) : world;
    engine::EventDispatcher* touches = engine::Director::getInstance()->getEventDispatcher();
    // When nothing takes the touch there is no touch to end, and the press counts as failed.
    if (!touches->dispatchTouchBegan(screen)) return false;
    touches->dispatchTouchEnded(screen);
    return true;
}

bool OnlineHeadless::joinFailed() const {
    // A match that has been found means the join succeeded, whatever the menu still shows.
    if (_game || !_menu) return false;
    const auto* flow = _menu->getChildByName<JoinFlow>(JoinFlow::NODE_NAME);
    if (flow) return flow->hasFailed();
    // The menu reports the failure itself when it has no join flow.
    const auto* menu = dynamic_cast<const MainMenu*>(_menu);
    return menu && menu->isFailureShown();
}

bool OnlineHeadless::isOver() const {
    return (_game && (_game->hasEnded() || _game->isReturningToMain())) || joinFailed();
}

// Without pacing, each step is the fixed frameTime. With it, frameTime is the shortest wall-clock
// gap: with 0.02 s and a last step at 5.000, a call at 5.005 sleeps about 0.015 s and measures the
// time again. After a stall until 5.500 it doesn't sleep, and the 0.5 s is cut to maxStep; the
// excess is dropped, not caught up later.
float OnlineHeadless::nextStep() {
    if (!_options.paceToWallClock) return _options.frameTime;
    double now = engine::clock::wallSeconds();
    if (_lastStepAt >= 0.0) {
        const double due = _lastStepAt + static_cast<double>(_options.frameTime);
        if (now < due) {
            std::this_thread::sleep_for(std::chrono::duration<double>(due - now));
            now = engine::clock::wallSeconds();
        }
    }
    // A negative _lastStepAt means no step has been timed yet, so there is no gap to measure.
    const double dt =
        _lastStepAt < 0.0 ? static_cast<double>(_options.frameTime) : now - _lastStepAt;
    _lastStepAt = now;
    return static_cast<float>(std::clamp(dt, 0.0, static_cast<double>(_options.maxStep)));
}

// The pilot goes before the director so that its input is in place when the match reads it.
// findMatch() goes before capture() so that the frame in which the match appears is already
// counted.
void OnlineHeadless::step() {
    if (_options.autopilot && _game && !isOver()) _pilot.beforeFrame(*_game);
    const float dt = nextStep();
    engine::Director::getInstance()->step(dt);
    ++_figures.frames;
    findMatch();
    capture();
}

int OnlineHeadless::run() {
    // The frame count carries on across calls, so the result is the difference: fewer than the
    // frames asked for when the match ends early.
    const int start = _figures.frames;
    for (int frame = 0; frame < _options.frames; ++frame) {
        if (_options.stopAtMatchEnd && isOver()) break;
        step();
    }
    return _figures.frames - start;
}

void OnlineHeadless::leave() {
    if (!_game || isOver()) return;
    _game->end();
}

// The match is taken to be the first child of a running scene other than the menu; until there is
// one, each step tries again.
void OnlineHeadless::findMatch() {
    if (_game) return;
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    if (!scene || scene == _menu || scene->getChildren().empty()) return;
    auto* game = dynamic_cast<OnlineGame*>(scene->getChildren().front());
    if (!game) return;
    _game = game;
    _game->retain();
    // Held by its own reference, so that capture() can still ask whether the player died after the
    // match has ended.
    _local = _game->getLocalPlayer();
    if (_local) _local->retain();
    _figures.joined = true;
    watchMessages();
}

void OnlineHeadless::watchMessages() {
    SocketWrapper* socket = _game->getSocket();
    if (!socket) return;
    OnlineGame* game = _game;
    socket->setMessageHandler([this, game](const uint8_t* bytes, int length) {
        noteMessage(bytes, length);
        // Last: the match may end inside, which takes the transport and this handler with it.
        game->handleMessage(bytes, length);
    });
}

// The first byte selects the message kind. A message that fails to decode changes no figure here,
// and is still passed on to the match by the caller.
void OnlineHeadless::noteMessage(const uint8_t* bytes, int length) {
    if (!bytes || length <= 0) return;
    const auto n = static_cast<size_t>(length);
    switch (bytes[0]) {
    case protocol::toClient::PLAYER_KILLED: {
        protocol::PlayerKilled message;
        if (!protocol::decode(bytes, n, message)) return;
        _kills.push_back({message.killerId, message.victimId, _figures.frames});
        if (message.victimId == _game->getLocalPlayerId()) {
            _figures.localDied = true;
            _figures.killedBy = message.killerId;
        }
        return;
    }
    case protocol::toClient::META_DATA: {
        protocol::MetaData message;
        if (protocol::decode(bytes, n, message) && message.subKind == protocol::META_SCORES)
            _scoresArrivedMs = engine::clock::wallMillis();
        return;
    }
    case protocol::toClient::EVENT_APPROVED:
    case protocol::toClient::EVENT_REJECTED: {
        protocol::EventAck message;
        if (!protocol::decode(bytes, n, message) || message.eventKind != protocol::EVENT_BOMB_DROP)
            return;
        // The conditional yields the counter itself, not a copy, so the increment lands in the
        // chosen figure.
        ++(message.approved ? _figures.bombsApproved : _figures.bombsRejected);
        return;
    }
    default:
        return;
    }
}

void OnlineHeadless::capture() {
    if (!_game) return;
    if (_game->hasEnded() || _game->isReturningToMain()) {
        // The end reset the per-match counters: what the last live frame showed stands, but
        // for a death in the very last frame.
        _figures.matchEnded = true;
        if (_local && _local->isDead()) _figures.localDied = true;
        return;
    }
    ++_figures.matchFrames;
    _figures.active = _game->isActive();
    _figures.updates = _game->getUpdatesReceived();
    _figures.pendingEvents = static_cast<int32_t>(_game->getPendingEvents().size());
    _figures.latencyMs = _game->getSocket() ? _game->getSocket()->getLatency() : 0;
    _figures.localId = _game->getLocalPlayerId();
    if (Player* local = _game->getLocalPlayer()) {
        _figures.score = local->getScore();
        _figures.mass = local->getMass();
        if (local->isDead()) _figures.localDied = true;
    }
    _figures.kills = User::KILL_COUNT;
    _figures.playTime = _game->getSurvivalTime();
    _figures.matchTime = iocore::Time::_time;
    if (iocore::IOEngine* engine = iocore::IOEngine::instance) {
        _figures.players = static_cast<int32_t>(engine->_players.size());
        int32_t inView = 0;
        // Registered players stay in the map while out of view; having a parent node is what marks
        // one as in the scene.
        for (const auto& entry : engine->_players)
            if (entry.second && entry.second->getParent()) ++inView;
        _figures.playersInView = inView;
        _figures.bombs = static_cast<int32_t>(engine->_bombs.size());
        _figures.pellets =
            engine->_food ? static_cast<int32_t>(engine->_food->getPellets().size()) : 0;
    }

    Scoreboard* board = _game->getScoreboard();
    // An empty ranking leaves the rows of an earlier frame in place for the report.
    if (!board || board->getRanking().empty()) return;
    _rows = scoreRows(board->getRanking(), _game->getLocalPlayer());
}

std::string OnlineHeadless::report() const {
    // Each formatted piece is cut to fit this buffer, terminator included, before it is appended,
    // so a long server address shortens its line instead of overrunning.
    char line[512];
    std::snprintf(line, sizeof line, "online: server %s:%u\n", SocketWrapper::SERV_ADDR.c_str(),
                  static_cast<unsigned>(SocketWrapper::SERV_PORT));
    std::string out = line;
    if (!_figures.joined) {
        out += _figures.joinStarted ? "online: the server did not accept the join\n"
                                    : "online: the Online control could not be pressed\n";
        return out;
    }
    out += scoreboardText(_rows, sizeof line);
    std::snprintf(line, sizeof line, "players: %d registered, %d in view; bombs: %d; pellets: %d\n",
                  _figures.players, _figures.playersInView, _figures.bombs, _figures.pellets);
    out += line;
    std::snprintf(line, sizeof line,
                  "match: player #%d, score %u, mass %u, kills %d, %d state updates, "
                  "%d events unacknowledged, latency %u ms, %s, play time %s (%.2f s), "
                  "%d of %d frames%s%s\n",
                  _figures.localId, _figures.score, _figures.mass, _figures.kills, _figures.updates,
                  _figures.pendingEvents, static_cast<unsigned>(_figures.latencyMs),
                  _figures.active ? "active" : "still entering",
                  Res::formatTime(static_cast<int>(_figures.playTime)).c_str(),
                  static_cast<double>(_figures.playTime), _figures.matchFrames, _figures.frames,
                  _figures.localDied ? ", the local player died" : "",
                  _figures.matchEnded ? ", back to the menu" : "");
    out += line;
    return out;
}
