/*
 * Turns rule events into GameSounds calls, keeping no state of its own.
 */
#include "game/match/MatchSounds.h"

#include "game/app/GameSounds.h"
#include "game/rules/Bomb.h"

void MatchSounds::bombLaid(Bomb& bomb, float fuse) {
    GameSounds::scheduleFuseWarning(&bomb, fuse);
    GameSounds::bombLaid(bomb.getPosition());
}

// Feeding schedules the fuse warning again, with the fuse passed in for this event.
void MatchSounds::bombFed(Bomb& bomb, float fuse) {
    GameSounds::scheduleFuseWarning(&bomb, fuse);
    GameSounds::bombFed(bomb.getPosition());
}

void MatchSounds::bombDetonated(engine::Vec2 position, uint16_t radius) {
    GameSounds::bombDetonated(position, radius);
}

void MatchSounds::creatureSlowed(const Player&, bool isLocal) {
    // Heard once, on the step the local player walks in.
    if (isLocal) GameSounds::slowed();
}

// One sound per call, however many kills the list holds.
void MatchSounds::localKills(const std::vector<LocalKill>&) {
    GameSounds::localKill();
}

void MatchSounds::localDeath(const Player&) {
    GameSounds::localDeath();
}
