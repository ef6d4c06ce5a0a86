#pragma once

#include "game/rules/RuleHooks.h"

// What the client match makes of the rule events: the sounds a player hears. The HUD and the
// scoreboard are told by the rules through their own hooks.
class MatchSounds : public IRuleEvents {
public:
    void bombLaid(Bomb& bomb, float fuse) override;
    void bombFed(Bomb& bomb, float fuse) override;
    void bombDetonated(engine::Vec2 position, uint16_t radius) override;
    void creatureSlowed(const Player& creature, bool isLocal) override;
    void localKills(const std::vector<LocalKill>& kills) override;
    void localDeath(const Player& victim) override;
};
