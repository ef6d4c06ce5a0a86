/*
 * Decides on each turn whether a chase goes on, ends or becomes an attack, by changing the top of
 * the bot's stack; the new top first runs on the next decision.
 */
#include "game/match/AIFollowState.h"

#include "game/match/AI.h"
#include "game/match/AIAttackState.h"
#include "game/rules/Player.h"

#include <cstdint>

AIFollowState& AIFollowState::instance() {
    static AIFollowState state;
    return state;
}

bool AIFollowState::inDropReach(const AI* ai, const Player* bot, const Player* target) {
    const int32_t reach = bot->getBombRadius();
    // The factor scales the squared radius: with a factor of 4 and a radius of 100 the limit is
    // 40000, a distance of 200.
    const float limit = ai->_bombDropDistance * static_cast<float>(reach * reach);
    return bot->getPosition().distanceSquared(target->getPosition()) <= limit;
}

void AIFollowState::execute(AI* ai, Player* bot, const BotContext& context) {
    Player* target = nullptr;
    if (survive(ai, bot, context) || !chase(ai, bot, context, &target)) {
        if (!ai->_states.empty() && ai->_states.back() == this) ai->_states.pop_back();
        return;
    }
    if (inDropReach(ai, bot, target) && ai->_nextBombTime < context.now())
        ai->_states.push_back(&AIAttackState::instance());
}
