/*
 * Runs a bot's brain on a player's creature and turns the resulting changes into a wish, leaving
 * heading and flags as they were.
 */
#include "game/match/AIPilot.h"

#include "game/config/Config.h"
#include "game/match/IBehaviour.h"
#include "game/rules/Player.h"

AIPilot::Wish AIPilot::decide(Player& local, const BotContext& context) {
    if (!_brain) _brain.emplace();
    const auto boost = static_cast<uint8_t>(Config::FLAG_SPEED_BOOST);
    const auto heading = static_cast<int16_t>(local.getAngle());
    const uint8_t flags = local.getFlags();

    _brain->scaleBrain(local.getMass());
    _brain->decide(&local, context);
    ++_decisions;

    // Must be read before the restore below, which puts back the whole flag byte and not just the
    // boost.
    const Wish wish{static_cast<int16_t>(local.getAngle()), local.hasFlag(boost)};
    // Turning back only when the brain turned: setting the angle restarts the sprite's turn.
    if (wish.heading != heading) local.setAngle(heading);
    local.setFlags(flags);
    return wish;
}
