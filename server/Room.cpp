#include "server/Room.h"

#include "engine/base/Ref.h"
#include "engine/director/Timeline.h"
#include "engine/scene/Node.h"
#include "game/config/Config.h"
#include "game/match/AI.h"
#include "game/match/IBehaviour.h"
#include "game/progression/MissionManager.h"
#include "game/rules/Bomb.h"
#include "game/rules/BombDropSystem.h"
#include "game/rules/MatchRules.h"
#include "game/rules/Player.h"
#include "game/rules/SpawnSafety.h"
#include "game/simulation/Geometry.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/NewFood.h"
#include "game/simulation/Random.h"
#include "server/RoomSystems.h"

#include <algorithm>
#include <cmath>
#include <limits>

using engine::Vec2;

namespace server {

namespace {

constexpr uint8_t BOOST = static_cast<uint8_t>(Config::FLAG_SPEED_BOOST);
// Pellets are never drawn on a server; the coarsest circles keep the food field's own drawing
// bookkeeping cheap.
constexpr float COARSEST_PELLETS = 7.0f;

// A pellet's worth in food units, as clients are told it.
uint8_t foodUnits(int32_t mass) {
    const uint32_t unit = Config::FOOD_BASE_MASS > 0 ? Config::FOOD_BASE_MASS : 1;
    return static_cast<uint8_t>(std::min(static_cast<uint32_t>(std::max(mass, 0)) / unit, 255u));
}

float spawnRadius() {
    return static_cast<float>(Config::MAP_RADIUS) - static_cast<float>(Config::BASE_SIZE);
}

// The arena rim: a creature's centre stays within the map radius less its own.
Vec2 insideArena(Vec2 position, uint16_t radius) {
    const float limit = static_cast<float>(Config::MAP_RADIUS) - static_cast<float>(radius);
    if (!std::isfinite(position.x) || !std::isfinite(position.y)) return Vec2::ZERO;
    if (position.lengthSquared() <= limit * limit) return position;
    return limit > 0.0f ? position.getNormalized() * limit : Vec2::ZERO;
}

// Passes over every creature of the room ask for each a few creatures ahead of its turn, so
// that the memory of several is on its way at once rather than each awaited in turn.
constexpr size_t CREATURES_AHEAD = 4;
void fetchCreature(const Player* player) {
    const auto* bytes = reinterpret_cast<const char*>(player);
    for (size_t at = 0; at < sizeof(Player); at += 64) __builtin_prefetch(bytes + at);
}

} // namespace

// ---- set-up ----

Room::Room(Settings settings)
    : _settings(settings),
      // Rooms of one process start together; their redraws are spread out rather than all
      // landing in the same step.
      _nextRedrawTime(FOOD_REDRAW_SECONDS *
                      (1.0f + static_cast<float>(settings.index % 16) / 16.0f)),
      _pelletIndex(Config::MAP_RADIUS) {
    const MissionManager& catalogue = this->catalogue();

    _world = engine::Node::create();
    _world->retain();
    // The room's nodes keep the room's time: their actions (fuses, death animations) run when
    // the room steps, never with another room or the screen.
    _timeline = engine::Timeline::create();
    _world->setTimeline(_timeline);
    // Whatever the room makes is the room's from the start, whichever thread it runs on.
    const engine::Timeline::ThreadScope scope(_timeline);
    _world->onEnter();

    _random = std::make_unique<iocore::RandomStream>(_settings.seed);
    _engine = new iocore::IOEngine(_world, iocore::IOEngine::Role::Detached);
    _engine->setRandom(_random.get());
    _engine->setDrawn(_settings.drawn);
    _engine->setView(&_view);
    _engine->setEvents(&_hearing);
    NewFood* food = NewFood::install(*_engine);
    food->refreshVerticeCount(COARSEST_PELLETS);
    // Clients are told pellet ids that name the pellet's spot, so that a record needs nothing
    // more than the id to place the pellet.
    food->keyByPosition(true);
    // New pellets are filed for the clients' views and announced to those that see the place.
    food->setSpawnedObserver([this](int32_t id, const UneatenFood& pellet) {
        const uint8_t value = foodUnits(pellet.mass);
        const auto key = static_cast<uint32_t>(id);
        _pelletIndex.add(pellet.position.x, pellet.position.y, value);
        _spawnLog.push_back(FoodSpawn{_steps, key, pellet.position.x, pellet.position.y, value});
    });

    // The offline match's rules, with the whole arena stocked instead of the camera's
    // surroundings and bots that share the room's ids.
    MatchRules::Policy policy;
    policy.foodTopUp = [](iocore::IOEngine* e) { return new ArenaFoodSystem(e); };
    // Bot ids come from the room's pool, shared with the people and kept within the 16 bits
    // they travel in, and a bot is only placed while the room is short of creatures (a dead
    // player's replacement is a bot only then).
    policy.bots.takeId = [this] { return static_cast<int32_t>(_ids.take()); };
    policy.bots.giveId = [this](int32_t id) { _ids.give(static_cast<uint16_t>(id)); };
    policy.bots.demand = [this] { return botDemand(); };
    policy.bots.placed = [this](Player* bot) {
        const auto id = static_cast<uint16_t>(bot->getId());
        setSkin(id, static_cast<uint8_t>(bot->getSkin().id));
        _events.joined.push_back(protocol::PlayerRecord{id, bot->getName(), _skins[id]});
    };
    MatchRules::assemble(*_engine, catalogue, policy);

    _engine->pushCommand(
        AISpawnGroup(_settings.creatures, Vec2::ZERO, static_cast<uint16_t>(spawnRadius()), true));
}

Room::~Room() {
    const engine::Timeline::ThreadScope scope(_timeline);
    delete _engine;
    _engine = nullptr;
    // Pending actions (fuses, death animations) hold their nodes; they go with the world.
    if (_world->isRunning()) _world->onExit();
    _world->cleanup();
    _world->removeAllChildrenWithCleanup(true);
    _world->release();
}

// ---- people ----

Room::Reservation Room::reserve() {
    Reservation reservation;
    reservation.id = _ids.take();
    // A creature starts at the base mass, which is the base size.
    if (reservation.id != 0) reservation.spot = freeSpot(static_cast<uint16_t>(Config::BASE_SIZE));
    return reservation;
}

void Room::cancel(const Reservation& reservation) {
    _ids.give(reservation.id);
}

uint16_t Room::addPlayer(const std::string& name, uint8_t skinId) {
    const Reservation reservation = reserve();
    const uint16_t id = addPlayer(name, skinId, reservation);
    if (id == 0) cancel(reservation);
    return id;
}

uint16_t Room::addPlayer(const std::string& name, uint8_t skinId, const Reservation& reservation) {
    const engine::Timeline::ThreadScope scope(_timeline);
    if (freeSlots() <= 0 || reservation.id == 0) return 0;
    const uint16_t id = reservation.id;
    Player* player = Player::create(id, name);
    if (!player) return 0;
    if (!_settings.drawn) player->setVisible(false);
    const MissionManager& catalogue = this->catalogue();
    const Mission* mission = catalogue.findBySkinId(skinId);
    player->setSprite(mission ? mission->skin : Skin{}, catalogue, _engine->random());
    player->setMass(Config::BASE_MASS);
    const Vec2 spot = reservation.spot;
    player->setPosition(spot);
    player->setTargetPosition(spot, static_cast<int16_t>(player->getAngle()));
    player->setSpeedMultiplier(10);
    if (_settings.drawn) player->initStreak(_world);
    _engine->_players.insert(id, player);
    _engine->addChild(player);

    _people[id] = Person{spot, now(), false};
    _personFlags[id] = true;
    setSkin(id, skinId);
    _events.joined.push_back(protocol::PlayerRecord{id, player->getName(), skinId});
    retireBots();
    _sightingsStale = true;
    return id;
}

void Room::removePlayer(uint16_t id) {
    const engine::Timeline::ThreadScope scope(_timeline);
    if (!_people.erase(id)) return;
    _personFlags[id] = false;
    _sightingsStale = true;
    if (Player* player = _engine->_players.get(id)) {
        player->removeFromParent();
        _engine->_players.erase(id);
        _events.removed.push_back(id);
    }
    if (_engine->_bots) _engine->_bots->forget(id);
    forgetSkin(id);
    _pendingDrops.erase(id);
    _ids.give(id);
    // The place it leaves goes to a bot.
    if (botDemand() > 0)
        _engine->pushCommand(
            AISpawnGroup(1, Vec2::ZERO, static_cast<uint16_t>(spawnRadius()), false));
}

Room::Claim Room::applySnapshot(uint16_t id, const protocol::Snapshot& snapshot,
                                bool takePosition) {
    const engine::Timeline::ThreadScope scope(_timeline);
    Person* found = _people.find(id);
    Player* player = this->player(id);
    if (!found || !player || player->isDead()) return Claim::Ignored;
    const float time = now();
    Person& person = *found;
    if (!takePosition) {
        // The client's first report is measured from where the creature is when its client
        // learns of it, not from the spot it was placed on.
        person.anchor = player->getPosition();
        person.anchorTime = time;
        person.budget = CLAIM_SLACK;
        applyHeadingAndBoost(*player, person, snapshot);
        return Claim::Accepted;
    }

    // What the creature could have run since the last accepted report, at the fastest it may
    // have gone (its speed now or, when it was boosting, the boost), on top of what it left
    // unspent then. Reports that come together share the budget of the time between them
    // rather than each bringing a slack of its own.
    const float elapsed = std::clamp(time - person.anchorTime, 0.0f, CLAIM_MAX_GAP);
    const float reach = person.budget + topSpeed(*player, person) *
                                            static_cast<float>(Config::BASE_SPEED) * elapsed *
                                            CLAIM_TOLERANCE;

    Vec2 claimed(static_cast<float>(snapshot.x), static_cast<float>(snapshot.y));
    Claim result = Claim::Accepted;
    const Vec2 step = claimed - person.anchor;
    if (step.lengthSquared() > reach * reach) {
        claimed = person.anchor + step.getNormalized() * reach;
        result = Claim::Clamped;
    }
    const Vec2 inside = insideArena(claimed, player->getRadius());
    if (inside != claimed) result = Claim::Clamped;
    player->setPosition(inside);
    noteChanged(*player);
    person.budget = std::clamp(reach - inside.distance(person.anchor), 0.0f, CLAIM_SLACK);
    person.anchor = inside;
    person.anchorTime = time;
    applyHeadingAndBoost(*player, person, snapshot);
    return result;
}

void Room::applyHeadingAndBoost(Player& player, Person& person,
                                const protocol::Snapshot& snapshot) {
    const auto heading = static_cast<int16_t>(std::clamp<int>(snapshot.heading, -180, 180));
    if (heading != static_cast<int16_t>(player.getAngle())) player.setAngle(heading);
    // Only the boost is the player's to choose; being slowed is the rules' call.
    person.boosting = (snapshot.flags & BOOST) != 0;
    if (person.boosting)
        player.setFlag(BOOST);
    else
        player.clearFlag(BOOST);
}

float Room::topSpeed(const Player& player, const Person& person) const {
    const float boost = (static_cast<float>(Config::BOOST_MULT) + 10.0f) / 10.0f;
    return std::max(player.getSpeedMultiplier(), person.boosting ? boost : 1.0f);
}

Room::Meal Room::eatPellet(uint16_t id, uint32_t foodId) {
    const engine::Timeline::ThreadScope scope(_timeline);
    const Person* person = _people.find(id);
    Player* player = this->player(id);
    NewFood* food = _engine->_food.get();
    if (!person || !player || player->isDead() || !food) return {};
    const auto key = static_cast<int32_t>(foodId);
    const auto& pellets = food->getPellets();
    auto it = pellets.find(key);
    if (it == pellets.end()) return {};
    const UneatenFood pellet = it->second;

    // The field's own test (circles of the creature and of the eat radius touching), with the
    // lead a client may have on the server.
    const Vec2 position = player->getPosition();
    const float lead =
        topSpeed(*player, *person) * static_cast<float>(Config::BASE_SPEED) * EAT_LEAD_SECONDS;
    const float reach = static_cast<float>(player->getRadius()) + lead;
    if (!is_overlapping_circle(
            position, reach,
            Vec2(static_cast<float>(pellet.position.x), static_cast<float>(pellet.position.y)),
            static_cast<float>(food->getEatRadius())))
        return {};

    const short2 eaterAt{static_cast<int16_t>(truncateToInt(position.x)),
                         static_cast<int16_t>(truncateToInt(position.y))};
    food->takeFood(key, eaterAt);
    player->eat(pellet.mass);
    noteChanged(*player);
    noteMeal(foodId, pellet);
    const uint32_t unit = Config::FOOD_BASE_MASS > 0 ? Config::FOOD_BASE_MASS : 1;
    const uint32_t units = static_cast<uint32_t>(std::max(pellet.mass, 0)) / unit;
    return Meal{true, static_cast<uint16_t>(std::min<uint32_t>(units, 0xFFFFu))};
}

bool Room::requestBombDrop(uint16_t id) {
    const engine::Timeline::ThreadScope scope(_timeline);
    Player* player = this->player(id);
    if (!isPerson(id) || !player || player->isDead()) return false;
    int& pending = _pendingDrops[id];
    if (!BombDropSystem::admits(*_engine, *player, pending)) return false;
    _engine->pushCommand(DropBomb(id));
    ++pending;
    return true;
}

// ---- the step ----

void Room::step() {
    const engine::Timeline::ThreadScope scope(_timeline);
    const float dt = _settings.stepSeconds;

    // Creatures first: bots decide, everyone eats and moves; then the rules see this step's
    // positions, as in the offline frame; then the room's timed actions (fuses, death
    // animations) advance, as the director's would after a client's frame step.
    playerPass(dt);
    _engine->update(dt);
    _timeline->step(dt);
    if (_engine->_food) _engine->_food->animate(dt);

    ++_steps;
    // New pellets are appended to the field's drawing and only a redraw empties it; since
    // meals here never redraw, one now and then keeps that drawing from growing without end.
    if (_engine->_food && now() >= _nextRedrawTime) {
        _engine->_food->redrawStatic();
        _nextRedrawTime = now() + FOOD_REDRAW_SECONDS;
    }
    _pendingDrops.clear();

    std::vector<uint16_t> told;
    std::vector<Hearing::Kill> kills;
    kills.swap(_hearing.kills);
    for (const Hearing::Kill& kill : kills) {
        const auto victim = static_cast<uint16_t>(kill.victimId);
        // The first record for a victim is the kill that counted; later ones found it gone.
        if (!_skinned[victim] || _engine->_players.contains(kill.victimId) ||
            std::find(told.begin(), told.end(), victim) != told.end())
            continue;
        told.push_back(victim);
        _events.killed.push_back(
            protocol::PlayerKilled{static_cast<uint16_t>(kill.killerId), victim});
        // A dead person keeps its place (and id) until its session ends.
        if (!isPerson(victim)) {
            forgetSkin(victim);
            _ids.give(victim);
        }
    }
    retireBots();

    const auto keep = static_cast<uint64_t>(FOOD_LOG_SECONDS / _settings.stepSeconds) + 1;
    while (!_foodLog.empty() && _foodLog.front().step + keep < _steps) {
        _foodLog.pop_front();
        ++_foodLogStart;
    }
    while (!_spawnLog.empty() && _spawnLog.front().step + keep < _steps) {
        _spawnLog.pop_front();
        ++_spawnLogStart;
    }
    _sightingsStale = true;
    // What the step made and nobody kept (actions run to the end, spent records) goes now,
    // as after a frame of the director.
    engine::AutoreleasePool::shared().drain();
}

float Room::now() const {
    return _engine->time();
}

void Room::playerPass(float dt) {
    const float now = this->now();
    const bool tick = now > _nextTickTime;
    const bool foodCheck = now > _nextFoodCheckTime;
    const BotContext context{_engine, &_view};

    // The creatures in the registry's own order (the list is the registry as it is now: it is
    // made anew whenever the registry changed). Each creature is fetched from memory a few
    // creatures ahead of its turn: the pass touches every one of them, and waiting for each in
    // turn was most of its time.
    const std::vector<CreatureSighting>& creatures = creatureSightings();
    for (size_t k = 0; k < CREATURES_AHEAD && k < creatures.size(); ++k)
        fetchCreature(creatures[k].player);
    for (size_t k = 0; k < creatures.size(); ++k) {
        if (k + CREATURES_AHEAD < creatures.size())
            fetchCreature(creatures[k + CREATURES_AHEAD].player);
        Player* player = creatures[k].player;
        const int32_t id = creatures[k].id;
        if (!player || player->isDead() || !player->getParent()) continue;
        // People eat what their clients report touching (eatPellet), so that the server and
        // the client credit each pellet once, to the same creature.
        if (foodCheck && !isPerson(static_cast<uint16_t>(id))) eat(player);
        if (tick) {
            player->setTargetPosition(player->getPosition(),
                                      static_cast<int16_t>(player->getAngle()));
            if (!isPerson(static_cast<uint16_t>(id))) {
                AI& brain = BotControllers::of(*_engine, id);
                brain.scaleBrain(player->getMass());
                brain.decide(player, context);
            }
        }
        player->update(dt, 1.0f, now);
    }
    if (tick) _nextTickTime = now + MatchRules::TICK_PERIOD;
    if (foodCheck) _nextFoodCheckTime = now + MatchRules::FOOD_CHECK_PERIOD;
}

void Room::eat(Player* player) {
    NewFood* food = _engine->_food.get();
    if (!food) return;
    // The pellets the eater touches, found with the very test the food field eats by, so
    // that their ids can be told to the clients that see them.
    const Vec2 position = player->getPosition();
    const uint16_t radius = player->getRadius();
    const float eatRadius = static_cast<float>(food->getEatRadius());
    struct Candidate {
        int32_t id;
        UneatenFood pellet;
    };
    std::vector<Candidate> touched;
    const auto& pellets = food->getPellets();
    food->getGrid().query(
        CRBounds{truncateToInt(position.x), truncateToInt(position.y), radius},
        [&](const iocore::Leaf& leaf) {
            auto it = pellets.find(leaf.id);
            if (it != pellets.end() &&
                is_overlapping_circle(position, static_cast<float>(radius),
                                      Vec2(static_cast<float>(it->second.position.x),
                                           static_cast<float>(it->second.position.y)),
                                      eatRadius))
                touched.push_back(Candidate{leaf.id, it->second});
            return false;
        });
    if (touched.empty()) return;

    // The field's own eating redraws every pellet of the arena after each meal, which no one
    // sees here. So the pellets are taken one by one (their flight is drawn, nothing else),
    // and the field's pass then only drops their leaves from the grid: with the same position
    // and radius it finds nothing left to eat, so it redraws nothing. The gains come last, as
    // the eater's size must not change between the two.
    const short2 eaterAt{static_cast<int16_t>(truncateToInt(position.x)),
                         static_cast<int16_t>(truncateToInt(position.y))};
    for (const Candidate& c : touched) food->eatFood(c.id, eaterAt);
    food->colAllRem(player, [](Player* eater, float mass) {
        if (eater) eater->eat(static_cast<int32_t>(mass));
    });
    for (const Candidate& c : touched) {
        player->eat(c.pellet.mass);
        noteMeal(static_cast<uint32_t>(c.id), c.pellet);
    }
}

void Room::noteMeal(uint32_t id, const UneatenFood& pellet) {
    _pelletIndex.remove(pellet.position.x, pellet.position.y);
    _foodLog.push_back(FoodRemoval{_steps, id, pellet.position.x, pellet.position.y});
}

const std::vector<Room::CreatureSighting>& Room::creatureSightings() const {
    if (_sightingsStale) refreshSightings();
    return _creatureSightings;
}

const std::vector<Room::BombSighting>& Room::bombSightings() const {
    if (_sightingsStale) refreshSightings();
    return _bombSightings;
}

void Room::refreshSightings() const {
    // The registry's order first, then each creature read a few ahead of its turn fetched (see
    // playerPass). While the registry has not changed, its entries and order are the list's.
    if (_engine->_players.revision() != _creaturesRevision) {
        _creatureSightings.clear();
        for (const auto& [id, player] : _engine->_players)
            if (player)
                _creatureSightings.push_back(
                    CreatureSighting{player, Vec2::ZERO, static_cast<uint16_t>(id), 0, false});
        _creaturesRevision = _engine->_players.revision();
    }
    for (size_t k = 0; k < CREATURES_AHEAD && k < _creatureSightings.size(); ++k)
        fetchCreature(_creatureSightings[k].player);
    for (size_t k = 0; k < _creatureSightings.size(); ++k) {
        if (k + CREATURES_AHEAD < _creatureSightings.size())
            fetchCreature(_creatureSightings[k + CREATURES_AHEAD].player);
        CreatureSighting& sighting = _creatureSightings[k];
        sighting.position = sighting.player->getPosition();
        sighting.bombRadius = sighting.player->getBombRadius();
        sighting.dead = sighting.player->isDead();
    }
    _bombSightings.clear();
    for (const auto& [id, bomb] : _engine->_bombs) {
        if (!bomb) continue;
        _bombSightings.push_back(BombSighting{bomb, bomb->getPosition(), static_cast<uint32_t>(id),
                                              bomb->getRadius(),
                                              static_cast<uint16_t>(bomb->getOwner())});
    }
    _sightingsStale = false;
}

void Room::noteChanged(const Player& player) {
    if (_sightingsStale) return;
    const auto id = static_cast<uint16_t>(player.getId());
    for (CreatureSighting& sighting : _creatureSightings) {
        if (sighting.id != id) continue;
        sighting.position = player.getPosition();
        sighting.bombRadius = player.getBombRadius();
        return;
    }
}

void Room::retireBots() {
    // A person took a bot's place: the lightest bot goes, which disturbs the arena least.
    while (botDemand() < 0) {
        Player* lightest = nullptr;
        for (const auto& [id, player] : _engine->_players) {
            if (isPerson(static_cast<uint16_t>(id)) || player->isDead()) continue;
            if (!lightest || player->getMass() < lightest->getMass()) lightest = player;
        }
        if (!lightest) return;
        const auto id = static_cast<uint16_t>(lightest->getId());
        lightest->removeFromParent();
        if (_engine->_bots) _engine->_bots->forget(id);
        _engine->_players.erase(id);
        forgetSkin(id);
        _ids.give(id);
        _events.removed.push_back(id);
        _sightingsStale = true;
    }
}

Vec2 Room::freeSpot(uint16_t radius) const {
    // A joining player starts at the base mass, away from the room's giants and bomb zones.
    const iocore::IOEngine* engine = _engine;
    return MatchRules::freeSpot(
        _engine->random(), &_engine->_players, radius, nullptr, [engine, radius](Vec2 spot) {
            return SpawnSafety::isSafe(*engine, spot, static_cast<float>(radius), Config::BASE_MASS,
                                       -1);
        });
}

// ---- reading ----

Room::Events Room::takeEvents() {
    Events out;
    std::swap(out, _events);
    return out;
}

std::vector<protocol::PlayerRecord> Room::roster() const {
    std::vector<protocol::PlayerRecord> out;
    for (const auto& [id, player] : _engine->_players) {
        const auto pid = static_cast<uint16_t>(id);
        out.push_back(protocol::PlayerRecord{pid, player->getName(), skinOf(pid)});
    }
    return out;
}

std::vector<protocol::ScoreRecord> Room::scores() const {
    std::vector<protocol::ScoreRecord> out;
    for (const auto& [id, player] : _engine->_players)
        out.push_back(protocol::ScoreRecord{static_cast<uint16_t>(id), player->getScore()});
    return out;
}

const MissionManager& Room::catalogue() const {
    // The engine keeps the one it was assembled with; before that, the settings say.
    if (_engine && _engine->catalogue()) return *_engine->catalogue();
    return _settings.catalogue ? *_settings.catalogue : MissionManager::instance();
}

uint8_t Room::skinOf(uint16_t id) const {
    return _skins[id];
}

Player* Room::player(uint16_t id) const {
    return _engine->_players.get(id);
}

size_t Room::pelletCount() const {
    return _engine->_food ? _engine->_food->getPellets().size() : 0;
}

int Room::bots() const {
    int count = 0;
    for (const auto& [id, player] : _engine->_players)
        if (!isPerson(static_cast<uint16_t>(id))) ++count;
    return count;
}

int Room::botDemand() const {
    return std::max(_settings.creatures - people(), 0) - bots();
}

} // namespace server
