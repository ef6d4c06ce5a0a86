#include "game/match/AIAttackState.h"

#include "game/config/Config.h"
#include "game/match/AI.h"
#include "game/match/AIFollowState.h"
#include "game/rules/Player.h"
#include "game/simulation/IOEngine.h"

AIAttackState& AIAttackState::instance() {
    static AIAttackState state;
    return state;
}

void AIAttackState::execute(AI* ai, Player* bot, const BotContext& context) {
    // Whatever happens, this decision is the whole attack: the following state takes over
    // again on the next one (and itself gives way to fleeing when a bomb is in sight).
    if (!ai->_states.empty() && ai->_states.back() == this) ai->_states.pop_back();

    Player* target = nullptr;
    if (survive(ai, bot, context) || !chase(ai, bot, context, &target)) return;

    const float now = context.now();
    // A drop with every slot in use would be refused; the timer is kept for a drop that counts.
    const bool slotFree = bot->getActiveBombsCount() < static_cast<int32_t>(Config::BOMB_MAX_COUNT);
    if (AIFollowState::inDropReach(ai, bot, target) && ai->_nextBombTime < now && slotFree) {
        ai->_nextBombTime = now + ai->_bombDropInterval;
        context.engine->pushCommand(DropBomb(bot->getId()));
    }
}
