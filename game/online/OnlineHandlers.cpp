#include "game/online/OnlineHandlers.h"

#include "game/config/Config.h"
#include "game/config/User.h"
#include "game/online/OnlineGame.h"
#include "game/progression/MissionManager.h"
#include "game/rules/Bomb.h"
#include "game/rules/Player.h"
#include "game/rules/Streak.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/NewFood.h"
#include "game/simulation/Random.h"
#include "game/simulation/Time.h"
#include "game/ui/Scoreboard.h"

#include <algorithm>
#include <climits>

namespace {

iocore::IOEngine* currentEngine() {
    return iocore::IOEngine::instance;
}

// Creates, dresses and registers a player of the match (replacing whatever the id named), with
// its boost trail in the match's world. Null when the player cannot be made.
Player* registerPlayer(OnlineGame& game, uint16_t id, const std::string& name, uint8_t skinId) {
    iocore::IOEngine* engine = currentEngine();
    if (!engine) return nullptr;
    Player* player = Player::create(id, name);
    if (!player) return nullptr;
    EventHandler::dress(player, skinId);
    engine->_players.insert(id, player);
    player->initStreak(&game);
    return player;
}

} // namespace

void EventHandler::dress(Player* player, int32_t skinId) {
    if (!player) return;
    iocore::IOEngine* engine = currentEngine();
    const MissionManager& catalogue =
        engine && engine->catalogue() ? *engine->catalogue() : MissionManager::instance();
    const Mission* mission = catalogue.findBySkinId(skinId);
    const Skin skin = mission ? mission->skin : Skin{};
    // A player reported in view again keeps the look it has rather than being rebuilt (and,
    // for the default looks, drawn anew at random).
    if (player->getSprite() && skin.id != 0 && player->getSkin().id == skin.id) return;
    player->setSprite(skin, catalogue, engine ? engine->random() : iocore::CRandom::shared());
}

// ---- JOIN_ACCEPTED ----

void InitPlayers::Process() {
    Player* local = registerPlayer(_game, _message.playerId, User::PLAYER_NAME, _message.skinId);
    if (!local) return;
    _game.addChild(local);
    for (const protocol::PlayerRecord& record : _message.players)
        PlayerInit(_game, record).Process();
    // The match holds its own reference on the local player.
    local->retain();
    _game.start(local);
}

// ---- PLAYER_INIT ----

void PlayerInit::Process() {
    // The server says it again for a little while, as the link may have lost it: a creature
    // known by this id and name is the one it names. Under another name the id was freed and
    // given again while its PLAYER_REMOVED was lost: the earlier creature is gone.
    if (iocore::IOEngine* engine = currentEngine()) {
        if (Player* known = engine->_players.get(_record.id)) {
            if (known->getName() == _record.name) return;
            known->removeFromParent();
        }
    }
    registerPlayer(_game, _record.id, _record.name, _record.skinId);
}

// ---- STATE_UPDATE ----

UpdateGameState::UpdateGameState(OnlineGame& game, protocol::StateUpdate message)
    : EventHandler(game), _message(std::move(message)), _creditedBefore(game.getMassCredited()) {}

void UpdateGameState::Process() {
    if (_applied) return;
    if (!_deferred && !_game.onReceiveUpdate(_message.sequence)) {
        _deferred = true;
        return;
    }
    _applied = true;
    apply();
}

void UpdateGameState::apply() {
    for (const protocol::PlayerChange& record : _message.players) applyPlayer(record);
    // Detonations first: the update that says an owner's bomb went may list the one it laid
    // next before it, and the bomb that went no longer counts against the owner's share.
    for (const protocol::BombRecord& record : _message.bombs)
        if (record.kind == protocol::KIND_REMOVED) applyBomb(record);
    for (const protocol::BombRecord& record : _message.bombs)
        if (record.kind != protocol::KIND_REMOVED) applyBomb(record);
    bool foodRemoved = false;
    for (const protocol::FoodRecord& record : _message.food) foodRemoved |= applyFood(record);
    // A removed pellet's drawing goes with the next redraw.
    iocore::IOEngine* engine = currentEngine();
    if (foodRemoved && engine && engine->_food) engine->_food->redrawStatic();
}

