#pragma once

#include "game/match/IBehaviour.h"

// One decision of attack, then back to following: the bot keeps turning towards its target
// and, when the target is still within bomb-drop reach, its bomb timer has run out and it has
// a free bomb slot, asks for a bomb and restarts its timer. A bomb in sight or a target out of
// range aborts the attack without dropping. One instance is shared by every bot.
class AIAttackState : public IBehaviour {
public:
    static AIAttackState& instance();

    void execute(AI* ai, Player* bot, const BotContext& context) override;
};
