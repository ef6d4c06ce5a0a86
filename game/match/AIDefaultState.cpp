#include "game/match/AIDefaultState.h"

#include "game/config/Config.h"
#include "game/match/AI.h"
#include "game/match/AIFollowState.h"
#include "game/match/AISurviveState.h"
#include "game/rules/Player.h"

void AIDefaultState::execute(AI* ai, Player* bot, const BotContext& context) {
    bot->clearFlag(static_cast<uint8_t>(Config::FLAG_SPEED_BOOST));
    // A bomb in sight only switches state here; the flight starts on the next decision, and
    // only once the bot actually touches the bomb.
    if (survive(ai, bot, context)) {
        ai->_states.push_back(&AISurviveState::instance());
    } else if (chase(ai, bot, context, nullptr)) {
        ai->_states.push_back(&AIFollowState::instance());
    } else if (!scavenge(ai, bot, context)) {
        wander(ai, bot);
    }
}
