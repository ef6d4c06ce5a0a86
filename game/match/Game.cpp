#include "game/match/Game.h"

#include "engine/actions/Actions.h"
#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/platform/SettingsStore.h"
#include "engine/scene/Camera2D.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "game/app/GameSounds.h"
#include "game/app/Locater.h"
#include "game/config/Config.h"
#include "game/config/User.h"
#include "game/match/NameTags.h"
#include "game/progression/MissionManager.h"
#include "game/rules/Bomb.h"
#include "game/rules/BombDropSystem.h"
#include "game/rules/Player.h"
#include "game/simulation/Geometry.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/NewFood.h"
#include "game/simulation/Random.h"
#include "game/simulation/Time.h"
#include "game/ui/Scoreboard.h"
#include "game/ui/UserInterface.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

using engine::Vec2;

namespace {

// Tags of the zoom animations, so that a new zoom replaces the one still running instead of
// fighting it.
constexpr int ZOOM_ACTION_TAG = 0x200a;

} // namespace

Game::Game() = default;

Game::~Game() {
    // A match torn down without returning to the menu (a test, the application quitting)
    // must not leave the engine pointing at this layer as its world.
    if (iocore::IOEngine::instance && iocore::IOEngine::instance->getWorld() == this) {
        delete iocore::IOEngine::instance;
        iocore::IOEngine::instance = nullptr;
    }
    removeKeyListeners();
    if (_localPlayer) {
        _localPlayer->release();
        _localPlayer = nullptr;
    }
    if (Locater::_game == this) Locater::_game = nullptr;
    if (Locater::_matchView == this) Locater::_matchView = nullptr;
    if (_ui && Locater::_ui == _ui) Locater::_ui = nullptr;
    if (_ui && Locater::_matchHud == _ui) Locater::_matchHud = nullptr;
    GameSounds::clearListenerView();
}

// ---- set-up ----

bool Game::init() {
    if (!engine::Layer::init()) return false;

    _ui = UserInterface::create();
    if (_ui) _ui->showJoiningDialog();

    runAction(engine::Sequence::create(engine::DelayTime::create(POST_JOIN_DELAY),
                                       engine::CallFunc::create([this] { postJoin(); })));

    iocore::Time::_delta = 0.0f;
    iocore::Time::_time = 0.0f;

    registerSystems();
    if (iocore::IOEngine* engine = iocore::IOEngine::instance) {
        engine->setEvents(_overlays.listen(
            &_sounds,
            [](int32_t id) {
                iocore::IOEngine* current = iocore::IOEngine::instance;
                const Player* player = current ? current->_players.get(id) : nullptr;
                return player ? player->getDisplayName() : std::string();
            },
            [] { return iocore::Time::_time; }));
        engine->setView(this);
        engine->setHud(_ui);
    }
    GameSounds::playMatchMusic();
    // The kill rules end the match through the engine; virtual dispatch reaches the offline
    // revive offer or the online end.
    if (iocore::IOEngine::instance) iocore::IOEngine::instance->_onEndGame = [this] { end(); };

    _viewSize = engine::Director::getInstance()->getVisibleSize();
    _halfViewSize = Vec2(_viewSize.width * 0.5f, _viewSize.height * 0.5f);

    if (_ui) {
        _ui->_onBombPress = [this] { onBombPress(); };
        _ui->_onBoostTouch = [this](engine::Widget::TouchEventType phase) { onBoostPress(phase); };
        // Leaving through the exit dialog never offers a revive: the base end, not the virtual.
        _ui->_onExit = [this] { Game::end(); };
        _ui->setLocalPlayerPositionSource([this](Vec2& position) {
            if (!_localPlayer) return false;
            position = _localPlayer->getPosition();
            return true;
        });
        addChild(_ui, HUD_Z_ORDER);
        _overlays.attach(_ui, _viewSize);
        Locater::_ui = _ui;
        Locater::_matchHud = _ui;
    }

    scheduleUpdate();
    _crownedPlayerId = 0;

    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    _backKeyListener = engine::EventListenerKeyboard::create();
    _backKeyListener->onKeyPressed = [this](engine::KeyCode key) {
        if (key == engine::KeyCode::KEY_BACK && _ui) _ui->onBackPressed();
    };
    _backKeyListener->retain();
    dispatcher->addEventListenerWithFixedPriority(_backKeyListener, BACK_KEY_PRIORITY);
    installControlKeys();
    return true;
}

