#include "game/online/OnlineBombDropSystem.h"

void OnlineBombDropSystem::absorbBomb(Player* player, Bomb* bomb) {
    BombDropSystem::absorbBomb(player, bomb);
}

void OnlineBombDropSystem::dropBomb(Player* player, Bomb* bomb) {
    BombDropSystem::dropBomb(player, bomb);
}
