#include "game/match/AIPilot.h"

#include "game/match/AI.h"
#include "tests/game/match/BotFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class AIPilotTest : public BotTest {};

} // namespace

// The pilot's wish is what the brain would have done to the creature, and the creature is left
// as it was: a local player turns and boosts only through its controls.
TEST_F(AIPilotTest, TheBrainsDecisionComesBackAsAWishAndTheCreatureIsUntouched) {
    constexpr int16_t FACING = 30;
    Player* local = addPlayer(0, {0.0f, 0.0f}, Config::BASE_MASS * 3, FACING);
    // Another creature close by: the brain follows it, turning towards it.
    addPlayer(1, {0.0f, 100.0f});
    // A second since the start: the brain's first decision turns as far as a second allows.
    iocore::Time::_time = 1.0f;

    bool turned = false;
    for (unsigned seed : {1u, 7u, 12345u, 99991u}) {
        SCOPED_TRACE(seed);
        local->setAngle(FACING);
        local->setFlags(0);
        // The same brain, drawn from the same seed, deciding for the creature directly.
        std::srand(seed);
        AI brain;
        brain.scaleBrain(local->getMass());
        brain.decide(local, context);
        const int16_t wanted = heading(local);
        const bool boost = local->hasFlag(BOOST);
        local->setAngle(FACING);
        local->setFlags(0);
        countDrops();

        std::srand(seed);
        AIPilot pilot;
        const AIPilot::Wish wish = pilot.decide(*local, context);
        EXPECT_EQ(wish.heading, wanted);
        EXPECT_EQ(wish.boost, boost);
        EXPECT_EQ(heading(local), FACING);
        EXPECT_EQ(local->getFlags(), 0);
        EXPECT_EQ(pilot.getDecisions(), 1);
        countDrops();
        turned = turned || wanted != FACING;
    }
    EXPECT_TRUE(turned) << "some brain turned the creature, so handing it back is seen";
}