void Game::installControlKeys() {
    // On the desktop the keys press the HUD's buttons: Space taps the bomb button, Shift held
    // holds the boost button. They go through the HUD's handlers so that a disabled button
    // ignores its key just as it ignores a finger.
    _controlKeysListener = engine::EventListenerKeyboard::create();
    _controlKeysListener->onKeyPressed = [this](engine::KeyCode key) {
        if (!_ui) return;
        if (key == engine::KeyCode::KEY_SPACE) {
            _ui->onBombButtonTapped();
        } else if (key == engine::KeyCode::KEY_LEFT_SHIFT ||
                   key == engine::KeyCode::KEY_RIGHT_SHIFT) {
            _ui->onBoostButtonTouch(engine::Widget::TouchEventType::BEGAN);
        }
    };
    _controlKeysListener->onKeyReleased = [this](engine::KeyCode key) {
        if (!_ui) return;
        if (key == engine::KeyCode::KEY_LEFT_SHIFT || key == engine::KeyCode::KEY_RIGHT_SHIFT)
            _ui->onBoostButtonTouch(engine::Widget::TouchEventType::ENDED);
    };
    _controlKeysListener->retain();
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(
        _controlKeysListener, CONTROL_KEYS_PRIORITY);
}

void Game::removeKeyListeners() {
    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    for (engine::EventListenerKeyboard** listener : {&_backKeyListener, &_controlKeysListener}) {
        if (!*listener) continue;
        dispatcher->removeEventListener(*listener);
        (*listener)->release();
        *listener = nullptr;
    }
}

void Game::postJoin() {
    if (_ui) _ui->hideJoiningDialog();
    _scoreboard = Scoreboard::create(SCOREBOARD_ROWS);
    if (_scoreboard && _ui) _ui->addChild(_scoreboard);

    if (!User::COMPLETED_TUTORIAL && _ui) {
        // Only the stored flag changes: the hint shows for this whole first match.
        engine::SettingsStore::shared().setBool("COMPLETED_TUTORIAL", true);
        _ui->displayControlHint();
        runAction(engine::Sequence::create(engine::DelayTime::create(CONTROL_HINT_DURATION),
                                           engine::CallFunc::create([this] {
                                               if (_ui) _ui->hideControlHint();
                                           })));
    }
}

void Game::start(Player* player) {
    // The match holds one reference on its local player; the caller takes it for the new one,
    // so a player being replaced (a revive) gives its reference back here.
    if (_localPlayer && _localPlayer != player) _localPlayer->release();
    _localPlayer = player;
    if (!player) return;

    // Dressed from the match's catalogue and draws when there is a match.
    iocore::IOEngine* engine = iocore::IOEngine::instance;
    const MissionManager& catalogue =
        engine && engine->catalogue() ? *engine->catalogue() : MissionManager::instance();
    iocore::IRandom& random = engine ? engine->random() : iocore::CRandom::shared();
    if (const Mission* mission = catalogue.findBySkinId(User::CURR_SKIN_ID)) {
        player->setSprite(mission->skin, catalogue, random);
    } else {
        // An empty catalogue has no skin to fall back to: the player wears a default look.
        player->setSprite(Skin{}, catalogue, random);
    }
    if (iocore::IOEngine::instance) iocore::IOEngine::instance->setLocalPlayer(player);
    _overlays.noteSpawn(iocore::Time::_time);
}

