#include "game/online/OnlineBombDropSystem.h"

#include "game/online/OnlineGame.h"
#include "game/rules/Player.h"

void OnlineBombDropSystem::absorbBomb(Player* player, Bomb* bomb) {
    BombDropSystem::absorbBomb(player, bomb);
    report(player);
}

void OnlineBombDropSystem::dropBomb(Player* player, Bomb* bomb) {
    BombDropSystem::dropBomb(player, bomb);
    report(player);
}

void OnlineBombDropSystem::report(Player* player) {
    if (!_game || !player || player != _game->getLocalPlayer()) return;
    // The event's snapshot is the creature where the bomb was laid, which names the bomb.
    _game->addToEventQueue(protocol::EVENT_BOMB_DROP);
}
