#include "game/rules/OfflineBombDetonateSystem.h"

#include "game/config/Config.h"
#include "game/rules/Bomb.h"
#include "game/rules/Player.h"
#include "game/simulation/Commands.h"
#include "game/simulation/IOEngine.h"

#include <cmath>

using engine::Vec2;

void OfflineBombDetonateSystem::onDetonation(Bomb* /*bomb*/, int32_t bombId) {
    Bomb* bomb = _engine->_bombs.get(bombId);
    if (!bomb) return;
    if (_engine->_players.contains(bomb->getOwner())) {
        _engine->_players.colAll(bomb, [this](Bomb* b, Player* victim) { killStep(b, victim); });
    }
    BombDetonateSystem::onDetonation(bomb, bombId);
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