void Game::adoptLocalPlayer(Player* player) {
    if (player == _localPlayer) return;
    if (player) player->retain();
    if (_localPlayer) _localPlayer->release();
    _localPlayer = player;
}

// ---- the frame ----

void Game::updateStats(float) {
    ++_frameCount;
}

void Game::update(float dt) {
    const float now = iocore::Time::_time;
    // Sounds of events outside this view are quieter with distance.
    GameSounds::setListenerView(viewRect());

    // While the local player is dead only the others move: the view, the HUD tracking and the
    // crown stay where they were.
    if (!_localPlayer || _localPlayer->isDead()) {
        updatePlayers(dt, now);
        cullGrid(); // a zoom may still be running
        if (_scoreboard) _overlays.update(*this, iocore::IOEngine::instance, &_nearbyPlayers);
        return;
    }

    const uint32_t score = _localPlayer->getScore();
    if (score > static_cast<uint32_t>(User::SESSION_HIGH_SCORE))
        User::SESSION_HIGH_SCORE = static_cast<int32_t>(score);

    if (_ui) {
        _ui->updateSkulls(_localPlayer->getPosition());
        // Only places the direction arrow; the steering itself is read in the tick.
        _ui->getInputAngle(steeringRadius());
        const engine::Camera2D* camera = getCamera();
        const float zoom = camera ? camera->getZoom() : 1.0f;
        _ui->setActiveBombPositions(static_cast<float>(_localPlayer->getRadius()) / zoom);
        // The button looks as it works: dimmed exactly when a drop would be refused (every
        // slot in use, and no own bomb underfoot to feed). A drop costs no mass.
        if (iocore::IOEngine* engine = iocore::IOEngine::instance)
            _ui->enableBombButton(BombDropSystem::admits(*engine, *_localPlayer, 0));
    }

    updatePlayers(dt, now);
    updateCrown();
    followLocalPlayer();
    // Once the joining screen is gone. Nobody has joined, left or moved since the player pass,
    // so its index of the players still holds.
    if (_scoreboard) _overlays.update(*this, iocore::IOEngine::instance, &_nearbyPlayers);

    if (_ui && _ui->isControlHintShowing()) _ui->animateControlHintPointer();
}

int Game::steeringRadius() const {
    if (!_localPlayer) return 24;
    const engine::Camera2D* camera = getCamera();
    const float zoom = camera ? camera->getZoom() : 1.0f;
    const engine::Sprite* sprite = _localPlayer->getSprite();
    const float halfHeight = sprite ? sprite->getContentSize().height / 2.0f * sprite->getScale()
                                    : static_cast<float>(_localPlayer->getRadius());
    return static_cast<int>(halfHeight / zoom + 24.0f);
}

void Game::updatePlayers(float dt, float now) {
    iocore::IOEngine* engine = iocore::IOEngine::instance;
    if (!engine) return;
    const bool tick = now > _nextTickTime;
    const bool foodCheck = now > _nextFoodCheckTime;
    const engine::Camera2D* camera = getCamera();
    const float zoom = camera ? camera->getZoom() : 1.0f;

    // Nothing joins or leaves the registries during the pass, and only a player's own update
    // moves it, so the indexes stay true to them with one move after each update.
    const auto arena = static_cast<float>(Config::MAP_RADIUS);
    _nearbyPlayers.reset(arena, NEARBY_CELL_SIZE);
    double reach = 0.0;
    for (const auto& [id, bomb] : engine->_bombs) reach += bomb->getRadius();
    _nearbyBombs.reset(
        arena, iocore::SpatialIndex::cellSizeFor(reach, engine->_bombs.size(), NEARBY_CELL_SIZE));
    uint32_t order = 0;
    for (const auto& [id, player] : engine->_players) _nearbyPlayers.add(player, order++);
    order = 0;
    for (const auto& [id, bomb] : engine->_bombs)
        _nearbyBombs.add(bomb, order++, static_cast<float>(bomb->getRadius()));
    _inPlayerPass = true;

    order = 0;
    for (const auto& entry : engine->_players) {
        Player* player = entry.second;
        const uint32_t place = order++;
        if (!player || player->isDead() || !player->getParent()) continue;

        const Vec2 position = player->getPosition();
        if (foodCheck) {
            if (isVisibleAt(position, player->getRadius())) {
                runFoodCollision(player);
            } else {
                growUnseen(player, dt);
            }
        }

        player->setVisible(isVisibleAt(player->getPosition(), player->getBombRadius()));
        if (player->isVisible()) NameTags::fit(*player, zoom);

        if (tick) onUpdateTick(player);
        onPlayerFrame(player);
        player->update(dt, 1.0f, now);
        _nearbyPlayers.moved(player, place);
    }
    _inPlayerPass = false;

    // Every player got its tick and its food check in this same frame.
    if (tick) _nextTickTime = now + TICK_PERIOD;
    if (foodCheck) _nextFoodCheckTime = now + FOOD_CHECK_PERIOD;
}

