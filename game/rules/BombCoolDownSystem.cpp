/*
 * Advances each waiting player's recharge timer by the step's time and frees at most one slot per
 * player per step.
 */
#include "game/rules/BombCoolDownSystem.h"

#include "game/config/Config.h"
#include "game/rules/Player.h"
#include "game/simulation/IOEngine.h"

void BombCoolDownSystem::execute() {
    for (const auto& [id, player] : _engine->_players) {
        if (!player->hasActiveBombs()) continue;
        player->updateActiveBombTimer(_engine->delta());
        if (player->activeBombsPeekTop() > Config::BOMB_RECHARGE_TIME) player->popActiveBomb();
    }
}
