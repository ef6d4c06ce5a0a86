#pragma once

#include "game/match/IBehaviour.h"

// Keeps turning towards the chased player and switches to attacking once the target is within
// bomb-drop reach and the bot's bomb timer has run out. Gives up when a bomb comes into sight
// or nobody is left in range. One instance is shared by every bot.
class AIFollowState : public IBehaviour {
public:
    static AIFollowState& instance();

    void execute(AI* ai, Player* bot, const BotContext& context) override;

    // The target lies within the bot's bomb-drop reach (squared distance at most the drop
    // factor times the bomb radius squared).
    static bool inDropReach(const AI* ai, const Player* bot, const Player* target);
};