void Game::runFoodCollision(Player* player) {
    iocore::IOEngine* engine = iocore::IOEngine::instance;
    if (!engine || !engine->_food) return;
    const bool ate = engine->_food->colAllRem(
        player, [this](Player* eater, float value) { onFoodCollision(eater, value); });
    if (!ate || player->getId() != _localPlayerId) return;

    User::FOOD_CONSUMED += 1;
    GameSounds::ate();
    zoomCamera();
}

void Game::onUpdateTick(Player*) {}

void Game::growUnseen(Player* player, float dt) {
    const uint32_t perSecond =
        Config::FOOD_BASE_MASS * static_cast<uint32_t>(player->getRadius()) * 2u;
    const float grown = Config::AI_OFFSCREEN_FOOD_RATE * (static_cast<float>(perSecond) * dt) +
                        static_cast<float>(player->getMass());
    player->setMass(toU32(grown));
}

bool Game::isVisibleAt(Vec2 centre, uint16_t radius) const {
    return isVisible(CRBounds{truncateToInt(centre.x), truncateToInt(centre.y), radius});
}

bool Game::isVisible(const CRBounds& bounds) const {
    const engine::Rect view = viewRect();
    const float ox = view.origin.x;
    const float oy = view.origin.y;
    const float w = view.size.width;
    const float h = view.size.height;
    const int64_t r = bounds.radius;
    const float left = static_cast<float>(static_cast<int64_t>(bounds.x) - r);
    const float right = static_cast<float>(static_cast<int64_t>(bounds.x) + r);
    const float bottom = static_cast<float>(static_cast<int64_t>(bounds.y) - r);
    const float top = static_cast<float>(static_cast<int64_t>(bounds.y) + r);
    return ox + w >= left && ox - w <= right && oy - h <= top && oy + h >= bottom;
}

void Game::updateCrown() {
    iocore::IOEngine* engine = iocore::IOEngine::instance;
    if (!_scoreboard || !engine) return;
    Player* first = _scoreboard->first();
    // The ranking may still list a player the registry has let go of (or one whose id now
    // belongs to someone else, like the local player after a revive): only the registered
    // player itself may wear the crown.
    if (!first || engine->_players.get(first->getId()) != first) return;
    if (_crownedPlayerId != first->getId()) {
        if (Player* previous = engine->_players.get(_crownedPlayerId)) previous->destroyCrown();
    }
    if (!first->hasCrown()) first->initializeCrown();
    _crownedPlayerId = first->getId();
}

