#include "game/rules/OfflineBombDetonateSystem.h"

#include "game/config/Config.h"
#include "game/rules/Bomb.h"
#include "game/rules/Player.h"
#include "game/simulation/Commands.h"
#include "game/simulation/Geometry.h"
#include "game/simulation/IOEngine.h"

#include <algorithm>
#include <cmath>

using engine::Vec2;

void OfflineBombDetonateSystem::execute() {
    _inStep = true;
    _indexed = false;
    BombDetonateSystem::execute();
    _inStep = false;
}

void OfflineBombDetonateSystem::onDetonation(Bomb* /*bomb*/, int32_t bombId) {
    Bomb* bomb = _engine->_bombs.get(bombId);
    if (!bomb) return;
    if (_engine->_players.contains(bomb->getOwner())) {
        if (_inStep) {
            killTouched(bomb);
        } else {
            // Called on its own, outside a step: the registry may have changed since.
            _engine->_players.colAll(bomb,
                                     [this](Bomb* b, Player* victim) { killStep(b, victim); });
        }
    }
    BombDetonateSystem::onDetonation(bomb, bombId);
}

void OfflineBombDetonateSystem::killTouched(Bomb* bomb) {
    if (!_indexed) {
        _players.reset(static_cast<float>(Config::MAP_RADIUS), CELL_SIZE);
        _largestRadius = 0.0f;
        uint32_t order = 0;
        for (const auto& [id, player] : _engine->_players) {
            _players.add(player, order++);
            _largestRadius = std::max(_largestRadius, static_cast<float>(player->getRadius()));
        }
        _indexed = true;
    }
    const Vec2 centre = bomb->getPosition();
    const float radius = static_cast<float>(bomb->getRadius());
    _touched.clear();
    // The registry's test (circles overlapping or touching) on everyone listed within the blast
    // plus the largest player's radius, one unit more so that rounding at a cell's edge cannot
    // hide anyone.
    _players.forEachNear(
        centre, radius + _largestRadius + 1.0f, [&](const iocore::SpatialIndex::Item& item) {
            if (is_overlapping_circle(centre, radius, item.entity->getPosition(),
                                      static_cast<float>(item.entity->getRadius())))
                _touched.push_back(item);
        });
    std::sort(_touched.begin(), _touched.end(),
              [](const iocore::SpatialIndex::Item& a, const iocore::SpatialIndex::Item& b) {
                  return a.order < b.order;
              });
    for (const iocore::SpatialIndex::Item& item : _touched)
        killStep(bomb, static_cast<Player*>(item.entity));
}

void OfflineBombDetonateSystem::killStep(Bomb* bomb, Player* victim) {
    // A player's own bomb never kills him.
    if (victim->getId() == bomb->getOwner()) return;

    const Vec2 centre = bomb->getPosition();
    const Vec2 away = victim->getPosition() - centre;
    const float reach =
        static_cast<float>(bomb->getRadius()) + static_cast<float>(victim->getRadius());
    // The victim dies on the rim of the blast, never outside the arena.
    Vec2 position = centre + away.getNormalized() * reach;
    const double limit =
        static_cast<double>(Config::MAP_RADIUS) - static_cast<double>(victim->getRadius());
    const double lengthSq =
        static_cast<double>(position.x) * position.x + static_cast<double>(position.y) * position.y;
    if (lengthSq > limit * limit) position = position.getNormalized() * static_cast<float>(limit);

    const float angle = std::atan2(away.y, away.x);
    _engine->pushCommand(KillPlayer(victim->getId(), bomb->getOwner(), position, angle));
}
