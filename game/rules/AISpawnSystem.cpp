#include "game/rules/AISpawnSystem.h"

#include "game/config/Config.h"
#include "game/progression/MissionManager.h"
#include "game/rules/Player.h"
#include "game/rules/SpawnSafety.h"
#include "game/simulation/Commands.h"
#include "game/simulation/Geometry.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/Random.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using engine::Vec2;

namespace {

constexpr const char* UNNAMED_BOT = "An Unnamed Zorvo";

} // namespace

const Skin* AISpawnSystem::skinForDraw(const MissionManager& catalogue, int draw) {
    const std::vector<int32_t>& pool = catalogue.getSkinPool();
    if (!pool.empty()) {
        const Mission* mission =
            catalogue.findBySkinId(pool[static_cast<size_t>(draw) % pool.size()]);
        return mission ? &mission->skin : nullptr;
    }
    const auto& tabs = catalogue.getTabs();
    if (tabs.empty() || tabs.front().second.empty()) return nullptr;
    return &tabs.front().second.front().skin;
}

bool AISpawnSystem::hasRoom(iocore::IOEngine& arena, Vec2 position, uint32_t mass) {
    const float clearance = std::sqrt(static_cast<float>(mass) / PI_F) +
                            static_cast<float>(Config::PLAYER_SPAWN_MIN_DISTANCE);
    for (const auto& [id, player] : arena._players) {
        if (is_overlapping_circle(position, clearance, player->getPosition(),
                                  static_cast<float>(player->getRadius())))
            return false;
    }
    return SpawnSafety::sparesLocalPlayer(arena, position, mass);
}

bool AISpawnSystem::hasRoom(const iocore::IOEngine& arena, const iocore::SpatialIndex& players,
                            Vec2 position, uint32_t mass) {
    const float clearance = std::sqrt(static_cast<float>(mass) / PI_F) +
                            static_cast<float>(Config::PLAYER_SPAWN_MIN_DISTANCE);
    bool room = true;
    // One unit more than needed, so that rounding at a cell's edge cannot hide a player.
    players.forEachNear(position, clearance + 1.0f, [&](const iocore::SpatialIndex::Item& item) {
        if (room && is_overlapping_circle(position, clearance, item.entity->getPosition(),
                                          static_cast<float>(item.entity->getRadius())))
            room = false;
    });
    return room && SpawnSafety::sparesLocalPlayer(arena, position, mass);
}

std::string AISpawnSystem::drawName(iocore::IRandom& random, const iocore::IOEngine& arena) {
    // The carried names are gathered once for the draw: a crowded arena may try every listed
    // name and then several numbered ones.
    NameLedger inUse;
    return drawName(random, arena._players, inUse);
}

std::string AISpawnSystem::drawName(iocore::IRandom& random, const bin<Player>& players,
                                    NameLedger& inUse) {
    random.next(); // drawn and discarded: later draws depend on it
    const std::vector<std::string>& names = Config::BOT_NAMES;
    const size_t drawn = names.empty() ? 0 : static_cast<size_t>(random.next()) % names.size();
    auto taken = [&](const std::string& name) { return inUse.taken(players, name); };
    for (size_t k = 0; k < names.size(); ++k) {
        const std::string& name = names[(drawn + k) % names.size()];
        if (!taken(name)) return name;
    }
    const std::string base = names.empty() ? std::string(UNNAMED_BOT) : names[drawn];
    if (!taken(base)) return base;
    for (size_t n = 2;; ++n) {
        std::string numbered = base + " " + std::to_string(n);
        if (!taken(numbered)) return numbered;
    }
}

void AISpawnSystem::dress(iocore::IOEngine& arena, Player* bot, int32_t id, Vec2 position,
                          uint32_t mass, const MissionManager& catalogue) {
    bot->setPosition(position);
    bot->setTargetPosition(position, static_cast<int16_t>(rad_to_deg(position.getAngle())));

    const int draw = arena.draw();
    // Without any mission the bot still gets a look of its own (a default one) rather than
    // walking about as a bare name.
    const Skin* skin = skinForDraw(catalogue, draw);
    bot->setSprite(skin ? *skin : Skin{}, catalogue, arena.random());
    // In a match nobody sees, the bot is hidden for good (it neither walks nor turns on screen)
    // and leaves no trail.
    if (!arena.isDrawn()) bot->setVisible(false);

    bot->setMass(mass);
    bot->setAngle(static_cast<int16_t>(arena.draw() % 360 - 180));
    if (arena.isDrawn()) bot->initStreak(arena.getWorld());
    bot->setSpeedMultiplier(10);

    arena._players.insert(id, bot);
    arena.addChild(bot);
}

