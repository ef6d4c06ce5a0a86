#include "game/match/OfflineGame.h"

#include "engine/actions/Actions.h"
#include "engine/scene/Scene.h"
#include "game/app/Locater.h"
#include "game/config/Config.h"
#include "game/config/User.h"
#include "game/match/AI.h"
#include "game/match/IBehaviour.h"
#include "game/platform/MoPubWrapper.h"
#include "game/progression/MissionManager.h"
#include "game/rules/MatchRules.h"
#include "game/rules/Player.h"
#include "game/rules/SpawnSafety.h"
#include "game/simulation/Geometry.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/NewFood.h"
#include "game/simulation/Random.h"
#include "game/simulation/Time.h"
#include "game/ui/Scoreboard.h"
#include "game/ui/UserInterface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

using engine::Vec2;

engine::Scene* OfflineGame::createScene(User* user) {
    OfflineGame* game = create(user);
    if (!game) return nullptr;
    engine::Scene* scene = engine::Scene::create();
    if (scene) scene->addChild(game);
    return scene;
}

OfflineGame* OfflineGame::create(User* user) {
    auto* game = new OfflineGame(user);
    if (!game->init()) {
        game->release();
        return nullptr;
    }
    game->autorelease();
    return game;
}

OfflineGame::OfflineGame(User* user) : _user(user) {}

OfflineGame::~OfflineGame() = default;

// ---- set-up ----

bool OfflineGame::init() {
    if (!Game::init()) return false;
    _elapsed = 0.0f;
    _nextScoreboardTime = 0.0f;

    Player* player = Player::create(0, User::PLAYER_NAME);
    if (!player) return false;
    uint32_t mass = Config::BASE_MASS;
    // A rewarded video watched before the match buys a head start.
    if (User::WATCHED_BEGIN_VIDEO) mass += Config::FOOD_BASE_MASS * Config::REWARD_FOOD_COUNT;
    start(player, mass);
    _localPlayerId = player->getId();

    if (iocore::IOEngine* engine = iocore::IOEngine::instance) {
        const auto spawnRadius = static_cast<uint16_t>(Config::MAP_RADIUS - Config::BASE_SIZE);
        engine->pushCommand(AISpawnGroup(static_cast<int32_t>(Config::MAX_PLAYER_COUNT), Vec2::ZERO,
                                         spawnRadius, true));
        engine->pushCommand(FillFoodViewport(static_cast<int32_t>(Config::FOOD_PER_CHUNK)));
    }

    drawBackground();

    Locater::_game = this;
    Locater::_matchView = this;
    return true;
}

void OfflineGame::registerSystems() {
    // The engine becomes the current one and disposes of any older engine.
    auto* engine = new iocore::IOEngine(this);
    NewFood::install(*engine);
    MatchRules::Policy policy;
    policy.viewRect = [this] { return viewRect(); };
    MatchRules::assemble(*engine, MissionManager::instance(), policy);
}

void OfflineGame::start(Player* player, unsigned int mass) {
    iocore::IOEngine* engine = iocore::IOEngine::instance;
    if (!player || !engine) return;
    const bool adopted = player != _localPlayer;
    Game::start(player);
    if (!player->getParent()) addChild(player);
    if (adopted) player->retain();

    player->setMass(mass);
    player->setPosition(findFreeSpot(player->getRadius(), &_lastSpotFree));
    engine->_players.insert(player->getId(), player);
    player->initStreak(this);
    // The joystick starts out pointing where the creature faces.
    if (_ui) _ui->setInputAngle(static_cast<short>(static_cast<int16_t>(player->getAngle())));
}

Vec2 OfflineGame::findFreeSpot(uint16_t radius, bool* found) const {
    iocore::IOEngine* engine = iocore::IOEngine::instance;
    if (!engine) return MatchRules::freeSpot(iocore::CRandom::shared(), nullptr, radius, found);
    // Away from creatures much bigger than the newcomer and out of foreign bomb zones.
    const uint32_t mass = _localPlayer ? _localPlayer->getMass() : Config::BASE_MASS;
    const int32_t self = _localPlayer ? _localPlayer->getId() : _localPlayerId;
    return MatchRules::freeSpot(engine->random(), &engine->_players, radius, found,
                                [engine, radius, mass, self](Vec2 spot) {
                                    return SpawnSafety::isSafe(
                                        *engine, spot, static_cast<float>(radius), mass, self);
                                });
}

