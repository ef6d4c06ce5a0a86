#pragma once

#include "game/match/AI.h"

#include <cstdint>
#include <optional>

class Player;
struct BotContext;

// A bot's brain deciding for a player's creature. The brain works on the creature directly, as
// it does for a bot; the pilot then hands the creature's heading and flags back as they were
// and returns what the brain wanted, for the caller to put through the player's own controls.
class AIPilot {
public:
    struct Wish {
        int16_t heading = 0; // degrees
        bool boost = false;
    };

    // One decision; the brain is drawn on the first, like a bot's controller.
    Wish decide(Player& local, const BotContext& context);
    int32_t getDecisions() const { return _decisions; }

private:
    std::optional<AI> _brain;
    int32_t _decisions = 0;
};