void Game::followLocalPlayer() {
    iocore::IOEngine* engine = iocore::IOEngine::instance;
    engine::Camera2D* camera = getCamera();
    if (!engine || !camera || !_localPlayer) return;
    if (engine->_players.get(_localPlayer->getId()) != _localPlayer) return;
    const Vec2 corner = _localPlayer->getPosition() - _halfViewSize * camera->getZoom();
    camera->setPosition(corner);
    if (_ui) _ui->setPosition(corner);
    updateBackgroundScroll();
    cullGrid();
}

// ---- the view ----

void Game::onVisibleSizeChanged(const engine::Size& visible) {
    _viewSize = visible;
    _halfViewSize = Vec2(visible.width * 0.5f, visible.height * 0.5f);
    setContentSize(visible);
    // The floor in the HUD covered the old screen only: the rest showed the clear colour.
    if (_background && _backgroundShaded) {
        _background->setTextureRect(engine::Rect(0.0f, 0.0f, visible.width, visible.height));
        _background->setPosition(_halfViewSize);
    }
    // The camera keeps the creature at the new centre (HUD, floor and grid along with it).
    followLocalPlayer();
    if (_background && !_backgroundShaded) placeFallbackBackground();
    cullGrid();
    engine::Layer::onVisibleSizeChanged(visible);
}

size_t Game::getVisibleGridRingCount() const {
    size_t visible = 0;
    for (const GridRing& ring : _gridRings) visible += ring.node->isVisible() ? 1 : 0;
    return visible;
}

engine::Camera2D* Game::getCamera() const {
    engine::Scene* scene = getScene();
    return scene ? scene->getCamera() : nullptr;
}

engine::Rect Game::viewRect() const {
    const engine::Camera2D* camera = getCamera();
    const Vec2 origin = camera ? camera->getPosition() : Vec2::ZERO;
    const float zoom = camera ? camera->getZoom() : 1.0f;
    return engine::Rect(origin.x, origin.y, _viewSize.width * zoom, _viewSize.height * zoom);
}

void Game::zoomCamera() {
    if (!_localPlayer || _viewSize.height <= 0.0f) return;
    // The local bomb's diameter fills CAMERA_PLAYER_AREA of the screen height.
    float scale = 2.0f * static_cast<float>(_localPlayer->getBombRadius()) /
                  Config::CAMERA_PLAYER_AREA / _viewSize.height;
    // The pellets are coarsened by the zoom the player would have, not by the clamped one.
    if (iocore::IOEngine* engine = iocore::IOEngine::instance; engine && engine->_food)
        engine->_food->refreshVerticeCount(scale);
    scale = lower_clamp(scale, Config::CAMERA_MIN_SCALE);

    for (engine::Node* node :
         {static_cast<engine::Node*>(getCamera()), static_cast<engine::Node*>(_ui)}) {
        if (!node) continue;
        node->stopActionByTag(ZOOM_ACTION_TAG);
        engine::Action* zoom = engine::ScaleTo::create(ZOOM_DURATION, scale);
        zoom->setTag(ZOOM_ACTION_TAG);
        node->runAction(zoom);
    }
}

// ---- HUD handlers ----

void Game::onBombPress() {
    if (iocore::IOEngine* engine = iocore::IOEngine::instance; engine && _localPlayer)
        engine->pushCommand(DropBomb(_localPlayer->getId()));
}

void Game::onBoostPress(engine::Widget::TouchEventType phase) {
    if (!_localPlayer) return;
    const auto boost = static_cast<uint8_t>(Config::FLAG_SPEED_BOOST);
    switch (phase) {
    case engine::Widget::TouchEventType::BEGAN:
        if (!_localPlayer->hasFlag(boost)) GameSounds::boostStarted();
        _localPlayer->setFlag(boost);
        break;
    case engine::Widget::TouchEventType::ENDED:
    case engine::Widget::TouchEventType::CANCELED:
        if (_localPlayer->hasFlag(boost)) _localPlayer->clearFlag(boost);
        break;
    case engine::Widget::TouchEventType::MOVED:
        // Sliding off the button keeps boosting until the finger is lifted.
        break;
    }
}