// ---- the frame ----

void OfflineGame::update(float dt) {
    // Match time: what the scoreboard, the bot decision windows and the revive countdown use.
    _elapsed += dt;
    _frameDelta = dt;

    // Frame counter.
    updateStats(dt);

    // Players: culling, ticks (steering, bot decisions), food checks, movement, crown and
    // camera. They move before the rules run, so the rules see this frame's positions.
    Game::update(dt);

    // Rules: the engine advances the simulation clock and runs the ten systems in order.
    iocore::IOEngine* engine = iocore::IOEngine::instance;
    if (!engine) return;
    engine->update(dt);

    // Survival: only the frames that end with the local player alive in the arena count; the
    // wait after a death and the revive offer do not.
    if (_localPlayer && !_localPlayer->isDead() && engine->_players.contains(_localPlayerId))
        _survivalTime += dt;

    // Bomb charge bar: the recharge of the next slot.
    if (_localPlayer && !_localPlayer->isDead() && _localPlayer->getActiveBombsCount() >= 1 && _ui)
        _ui->setActiveBombs(_localPlayer->activeBombsPeekTop(),
                            _localPlayer->getDroppedBombsCount());

    // Revive countdown. Running out ends the match and frees the engine, so nothing after this
    // may run in that frame.
    const bool reviveShowing = _ui && _ui->isReviveDialogShowing();
    if (reviveShowing && _ui->updateReviveTimer(_elapsed)) return;

    // Scoreboard: the local row while the offer is open; otherwise the stats line every frame
    // and the full rebuild once per period.
    if (_scoreboard) {
        if (reviveShowing) {
            if (_elapsed > 1.0f / _scoreboardRate && _localPlayer)
                _scoreboard->updateLocalPlayer(_localPlayer);
        } else {
            if (engine->_players.contains(_localPlayerId))
                _scoreboard->refreshLocalStats(_localPlayer,
                                               static_cast<int>(engine->_players.size()));
            if (_elapsed > _nextScoreboardTime) {
                updateScoreboard();
                _nextScoreboardTime = _elapsed + 1.0f / _scoreboardRate;
            }
        }
    }

    // Pellets flying into their eaters; they freeze while the offer is open.
    if (!reviveShowing && engine->_food) engine->_food->animate(dt);

    // Bot decision window: the ticks of this frame have used it, the next opens later.
    if (_elapsed > _nextBotThinkTime) _nextBotThinkTime = _elapsed + _botThinkInterval;
}

void OfflineGame::updateScoreboard() {
    iocore::IOEngine* engine = iocore::IOEngine::instance;
    if (!_scoreboard || !engine) return;
    _scoreboard->clear();
    for (const auto& entry : engine->_players) _scoreboard->updatePlayer(entry.second);
    _scoreboard->refresh(_localPlayer);

    if (!_localPlayer) return;
    const auto rank = static_cast<uint32_t>(_localPlayer->getRank());
    // While dead the player keeps the last rank it had.
    if (rank < static_cast<uint32_t>(User::SESSION_BEST_RANK))
        User::SESSION_BEST_RANK = static_cast<int32_t>(rank);
    if (!_localPlayer->isDead())
        User::BEST_GAME_PLACE =
            static_cast<int32_t>(std::min(static_cast<uint32_t>(User::BEST_GAME_PLACE), rank));
}

void OfflineGame::onFoodCollision(Player* player, float value) {
    if (player) player->eat(static_cast<int32_t>(value));
}