void UpdateGameState::applyPlayer(const protocol::PlayerChange& record) {
    iocore::IOEngine* engine = currentEngine();
    Player* player = engine ? engine->_players.get(record.id) : nullptr;
    if (!player) return;
    switch (record.kind) {
    case protocol::KIND_ADDED:
    case protocol::KIND_CHANGED:
        // A changed record is a player in view too: one whose coming into view was lost with
        // its updates shows up all the same. Only a player coming in is dressed, since the
        // default looks are drawn anew at random.
        if (record.kind == protocol::KIND_ADDED || !player->getParent())
            dress(player, record.skinId);
        if (!player->getParent()) {
            // Out of view it stood still: it comes back where the server has it rather than
            // gliding in from where it was last seen.
            if (player != _game.getLocalPlayer()) {
                player->setPosition(engine::Vec2(static_cast<float>(record.snapshot.x),
                                                 static_cast<float>(record.snapshot.y)));
                // Nor may its trail be drawn across the gap.
                if (iocore::Streak* streak = player->getStreak()) streak->reset();
            }
            _game.addChild(player);
        }
        follow(player, record);
        break;
    case protocol::KIND_REMOVED:
        // Out of view, still in the match.
        player->removeFromParent();
        break;
    default:
        break;
    }
}

void UpdateGameState::follow(Player* player, const protocol::PlayerChange& record) {
    // The local player moves by its own joystick; the server's view of where it is is not fed
    // back, except for the spot the server placed it on, which only its record tells. Its mass
    // is the server's, whose drains and costs happen there alone.
    if (player == _game.getLocalPlayer()) {
        _game.placeLocalPlayer(record.snapshot);
        _game.takeOwnMass(record.mass, _creditedBefore);
        return;
    }
    const protocol::Snapshot& s = record.snapshot;
    player->setFlags(s.flags);
    // The speed first: the ghost is placed ahead by it.
    player->setSpeedMultiplier(static_cast<int8_t>(s.speedTenths));
    if (static_cast<int16_t>(player->getAngle()) != s.heading) player->setAngle(s.heading);
    player->setTargetPosition(engine::Vec2(static_cast<float>(s.x), static_cast<float>(s.y)),
                              s.heading);
    // No creature has no mass: a zero is a server that does not send it.
    if (record.mass != 0 && record.mass != player->getMass()) player->setMass(record.mass);
}

bool UpdateGameState::mayLayForeignBomb(const iocore::IOEngine& engine, uint16_t owner) const {
    const size_t perOwner = std::max<size_t>(Config::BOMB_MAX_COUNT, 1);
    // The local player's place covers the bombs of players who left, which stay until they go
    // off.
    const size_t inAll = perOwner * std::max<size_t>(engine._players.size(), 1);
    const int32_t local = _game.getLocalPlayerId();
    size_t held = 0;
    size_t ownersHeld = 0;
    for (const auto& [id, bomb] : engine._bombs) {
        if (!bomb || bomb->getOwner() == local) continue;
        ++held;
        if (bomb->getOwner() == owner) ++ownersHeld;
    }
    return ownersHeld < perOwner && held < inAll;
}

