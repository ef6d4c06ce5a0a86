/*
 * Keeps fleeing while flee reports a threat, then pops itself so the state below runs on the next
 * decision.
 */
#include "game/match/AISurviveState.h"

#include "game/match/AI.h"

AISurviveState& AISurviveState::instance() {
    static AISurviveState state;
    return state;
}

void AISurviveState::execute(AI* ai, Player* bot, const BotContext& context) {
    if (!flee(ai, bot, context) && !ai->_states.empty() && ai->_states.back() == this)
        ai->_states.pop_back();
}
