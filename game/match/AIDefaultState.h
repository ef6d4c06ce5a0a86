#pragma once

#include "game/match/IBehaviour.h"

// The bottom of every bot's stack: notice bombs first, then players worth chasing, then food
// near the view, and otherwise wander. Each controller owns one.
class AIDefaultState : public IBehaviour {
public:
    void execute(AI* ai, Player* bot, const BotContext& context) override;
};