void UpdateGameState::applyBomb(const protocol::BombRecord& record) {
    iocore::IOEngine* engine = currentEngine();
    if (!engine) return;
    // The local player's bombs are simulated here.
    if (record.ownerId == _game.getLocalPlayerId()) return;

    const auto id = static_cast<int32_t>(record.id());
    const float now = iocore::Time::_time;
    auto lay = [&]() -> Bomb* {
        if (!mayLayForeignBomb(*engine, record.ownerId)) return nullptr;
        const engine::Vec2 position(static_cast<float>(record.x), static_cast<float>(record.y));
        // The radius comes off the wire: it goes through the range the rules allow.
        const uint16_t radius = Bomb::radiusInRange(record.radius);
        Bomb* bomb = Bomb::create(id, position, radius, record.ownerId, false,
                                  static_cast<float>(radius), now, 0, engine->bombSpeed());
        if (!bomb) return nullptr;
        engine->_bombs.insert(id, bomb);
        engine->addChild(bomb);
        return bomb;
    };

    switch (record.kind) {
    case protocol::KIND_ADDED:
        if (!engine->_bombs.contains(id)) {
            lay();
            break;
        }
        [[fallthrough]];
    case protocol::KIND_CHANGED: {
        Bomb* bomb = engine->_bombs.get(id);
        if (!bomb) bomb = lay();
        if (bomb) bomb->drawAOE(0.0f, now);
        break;
    }
    case protocol::KIND_REMOVED: {
        Bomb* bomb = engine->_bombs.get(id);
        if (!bomb) break;
        bomb->playDetonateEffect(&_game);
        if (Player* owner = engine->_players.get(bomb->getOwner()))
            owner->incActiveBombs(-bomb->getMergeCount());
        // The registry may hold the last reference; the bomb leaves the scene first.
        bomb->removeFromParent();
        engine->_bombs.erase(id);
        break;
    }
    default:
        break;
    }
}

bool UpdateGameState::applyFood(const protocol::FoodRecord& record) {
    iocore::IOEngine* engine = currentEngine();
    if (!engine || !engine->_food) return false;
    NewFood& field = *engine->_food;
    const auto id = static_cast<int32_t>(record.id);
    switch (record.kind) {
    case protocol::KIND_PLACED: {
        // The id is the spot; the value is in food units.
        const uint64_t mass = static_cast<uint64_t>(record.value) * Config::FOOD_BASE_MASS;
        const UneatenFood pellet{short2{protocol::foodX(record.id), protocol::foodY(record.id)},
                                 static_cast<int32_t>(std::min<uint64_t>(mass, INT32_MAX))};
        // A pellet taken off the field here stays aside until the server settles it.
        if (_game.keepsAside(id, pellet)) return false;
        auto known = field.getPellets().find(id);
        // Repeats of a placement change nothing.
        if (known != field.getPellets().end() && known->second == pellet) return false;
        field.spawnFood(id, pellet);
        return false;
    }
    case protocol::KIND_REMOVED:
        _game.noteFoodRemoved(id);
        // Its leaf goes too: pellets are let go as the view moves on, and a spot may be
        // placed again.
        return field.eraseFood(id);
    default:
        // Kind 1 ("added") tells nothing the client acts on.
        return false;
    }
}

// ---- META_DATA ----

void MetaData::Process() {
    if (_message.subKind != protocol::META_SCORES) return;
    iocore::IOEngine* engine = currentEngine();
    if (!engine) return;
    Scoreboard* board = _game.getScoreboard();
    if (board) board->clear();
    for (const protocol::ScoreRecord& record : _message.scores) {
        Player* player = engine->_players.get(record.playerId);
        if (!player) continue;
        player->setScore(record.score);
        if (board) board->updatePlayer(player);
    }
    if (board) board->refresh(_game.getLocalPlayer());
}

// ---- PLAYER_KILLED ----

void OnKill::Process() {
    iocore::IOEngine* engine = currentEngine();
    if (!engine) return;
    Player* local = _game.getLocalPlayer();
    const int32_t localId = _game.getLocalPlayerId();
    if (local && _message.killerId == localId) {
        User::KILL_COUNT += 1;
        if (Scoreboard* board = _game.getScoreboard())
            board->refreshLocalStats(local, static_cast<int>(engine->_players.size()));
    }
    if (local && _message.victimId == localId) {
        local->kill();
        _game.stopAllActions();
        // Frees the engine and the transport: nothing may follow.
        _game.end();
        return;
    }
    if (Player* victim = engine->_players.get(_message.victimId)) {
        victim->removeFromParent();
        engine->_players.erase(_message.victimId);
    }
}
