#pragma once

#include "game/match/IBehaviour.h"

// Flees from the threatening bomb the bot touches, and hands back to the state below as soon
// as it touches none. One instance is shared by every bot.
class AISurviveState : public IBehaviour {
public:
    static AISurviveState& instance();

    void execute(AI* ai, Player* bot, const BotContext& context) override;
};