AISpawnSystem::AISpawnSystem(iocore::IOEngine* engine, const MissionManager& catalogue,
                             Policy policy)
    : ISystem(engine), _catalogue(&catalogue), _policy(std::move(policy)) {}

uint32_t AISpawnSystem::drawMass(iocore::IRandom& random, bool randomMass) {
    float factor = 1.0f;
    if (randomMass)
        factor = static_cast<float>(std::pow(2.0, random_range_f32(random, 0.0f, 6.4f)));
    const float mass = factor * static_cast<float>(Config::AI_FOOD_MAX) *
                           static_cast<float>(Config::FOOD_BASE_MASS) +
                       static_cast<float>(Config::BASE_MASS);
    return static_cast<uint32_t>(mass);
}

bool AISpawnSystem::isArenaFull() const {
    return _fullSince >= 0.0f && _engine->time() - _fullSince >= FULL_AFTER;
}

void AISpawnSystem::execute() {
    // A full arena waits between tries instead of drawing spots that cannot be free every step;
    // what is asked for stays queued.
    if (isArenaFull() && _engine->time() < _nextTryWhenFull) return;

    int32_t failures = 0, placed = 0;
    AISpawnGroup retry;
    AISpawnGroup* group = nullptr;
    int32_t attempts = 0;
    bool indexed = false;
    while (_engine->popCommand(&group) > 0) {
        for (int32_t i = 0; i < group->count; ++i) {
            if (_policy.demand && _policy.demand() <= 0) break;
            const uint32_t mass = drawMass(_engine->random(), group->randomMass);
            const Vec2 position = rand_inside_circle(_engine->random(), group->center,
                                                     static_cast<float>(group->radius));

            // A few spots are judged by walking the players; many (a field being placed, a
            // crowded arena catching up) from an index, in which every player stands in the
            // cells his circle's square meets. Both judge alike.
            if (++attempts > WALKED_ATTEMPTS && !indexed) {
                _players.reset(static_cast<float>(Config::MAP_RADIUS), CELL_SIZE);
                for (const auto& [id, player] : _engine->_players)
                    _players.add(player, 0, static_cast<float>(player->getRadius()));
                indexed = true;
            }
            if (indexed ? hasRoom(*_engine, _players, position, mass)
                        : hasRoom(*_engine, position, mass)) {
                if (Player* bot = spawn(position, mass, 0)) {
                    if (indexed) _players.add(bot, 0, static_cast<float>(bot->getRadius()));
                    ++placed;
                    continue;
                }
            }
            ++failures;
            retry = AISpawnGroup(0, group->center, group->radius, group->randomMass);
        }
        delete group;
    }
    if (failures > 0) {
        retry.count = failures;
        _engine->pushCommand(retry);
    }
    if (placed > 0 || failures == 0) {
        _fullSince = -1.0f;
    } else {
        if (_fullSince < 0.0f) _fullSince = _engine->time();
        _nextTryWhenFull = _engine->time() + FULL_RETRY_PERIOD;
    }
}

Player* AISpawnSystem::spawn(Vec2 position, uint32_t mass, uint8_t /*unused*/) {
    const int32_t id = _policy.takeId ? _policy.takeId() : _nextBotId++;
    if (id == 0) return nullptr;
    const std::string name = drawName(_engine->random(), _engine->_players, _names);
    Player* bot = Player::create(static_cast<uint32_t>(id), name);
    if (!bot) {
        if (_policy.giveId) _policy.giveId(id);
        return nullptr;
    }
    dress(*_engine, bot, id, position, mass, *_catalogue);
    _names.registered(_engine->_players, id, bot);
    if (_policy.placed) _policy.placed(bot);
    return bot;
}