void OfflineGame::onUpdateTick(Player* player) {
    iocore::IOEngine* engine = iocore::IOEngine::instance;
    if (!player || !engine) return;
    player->setTargetPosition(player->getPosition(), static_cast<int16_t>(player->getAngle()));

    if (player->getId() == _localPlayerId) {
        // The local player steers by the HUD's joystick.
        if (!_ui) return;
        const auto angle = static_cast<int16_t>(_ui->getInputAngle(steeringRadius()));
        if (angle != static_cast<int16_t>(player->getAngle())) player->setAngle(angle);
        return;
    }

    // Bots near the view decide every tick; the others in their decision windows.
    if (!isVisibleAt(player->getPosition(), player->getRadius()) &&
        (_spreadBotDecisions || !(_elapsed > _nextBotThinkTime)))
        return;
    decide(player);
}

void OfflineGame::onPlayerFrame(Player* player) {
    if (!_spreadBotDecisions || !player || player->getId() == _localPlayerId) return;
    if (isVisibleAt(player->getPosition(), player->getRadius())) return;
    if (isBotDecisionFrame(player)) decide(player);
}

bool OfflineGame::isBotDecisionFrame(const Player* bot) const {
    if (!bot || !(_botThinkInterval > 0.0f) || !(_frameDelta > 0.0f)) return false;
    // Phases by the golden ratio spread any run of ids evenly over the window.
    const double period = _botThinkInterval;
    const double turn =
        static_cast<double>(static_cast<uint32_t>(bot->getId())) * 0.6180339887498949;
    const double phase = (turn - std::floor(turn)) * period;
    const double now = static_cast<double>(_elapsed) + phase;
    const double before = now - static_cast<double>(_frameDelta);
    return std::floor(now / period) > std::floor(before / period);
}

void OfflineGame::decide(Player* bot) {
    iocore::IOEngine* engine = iocore::IOEngine::instance;
    if (!engine) return;
    AI& brain = BotControllers::of(*engine, bot->getId());
    brain.scaleBrain(bot->getMass());
    brain.decide(bot, BotContext{engine, this, nearbyPlayers(), nearbyBombs()});
}

// ---- death and revive ----

void OfflineGame::end() {
    if (isReturningToMain()) return;
    const bool offer = MoPubWrapper::_hasRewardedVideo && !_revived && _localPlayer && _ui &&
                       _localPlayer->getMass() >= REVIVE_MIN_MASS;
    if (!offer) {
        // Who did it and how the life went, over the arena until the fade.
        _overlays.showDeath(*this);
        runAction(engine::Sequence::create(engine::DelayTime::create(END_WITHOUT_REVIVE_DELAY),
                                           engine::CallFunc::create([this] { Game::end(); })));
        return;
    }
    offerRevive();
}

void OfflineGame::offerRevive() {
    std::weak_ptr<int> alive = _alive;
    MoPubWrapper::rewardedVideoCallback = [this, alive](bool rewarded, int) {
        // The platform keeps this callback after the match is gone.
        if (alive.expired() || isReturningToMain()) return;
        // The report comes from the platform; the respawn happens inside the frame loop.
        runAction(engine::Sequence::create(
            engine::DelayTime::create(AFTER_VIDEO_DELAY),
            engine::CallFunc::create([this, rewarded] { continueAfterVideo(rewarded); })));
    };
    _ui->showReviveDialog();
}

void OfflineGame::continueAfterVideo(bool rewarded) {
    if (isReturningToMain()) return;
    Player* player = rewarded ? Player::create(0, User::PLAYER_NAME) : nullptr;
    if (!player || !iocore::IOEngine::instance) {
        Game::end();
        return;
    }
    // The new creature keeps most of the mass the old one died with, at a new free spot.
    const auto mass =
        static_cast<uint32_t>(Config::RESPAWN_MASS_KEPT * static_cast<float>(User::MASS_ON_DEATH));
    start(player, mass);
    _revived = true;
    if (_ui) {
        _ui->removeTicks();
        _ui->spawnTicks();
        _ui->spawnDirectionArrow();
        _ui->hideReviveDialog();
        _ui->enableUIButtons();
    }
    zoomCamera();
}
