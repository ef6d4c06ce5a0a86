/*
 * Builds players in a running scene and checks what follows from mass, speed, heading, look and
 * death. Mass drives the radius, score, scale and drawing order, while speed and heading move the
 * player and a ghost that runs ahead of it. Movement is driven by calling update() directly;
 * turns, label growth and the death effect are timed actions that advance when the director is
 * stepped through run(). A player's trail is a child of the world and not of the player, so
 * several tests check that the two move and leave together. Config and the simulation clock are
 * global and are reset around each test.
 */
#include "game/rules/Player.h"
#include "game/simulation/Random.h"

#include "engine/director/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "game/app/Res.h"
#include "game/config/Config.h"
#include "game/progression/MissionManager.h"
#include "game/rules/Streak.h"
#include "game/simulation/Time.h"
#include "tests/game/progression/SkinSheet.h"
#include "tests/game/rules/RulesFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using engine::Vec2;

namespace {

using rulestest::BOOST;

// A running scene with a world node in it, so timed actions advance through Director::step,
// and a catalogue of its own (the process catalogue is left alone).
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Config::resetToDefaults();
        iocore::Time::reset();
        director = engine::Director::getInstance();
        director->reset();
        scene = engine::Scene::create();
        director->runWithScene(scene);
        // A step of zero seconds runs the director once on the new scene without moving any timer.
        director->step(0.0f);
        world = engine::Node::create();
        scene->addChild(world);
    }
    void TearDown() override {
        director->reset();
        Config::resetToDefaults();
        iocore::Time::reset();
    }

    // A dressed player in the world, at the origin, facing +x, standing still.
    Player* spawn(const Skin& skin = Skin{}, const std::string& name = "Zorvo") {
        Player* p = Player::create(1, name);
        EXPECT_NE(p, nullptr);
        p->setSprite(skin, catalogue, iocore::CRandom::shared());
        world->addChild(p);
        p->setAngle(0);
        return p;
    }

    // Runs frames of dt until `seconds` have passed.
    void run(float seconds, float dt = 0.05f) {
        // Adding 0.05 three times can end a hair below 0.15. The margin of 1e-4 keeps such an
        // error from running one frame too many.
        for (float t = 0.0f; t < seconds - 1e-4f; t += dt) director->step(dt);
    }

    engine::Director* director = nullptr;
    engine::Scene* scene = nullptr;
    engine::Node* world = nullptr;
    MissionManager catalogue;
};

} // namespace

TEST_F(PlayerTest, CreationStartsAtBaseMassStillAndUnharmed) {
    Player* p = Player::create(7, "Bob");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getId(), 7);
    EXPECT_EQ(p->getMass(), Config::BASE_MASS);
    // A new player scores 0 until its mass is next set; the table in the next test gives 11 for
    // the same mass.
    EXPECT_EQ(p->getScore(), 0u);
    EXPECT_EQ(p->getSpeedMultiplier(), 0.0f);
    EXPECT_EQ(p->getBaseRadius(), 47);
    EXPECT_FALSE(p->isDead());
    EXPECT_FALSE(p->hasCrown());
    EXPECT_EQ(p->getFlags(), 0);
    EXPECT_EQ(p->updateMembers(nullptr), 1);

    EXPECT_EQ(p->getDisplayName(), "Bob");
    EXPECT_EQ(Player::create(8, "")->getDisplayName(), "An Unnamed Zorvo");
}

// The table fits a bomb radius of sqrt(mass / pi) cut to a whole number, and a radius of 32 plus
// half of what the bomb radius has above 47, never below 32. Mass 72340 gives 151, then 32 + 52 =
// 84. The score counts each begun 400 of mass above the fatal mass, so 400 over gives 1 and 401
// over gives 2.
TEST_F(PlayerTest, SetMassDerivesBombRadiusRadiusAndScoreAroundTheFatalMass) {
    Player* p = spawn();
    struct Case {
        uint32_t mass;
        uint16_t bombRadius;
        uint16_t radius;
        uint32_t score;
    };
    const Case cases[] = {
        {0, 0, 32, 0},
        {Config::FATAL_MASS - 1, 31, 32, 0},
        {Config::FATAL_MASS, 31, 32, 0}, // at the fatal mass nothing scores
        {Config::FATAL_MASS + 1, 31, 32, 1},
        {Config::FATAL_MASS + 400, 33, 32, 1}, // exactly one food unit above
        {Config::FATAL_MASS + 401, 33, 32, 2},
        {7234, 47, 32, 11}, // the starting player has the base size
        {7239, 48, 32, 11}, // growth 0.5 truncates away
        {7543, 49, 33, 11},
        {72340, 151, 84, 173}, // ten times the base mass
        {200000, 252, 134, 492},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mass);
        p->setMass(c.mass);
        EXPECT_EQ(p->getMass(), c.mass);
        EXPECT_EQ(p->getBombRadius(), c.bombRadius);
        EXPECT_EQ(p->getRadius(), c.radius);
        EXPECT_EQ(p->getScore(), c.score);
        EXPECT_GE(p->getRadius(), Config::BASE_SIZE);
    }
}

TEST_F(PlayerTest, SetMassScalesTheLookAndDrawsBiggerPlayersBelow) {
    SkinSheet sheet("player_scale");
    catalogue.push("Tab", Mission{0, sheet.skin(4), "", 0, 0});
    Player* p = spawn(sheet.skin(4));
    p->initStreak(world);
    ASSERT_NE(p->getStreak(), nullptr);

    struct Case {
        uint32_t mass;
        uint16_t radius;
        int z;
    };
    // z = (int)((1 / radius) * 65535), the reciprocal in f32.
    const Case cases[] = {{7234, 32, 2047}, {72340, 84, 780}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mass);
        p->setMass(c.mass);
        ASSERT_EQ(p->getRadius(), c.radius);
        // The scale that makes half the picture's width equal to the radius, so the drawn body and
        // the size used by the rules agree.
        const float scale = c.radius / (SkinSheet::BODY_WIDTH * 0.5f);
        EXPECT_FLOAT_EQ(p->getSprite()->getScale(), scale);
        EXPECT_FLOAT_EQ(p->getFeetNode()->getScale(), scale);
        // 65535 / 32 is 2047.97 and 65535 / 84 is 780.18, both cut to whole numbers. A larger
        // radius gives a lower order, so small players stay visible on top of big ones.
        EXPECT_EQ(p->getLocalZOrder(), c.z);
        // One below its own player, so a trail does not cover the body it follows.
        EXPECT_EQ(p->getStreak()->getLocalZOrder(), c.z - 1);
        EXPECT_FLOAT_EQ(p->getStreak()->getStroke(), 2.0f * c.radius);
    }
}

TEST_F(PlayerTest, AHiddenPlayerShowsAgainAtTheSizeItsMassNowCallsFor) {
    SkinSheet sheet("player_hidden");
    // The name label needs a font it can load, so the real one is copied in among the test sheet's
    // files.
    ASSERT_TRUE(sheet.addCopy(std::string(ZORVO_SOURCE_DIR) + "/resources/fonts/" + Res::MAIN_FONT,
                              Res::MAIN_FONT));
    catalogue.push("Tab", Mission{0, sheet.skin(4), "", 0, 0});
    Player* p = spawn(sheet.skin(4));
    p->initStreak(world);
    p->setVisible(false);
    p->setMass(72340); // radius 84 while nobody sees it
    // What the rules and the drawing order use changes at once.
    EXPECT_EQ(p->getRadius(), 84);
    EXPECT_EQ(p->getLocalZOrder(), 780);
    EXPECT_FLOAT_EQ(p->getStreak()->getStroke(), 168.0f);

    p->setVisible(true);
    const float scale = 84.0f / (SkinSheet::BODY_WIDTH * 0.5f);
    EXPECT_FLOAT_EQ(p->getSprite()->getScale(), scale);
    EXPECT_FLOAT_EQ(p->getFeetNode()->getScale(), scale);
    ASSERT_NE(p->getNameLabel(), nullptr);
    // Already at its size: there was no growth to watch.
    EXPECT_FLOAT_EQ(p->getNameLabel()->getScale(), scale / 5.0f);
    // 0.2 s is how long a label takes to grow in. An unchanged scale after that time shows that no
    // growth was started.
    run(0.2f);
    EXPECT_FLOAT_EQ(p->getNameLabel()->getScale(), scale / 5.0f);
}

TEST_F(PlayerTest, EatAddsMassAndALossNeverWrapsRound) {
    Player* p = spawn();
    p->eat(400);
    EXPECT_EQ(p->getMass(), Config::BASE_MASS + 400);
    p->eat(-400);
    EXPECT_EQ(p->getMass(), Config::BASE_MASS);
    // Mass is unsigned: taking 100000 from 7234 without a clamp would wrap to a huge number
    // instead of stopping at 0.
    p->eat(-100000);
    EXPECT_EQ(p->getMass(), 0u);
    EXPECT_EQ(p->getScore(), 0u);
}

// Base speed is 200 units per second, so 1.0 x 200 x 0.5 s gives 100. At 45 degrees, 20 units
// split into 14.14 per axis and round to 14.
TEST_F(PlayerTest, MovesStraightAheadAtItsSpeedInWholeUnits) {
    struct Case {
        int16_t angle;
        int8_t tenths;
        float dt;
        Vec2 expected;
    };
    const Case cases[] = {
        {0, 10, 0.5f, {100, 0}},    {90, 10, 0.5f, {0, 100}},
        {180, 16, 0.25f, {-80, 0}},                           // boosting: 1.6 x base speed
        {-90, 4, 1.0f, {0, -80}},                             // in a foreign bomb: 0.4 x
        {45, 10, 0.1f, {14, 14}},   {0, 10, 0.0125f, {3, 0}}, // 2.5 rounds away from zero
        {0, 0, 1.0f, {0, 0}},                                 // a multiplier of 0 holds still
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " deg, " << int(c.tenths) << " tenths");
        Player* p = spawn();
        p->setAngle(c.angle);
        p->setSpeedMultiplier(c.tenths);
        p->update(c.dt, 1.0f, 0.0f);
        // Adding 0.0f turns a negative zero, which rounding a tiny negative step can give, into
        // plain zero.
        EXPECT_FLOAT_EQ(p->getPositionX() + 0.0f, c.expected.x);
        EXPECT_FLOAT_EQ(p->getPositionY() + 0.0f, c.expected.y);
        // The ghost started on the player and moved with it.
        EXPECT_EQ(p->getGhostPosition(), p->getPosition());
    }
}

TEST_F(PlayerTest, SlidesAlongTheRimAndTakesItsGhostAlong) {
    struct Case {
        const char* what;
        uint32_t mass;
        Vec2 start;
        int16_t angle;
    };
    const Case cases[] = {
        {"straight out along +x", Config::BASE_MASS, {9960, 0}, 0},
        {"straight out along -y", Config::BASE_MASS, {0, -9960}, -90},
        {"diagonally out", Config::BASE_MASS, {7040, 7040}, 45},
        {"along the rim", Config::BASE_MASS, {0, 9968}, 0},
        {"a big player straight out", 72340, {9900, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Player* p = spawn();
        p->setMass(c.mass);
        // The player's edge touches the rim, not its centre: 10000 - 32 = 9968 at base mass and
        // 10000 - 84 = 9916 for the big player.
        const float limit = static_cast<float>(Config::MAP_RADIUS - p->getRadius());
        p->setPosition(c.start);
        // This must come before the speed is set. With a multiplier of 0 the ghost gets no lead
        // and lands on the player; with a lead, the two would not stay together as the loop
        // expects.
        p->setTargetPosition(c.start, c.angle); // still: the ghost sits on the player
        p->setAngle(c.angle);
        p->setSpeedMultiplier(16);
        for (int frame = 0; frame < 40; ++frame) {
            p->update(0.05f, 1.0f, 0.0f);
            const Vec2 at = p->getPosition();
            // Rounding each axis by up to 0.5 can push the point out by sqrt(0.5), about 0.707,
            // past the limit.
            ASSERT_LE(at.length(), limit + 0.71f) << "frame " << frame;
            EXPECT_EQ(at.x, std::round(at.x));
            EXPECT_EQ(at.y, std::round(at.y));
            EXPECT_EQ(p->getGhostPosition(), at);
        }
        // Pressed against the rim it ends up on it, within rounding to whole units.
        EXPECT_NEAR(p->getPosition().length(), limit, 0.71f);
    }
}

TEST_F(PlayerTest, RimHoldsAPlayerHeadingStraightOutExactlyAtTheLimit) {
    Player* p = spawn();
    p->setPosition(Vec2{9960, 0});
    p->setSpeedMultiplier(10);
    // Each update covers 20 units, so the first would reach 9980 and is held at 9968. The other
    // nine must neither creep outwards nor bounce back.
    for (int frame = 0; frame < 10; ++frame) p->update(0.1f, 1.0f, 0.0f);
    EXPECT_EQ(p->getPosition(), (Vec2{9968, 0}));
    EXPECT_EQ(p->getGhostPosition(), (Vec2{9968, 0}));
}

// The ghost is put 0.1 s of travel ahead of the target, 20 units at normal speed. The distance
// that decides on a jump runs from player to ghost: a target at 380 puts the ghost at exactly 400
// and the player stays, while 500 puts it at 520 and the player jumps onto it.
TEST_F(PlayerTest, TargetPositionPlacesTheGhostAheadAndTeleportsOnlyBeyond400) {
    struct Case {
        const char* what;
        Vec2 target;
        int16_t angle;
        int8_t tenths;
        Vec2 ghost;
        Vec2 position; // right after the call
    };
    const Case cases[] = {
        {"close ahead", {0, 0}, 0, 10, {20, 0}, {0, 0}},
        {"close, facing up", {0, 0}, 90, 10, {0, 20}, {0, 0}},
        {"standing still", {100, 0}, 0, 0, {100, 0}, {0, 0}},
        {"exactly 400 away stays", {380, 0}, 0, 10, {400, 0}, {0, 0}},
        {"beyond 400 jumps", {500, 0}, 0, 10, {520, 0}, {520, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Player* p = spawn();
        p->setSpeedMultiplier(c.tenths);
        p->setTargetPosition(c.target, c.angle);
        EXPECT_NEAR(p->getGhostPosition().x, c.ghost.x, 1e-3f);
        EXPECT_NEAR(p->getGhostPosition().y, c.ghost.y, 1e-3f);
        EXPECT_EQ(p->getPosition(), c.position);
    }
}

// The heading comes from the rules' rounded degree factor, not pi/180 (a 135 degree ghost is
// not even symmetric), and is pinned to the bit like the rest of the movement arithmetic.
TEST_F(PlayerTest, GhostLiesAlongTheRulesHeadingToTheBit) {
    struct Case {
        int16_t angle;
        Vec2 ghost;
    };
    const Case cases[] = {
        {30, {17.320507f, 10.0000038f}},
        {135, {-14.1421499f, 14.1421223f}},
        {-150, {-17.3205204f, -9.99997997f}},
        {170, {-19.6961594f, 3.47293782f}},
    };
    for (const Case& c : cases) {
        Player* p = spawn();
        p->setSpeedMultiplier(10);
        p->setTargetPosition(Vec2{0, 0}, c.angle);
        // Compared exactly on purpose. A different degree factor or another order of the
        // arithmetic would change the last digits, and a tolerance would hide that.
        EXPECT_EQ(p->getGhostPosition().x, c.ghost.x) << c.angle;
        EXPECT_EQ(p->getGhostPosition().y, c.ghost.y) << c.angle;
    }
}

TEST_F(PlayerTest, AGhostMoreThan64AwayPullsThePlayerByTheGapPerSecond) {
    Player* p = spawn();
    // 20 tenths: 400 units per second, so the ghost 0.1 s ahead is 40 away: no pull.
    p->setSpeedMultiplier(20);
    p->setTargetPosition(Vec2{0, 0}, 0);
    p->update(0.1f, 1.0f, 0.0f);
    EXPECT_EQ(p->getPosition(), (Vec2{40, 0}));
    EXPECT_EQ(p->getGhostPosition(), (Vec2{80, 0}));

    // 40 tenths: the ghost is 80 ahead (above 64), so after moving 80 the player closes
    // 80 x 0.1 of the remaining gap of 80.
    Player* q = spawn();
    q->setSpeedMultiplier(40);
    q->setTargetPosition(Vec2{0, 0}, 0);
    q->update(0.1f, 1.0f, 0.0f);
    EXPECT_EQ(q->getGhostPosition(), (Vec2{160, 0}));
    // 80 from moving plus 8 from the pull makes 88. The ghost keeps its own course and is not
    // drawn back towards the player.
    EXPECT_NEAR(q->getPositionX(), 88.0f, 1e-3f);
    EXPECT_EQ(q->getPositionY(), 0.0f);
}

TEST_F(PlayerTest, SpeedMultiplierIsInTenthsAndRetunesTheTrailFade) {
    Player* p = spawn();
    // Negative tenths are kept as they are, not clamped to 0.
    p->setSpeedMultiplier(-5);
    EXPECT_FLOAT_EQ(p->getSpeedMultiplier(), -0.5f);
    p->setSpeedMultiplier(10); // no trail yet: nothing else happens
    p->initStreak(world);
    iocore::Streak* trail = p->getStreak();
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(trail->getParent(), world);
    // The rate is the reciprocal of the fade time in seconds, so a lower rate means a longer
    // trail.
    EXPECT_FLOAT_EQ(trail->getFadeRate(), 1.0f / 5.0f); // created with a 5 s fade
    trail->update(1.0f);
    EXPECT_FLOAT_EQ(trail->getFadeRate(), 1.0f / 5.0f); // no transition yet

    // Radius 32. Boosting at 1.6: x = 32 / 320 x 2.5 + 0.2 = 0.45 s; the rate goes to 1 / x
    // within 0.01 s. Released at 1.0: x = 32 / 200 x 2.5 + 0.2 = 0.6 s; the rate goes to 20
    // over x seconds.
    struct Step {
        const char* what;
        bool boost;
        int8_t tenths; // 0: keep
        float dt;
        float rate;
    };
    const float boosted = 1.0f / 0.45f;
    // Half of the 0.01 s boost transition gives 0.2 + (2.222 - 0.2) / 2 = 1.211. Half of the 0.6 s
    // release gives 2.222 + (20 - 2.222) / 2 = 11.111. The long steps at the end of each phase
    // show that the rate stays on its target without overshooting.
    const Step steps[] = {
        {"boost starts", true, 16, 0.005f, 0.2f + (boosted - 0.2f) * 0.5f},
        {"boost settled", true, 0, 0.01f, boosted},
        {"boost held", true, 0, 1.0f, boosted},
        {"released, half way", false, 10, 0.3f, boosted + (20.0f - boosted) * 0.5f},
        {"released, done", false, 0, 0.3f, 20.0f},
        {"released, stays", false, 0, 1.0f, 20.0f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.boost)
            p->setFlag(BOOST);
        else
            p->clearFlag(BOOST);
        // The flag is already in place when the multiplier changes. Steps with 0 tenths skip this
        // call, so the transition begun earlier simply carries on.
        if (s.tenths) p->setSpeedMultiplier(s.tenths);
        p->update(s.dt, 1.0f, 0.0f);
        EXPECT_NEAR(trail->getFadeRate(), s.rate, 1e-3f);
    }
    // The trail follows the player and is as wide as the player.
    EXPECT_EQ(trail->getPosition(), p->getPosition());
    // Twice the radius of 32.
    EXPECT_FLOAT_EQ(trail->getStroke(), 64.0f);
}

TEST_F(PlayerTest, StreakTransitionOfNoDurationArrivesAtOnceAndANanTargetIsIgnored) {
    iocore::Streak* trail = iocore::Streak::create(10.0f, engine::Color3B{1, 2, 3});
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(trail->getColor(), (engine::Color3B{1, 2, 3}));
    EXPECT_FALSE(trail->isUpdateScheduled()); // only its owner advances it
    // A duration of 0 must not lead to a division by zero; the next update, however short, lands
    // on the target.
    trail->transitionFadeRate(4.0f, 0.0f);
    trail->update(0.001f);
    EXPECT_FLOAT_EQ(trail->getFadeRate(), 4.0f);
    // A NaN taken as target would spread into the rate and stay there, so the rate reached before
    // has to survive.
    trail->transitionFadeRate(std::nanf(""), 1.0f);
    trail->update(0.5f);
    EXPECT_FLOAT_EQ(trail->getFadeRate(), 4.0f);
}

// The active count is the number of slots in use, held between 0 and 3. The dropped count is the
// shown slot: a recharge moves it on by one, and it returns to 0 when the last slot in use comes
// back.
TEST_F(PlayerTest, BombSlotsStayInRange) {
    Player* p = spawn();
    struct Step {
        const char* what;
        int op; // +n / -n: incActiveBombs(n); 0: popActiveBomb
        int32_t active;
        int32_t dropped;
    };
    const Step steps[] = {
        {"first drop", 1, 1, 0},
        {"second drop", 1, 2, 0},
        {"third drop", 1, 3, 0},
        {"fourth is clamped", 1, 3, 0},
        {"recharge of three", 0, 2, 1},
        {"recharge of two", 0, 1, 2},
        {"last recharge resets the shown slot", 0, 0, 0},
        {"a recharge with none in use stays at zero", 0, 0, 1},
        {"a large negative count is clamped", -10, 0, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.op == 0)
            p->popActiveBomb();
        else
            p->incActiveBombs(s.op);
        EXPECT_EQ(p->getActiveBombsCount(), s.active);
        EXPECT_EQ(p->getDroppedBombsCount(), s.dropped);
        // Slots going and coming back are no drops: only the drop rule counts them.
        EXPECT_EQ(p->getBombCounter(), 0);
    }

    // The shown slot wraps at the slot count.
    Player* q = spawn();
    // Here two slots are still in use when the shown slot passes 2, so its return to 0 comes from
    // the wrap and not from the reset on the last recharge.
    q->incActiveBombs(3);
    q->popActiveBomb(); // 1
    q->popActiveBomb(); // 2
    q->incActiveBombs(2);
    q->popActiveBomb(); // 3 wraps to 0
    EXPECT_EQ(q->getDroppedBombsCount(), 0);
    EXPECT_EQ(q->getActiveBombsCount(), 2);
}

// Timers form a queue in which just the front one advances: 0.75 + 0.5 gives 1.25 while the second
// stays at 0. Popping drops the front timer and frees a slot, so the next recharge starts from
// zero. With an empty queue, peeking gives 0 and advancing does nothing.
TEST_F(PlayerTest, RechargeTimersRunFrontFirst) {
    Player* p = spawn();
    EXPECT_FALSE(p->hasActiveBombs());
    EXPECT_EQ(p->activeBombsPeekTop(), 0.0f);
    p->updateActiveBombTimer(1.0f); // nothing to advance
    EXPECT_EQ(p->activeBombsPeekTop(), 0.0f);

    p->incActiveBombs(2);
    p->pushActiveBomb();
    p->pushActiveBomb();
    EXPECT_TRUE(p->hasActiveBombs());
    p->updateActiveBombTimer(0.75f);
    p->updateActiveBombTimer(0.5f);
    EXPECT_FLOAT_EQ(p->activeBombsPeekTop(), 1.25f);
    p->popActiveBomb();
    EXPECT_EQ(p->activeBombsPeekTop(), 0.0f); // the second timer has not run
    EXPECT_EQ(p->getBombTimerCount(), 1u);
    p->popActiveBomb();
    EXPECT_FALSE(p->hasActiveBombs());
}

TEST_F(PlayerTest, SetAngleTurnsTheBodyTo90MinusTheAngleFasterWhileBoosting) {
    struct Case {
        int16_t angle;
        bool boost;
        float rotation;
    };
    const Case cases[] = {
        {90, false, 0}, {90, true, 0}, {0, false, 90}, {-90, true, 180}, {180, false, -90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << (c.boost ? " boosting" : ""));
        Player* p = spawn();
        // Without this wait the turn begun in spawn() would still be running and the timings
        // measured below would mean nothing.
        run(0.2f); // finish the turn of spawn()
        if (c.boost) p->setFlag(BOOST);
        p->setAngle(c.angle);
        EXPECT_EQ(static_cast<int16_t>(p->getAngle()), c.angle);
        run(0.15f);
        const float after015 = p->getSprite()->getRotation();
        run(0.05f);
        const float after020 = p->getSprite()->getRotation();
        auto sameHeading = [](float a, float b) {
            // Rotations are compared modulo 360, since a turn may end on an equal heading such as
            // 270 instead of -90.
            return std::fabs(std::remainder(a - b, 360.0f)) < 1e-3f;
        };
        EXPECT_TRUE(sameHeading(after020, c.rotation)) << after020;
        // Boosting completes the turn in 0.15 s, walking takes 0.2 s.
        if (c.boost) {
            EXPECT_TRUE(sameHeading(after015, c.rotation)) << after015;
        } else if (!sameHeading(c.rotation, 90.0f)) {
            // At 0.15 s a walking turn must still be under way. A target of 90 is left out because
            // spawn() already left the body there, so there is no turn to observe.
            EXPECT_FALSE(sameHeading(after015, c.rotation)) << after015;
        }
    }
    // Negative angles travel as their unsigned 16-bit pattern.
    Player* p = spawn();
    p->setAngle(-90);
    // 65536 - 90 = 65446. Code that needs the sign has to cast back to int16_t, as the check in
    // the loop does.
    EXPECT_EQ(p->getAngle(), 65446);
}

// A hidden creature faces its new way at once, also when a turn it began while seen is still
// running: that turn is stopped, not left to swing the body back.
TEST_F(PlayerTest, HiddenCreatureFacesAtOnceAndStopsATurnBegunWhileSeen) {
    Player* p = spawn();
    run(0.2f);      // finish the turn of spawn()
    p->setAngle(0); // seen: a turn towards 90 degrees of rotation begins
    run(0.05f);
    p->setVisible(false);
    p->setAngle(90);
    // 90 - 90 = 0, reached without a frame being run. Had the earlier turn been left running, the
    // 0.2 s that follow would bring the body back to 90.
    EXPECT_FLOAT_EQ(p->getSprite()->getRotation(), 0.0f);
    run(0.2f);
    EXPECT_FLOAT_EQ(p->getSprite()->getRotation(), 0.0f) << "the earlier turn was stopped";
    p->setAngle(-90); // nothing running now
    EXPECT_FLOAT_EQ(p->getSprite()->getRotation(), 180.0f);
    run(0.2f);
    EXPECT_FLOAT_EQ(p->getSprite()->getRotation(), 180.0f);
}

TEST_F(PlayerTest, SetSpriteBuildsBodyFeetAndARandomFacing) {
    SkinSheet sheet("player_look");
    catalogue.push("Tab", Mission{0, sheet.skin(4, 0, {10, 20, 30}), "", 0, 0});
    std::srand(12345);
    // Created directly because spawn() would overwrite the random facing that is checked here.
    Player* p = Player::create(1, "Zorvo");
    p->setSprite(sheet.skin(4, 0, {10, 20, 30}), catalogue, iocore::CRandom::shared());

    engine::Sprite* body = p->getSprite();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->getParent(), p);
    EXPECT_EQ(body->getLocalZOrder(), 0);
    EXPECT_EQ(body->getContentSize().width, SkinSheet::BODY_WIDTH);
    const int16_t angle = static_cast<int16_t>(p->getAngle());
    EXPECT_GE(angle, -180);
    EXPECT_LT(angle, 180);
    // The first facing is applied at once, with no turn to wait for.
    EXPECT_FLOAT_EQ(body->getRotation(), 90.0f - angle);
    EXPECT_EQ(p->getSkin().id, 4);
    EXPECT_EQ(p->getSkin().streak, (engine::Color3B{10, 20, 30}));
    EXPECT_EQ(p->getRadius(), Config::BASE_SIZE);

    ASSERT_NE(p->getFeetNode(), nullptr);
    EXPECT_EQ(p->getFeetNode()->getLocalZOrder(), -1);
    ASSERT_EQ(p->getFeet().size(), 4u);
    const float reach = (SkinSheet::BODY_WIDTH - 220.0f) * 0.5f;
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        engine::Sprite* foot = p->getFeet()[i];
        EXPECT_EQ(foot->getParent(), p->getFeetNode());
        EXPECT_EQ(foot->getContentSize().width, SkinSheet::FOOT_WIDTH);
        EXPECT_EQ(foot->getAnchorPoint(), (Vec2{0.5f, 0.0f}));
        // The feet stand at 45, 135, 225 and 315 degrees around the centre. The last two lie below
        // it and are mirrored vertically, which is the -1 in the scale check.
        const float a = static_cast<float>(i) * 0.25f * 6.2831855f + 3.1415927f / 4.0f;
        EXPECT_NEAR(foot->getPositionX(), std::cos(a) * reach, 1e-3f);
        EXPECT_NEAR(foot->getPositionY(), std::sin(a) * reach, 1e-3f);
        EXPECT_EQ(foot->getScaleX(), 1.0f);
        EXPECT_EQ(foot->getScaleY(), i < 2 ? 1.0f : -1.0f);
    }

    // Dressing again replaces the look instead of adding a second body.
    const size_t children = p->getChildrenCount();
    // The body and feet of the first look have to be removed, or the child count would grow with
    // each change of skin.
    p->setSprite(sheet.skin(4), catalogue, iocore::CRandom::shared());
    EXPECT_EQ(p->getChildrenCount(), children);
    EXPECT_EQ(p->getFeet().size(), 4u);
}

TEST_F(PlayerTest, FeetFollowTheBodyAndStepWithSpeedAndTime) {
    SkinSheet sheet("player_feet");
    catalogue.push("Tab", Mission{0, sheet.skin(4), "", 0, 0});
    Player* p = spawn(sheet.skin(4));
    auto footRotations = [&] {
        std::vector<float> r;
        for (engine::Sprite* foot : p->getFeet()) r.push_back(foot->getRotation());
        return r;
    };
    // Standing still at time 0: s1 = sin(-pi/4) x 20, s2 = sin(3pi/4) x 20.
    p->update(0.0f, 1.0f, 0.0f);
    const float s = std::sin(3.1415927f / 4.0f) * 20.0f;
    const std::vector<float> still = footRotations();
    ASSERT_EQ(still.size(), 4u);
    // With s about 14.14 the four feet stand at 15.86, -44.14, 44.14 and -15.86 degrees.
    const float expected[4] = {-s + 30, -s - 30, s + 30, s - 30};
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(still[i], expected[i], 1e-3f);
    // The turn from spawn() has not run yet, so this compares the rotation of the moment: the feet
    // node copies the body on update instead of turning on its own.
    EXPECT_EQ(p->getFeetNode()->getRotation(), p->getSprite()->getRotation());

    // The multiplier scales the time inside the swing, so at 0 the clock has no effect; at 10
    // tenths the same time of 3 s moves the feet.
    p->update(0.0f, 1.0f, 3.0f);
    EXPECT_EQ(footRotations(), still); // a multiplier of 0 holds still whatever the time

    p->setSpeedMultiplier(10);
    p->update(0.0f, 1.0f, 3.0f);
    EXPECT_NE(footRotations(), still);
}

TEST_F(PlayerTest, MissingPicturesFallBackToADefaultLookOrAnEmptyBody) {
    SkinSheet sheet("player_fallback");
    Skin broken;
    broken.id = 5;
    broken.path = "player_fallback_missing.json";
    broken.frame = "nothing.png";
    broken.foot = "nothing_foot.png";
    catalogue.push("Tab", Mission{0, broken, "", 0, 0});

    {
        // Neither the skin nor any default look can be drawn: an empty body, still sized.
        Player* p = Player::create(1, "Zorvo");
        p->setSprite(broken, catalogue, iocore::CRandom::shared());
        ASSERT_NE(p->getSprite(), nullptr);
        EXPECT_EQ(p->getSprite()->getContentSize().width, 0.0f);
        EXPECT_EQ(p->getFeet().size(), 4u);
        EXPECT_EQ(p->getRadius(), Config::BASE_SIZE);
        // With nothing to fall back on, the player keeps the skin it asked for, even though it
        // could not be drawn.
        EXPECT_EQ(p->getSkin().id, 5);
        p->setMass(72340);
        EXPECT_EQ(p->getRadius(), 84);
        // An empty body has width 0, and dividing the radius by half of that would give infinity.
        // The scale must stay finite so that later updates work.
        EXPECT_TRUE(std::isfinite(p->getSprite()->getScale()));
        p->update(0.1f, 1.0f, 0.0f);
    }

    // The default look is added after the block above, which needs a catalogue with nothing to
    // fall back on.
    Skin look = sheet.skin(0);
    look.streak = {9, 8, 7};
    catalogue.pushDefaultSkin(look);
    struct Case {
        const char* what;
        Skin skin;
    };
    const Case cases[] = {{"a skin whose picture is missing", broken},
                          {"no particular skin", Skin{}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Player* p = Player::create(1, "Zorvo");
        p->setSprite(c.skin, catalogue, iocore::CRandom::shared());
        EXPECT_EQ(p->getSprite()->getContentSize().width, SkinSheet::BODY_WIDTH);
        // The player's skin record becomes the default look's, so the body, feet and trail colour
        // all come from one skin.
        EXPECT_EQ(p->getSkin().frame, look.frame);
        EXPECT_EQ(p->getSkin().streak, look.streak); // the trail is the default look's too
        EXPECT_EQ(p->getFeet()[0]->getContentSize().width, SkinSheet::FOOT_WIDTH);
    }
}

TEST_F(PlayerTest, NameLabelFontShrinksWithLongerNames) {
    SkinSheet sheet("player_label");
    ASSERT_TRUE(sheet.addCopy(std::string(ZORVO_SOURCE_DIR) + "/resources/fonts/" + Res::MAIN_FONT,
                              Res::MAIN_FONT));
    catalogue.push("Tab", Mission{0, sheet.skin(4), "", 0, 0});
    struct Case {
        std::string name;
        float fontSize;
    };
    const Case cases[] = {{"Abcde", 333.33334f}, {"Abcdefghijklmnop", 182.35294f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player* p = spawn(sheet.skin(4), c.name);
        engine::Label* label = p->getNameLabel();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getString(), c.name);
        EXPECT_NEAR(label->getFontSize(), c.fontSize, 1e-2f);
        EXPECT_EQ(label->getLocalZOrder(), 2);
        // The label starts at scale 0 and needs run() to become visible. Its final scale is a
        // fifth of the body's, so the large font size shrinks in proportion to the player.
        EXPECT_EQ(label->getScale(), 0.0f); // grows in over 0.2 s
        run(0.2f);
        EXPECT_FLOAT_EQ(label->getScale(), p->getSprite()->getScale() / 5.0f);
    }
}

// setInDanger changes the tint and counts an escape when the danger ends, while markInDanger sets
// the mark that isInDanger reads. The two are kept apart, so neither call stands in for the other.
TEST_F(PlayerTest, DangerTintsTheBodyAndEachEscapeIsCounted) {
    Player* p = spawn();
    p->setInDanger(true);
    EXPECT_EQ(p->getSprite()->getColor(), (engine::Color3B{212, 141, 169}));
    EXPECT_EQ(p->getEscapeCounter(), 0);
    EXPECT_FALSE(p->isInDanger()); // the look does not set the bomb pass's mark
    p->setInDanger(false);
    EXPECT_EQ(p->getSprite()->getColor(), engine::Color3B::WHITE);
    EXPECT_EQ(p->getEscapeCounter(), 1);
    p->markInDanger(true);
    EXPECT_TRUE(p->isInDanger());
}

TEST_F(PlayerTest, FlagsSetClearAndTestEveryBit) {
    Player* p = spawn();
    p->setFlag(BOOST);
    p->setFlag(static_cast<uint8_t>(Config::FLAG_SPEED_REDUC));
    // The two flags are separate bits that together make 6. Clearing one leaves the other set, and
    // testing for 6 then fails because one of its bits is missing.
    EXPECT_EQ(p->getFlags(), 6);
    EXPECT_TRUE(p->hasFlag(6));
    p->clearFlag(BOOST);
    EXPECT_FALSE(p->hasFlag(BOOST));
    EXPECT_FALSE(p->hasFlag(6)); // every bit must be set
    p->setFlags(0);
    EXPECT_EQ(p->getFlags(), 0);
}

TEST_F(PlayerTest, CrownSitsOnTheBodyWhileWornAndAMissingPictureIsHarmless) {
    SkinSheet sheet("player_crown");
    catalogue.push("Tab", Mission{0, sheet.skin(4), "", 0, 0});
    Player* bare = spawn();
    bare->initializeCrown(); // no crown picture anywhere yet
    // Wearing the crown is a state of its own and holds even when there is no picture to show.
    EXPECT_TRUE(bare->hasCrown());
    bare->destroyCrown();
    EXPECT_FALSE(bare->hasCrown());

    // Added after the first half, which relies on the picture being absent.
    sheet.addPicture("crown.png", 100, 60);
    Player* p = spawn(sheet.skin(4));
    // Counted before the crown goes on, so the checks below see one node added, and the same
    // number as before once it is taken off.
    const size_t bodyChildren = p->getSprite()->getChildrenCount();
    p->initializeCrown();
    p->initializeCrown(); // wearing it twice adds no second crown
    ASSERT_TRUE(p->hasCrown());
    ASSERT_EQ(p->getSprite()->getChildrenCount(), bodyChildren + 1);
    engine::Node* crown = p->getSprite()->getChildren().back();
    EXPECT_EQ(crown->getLocalZOrder(), 1);
    EXPECT_FLOAT_EQ(crown->getRotation(), 180.0f);
    const float h = SkinSheet::BODY_HEIGHT;
    EXPECT_EQ(crown->getPosition(), (Vec2{h / 2 - 50.0f, h / 2 + 90.0f}));
    p->destroyCrown();
    EXPECT_FALSE(p->hasCrown());
    EXPECT_EQ(p->getSprite()->getChildrenCount(), bodyChildren);
}

TEST_F(PlayerTest, DeathEffectEndsWithBurstFoodAndLeavingTheScene) {
    SkinSheet sheet("player_death");
    catalogue.push("Tab", Mission{0, sheet.skin(4, 0, {255, 0, 51}), "", 0, 0});
    Player* p = spawn(sheet.skin(4, 0, {255, 0, 51}));
    p->retain(); // as the registry would, until the checks are done
    p->setMass(72340);
    p->initStreak(world);
    iocore::Streak* trail = p->getStreak();
    // The trail leaves the world together with the player, and this reference keeps it alive so
    // that its missing parent can be checked.
    trail->retain();

    int calls = 0;
    uint16_t droppedRadius = 0;
    int32_t droppedFood = 0;
    engine::Node* burst = nullptr;
    Vec2 burstAt;
    engine::Color4F burstColour;
    int16_t burstSize = 0;
    p->kill();
    EXPECT_TRUE(p->isDead());
    // The effect takes two callbacks: one receives the radius and food units to drop, the other
    // builds the burst node. The effect itself then adds the returned node to the world, one step
    // above the player.
    p->playDeathEffect(
        world, Vec2{100, 50},
        [&](uint16_t radius, int32_t food) {
            ++calls;
            droppedRadius = radius;
            droppedFood = food;
        },
        [&](Vec2 at, engine::Color4F colour, int16_t size) {
            burstAt = at;
            burstColour = colour;
            burstSize = size;
            burst = engine::Node::create();
            return burst;
        });

    // At 0.25 s nothing has been dropped and the body is still in the world. By 0.55 s the effect
    // is over and everything has happened once.
    run(0.25f);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(p->getParent(), world);
    run(0.3f);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(droppedRadius, 84);
    // Integer division: 72340 / 400 is 180.85 and drops to 180 units.
    EXPECT_EQ(droppedFood, 72340 / 400);
    EXPECT_EQ(p->getPosition(), (Vec2{100, 50}));
    EXPECT_EQ(p->getScale(), 0.0f);
    EXPECT_EQ(p->getParent(), nullptr);
    EXPECT_EQ(trail->getParent(), nullptr); // the trail went with it
    EXPECT_EQ(p->getStreak(), nullptr);
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(burst->getParent(), world);
    EXPECT_EQ(burst->getLocalZOrder(), p->getLocalZOrder() + 1);
    EXPECT_EQ(burstAt, (Vec2{100, 50}));
    // The burst takes the skin's trail colour with its bytes scaled to 0..1, so 51 becomes 51 /
    // 255 = 0.2.
    EXPECT_EQ(burstColour, (engine::Color4F{1.0f, 0.0f, 0.2f, 1.0f}));
    EXPECT_EQ(burstSize, 84);

    trail->release();
    p->release();
}

TEST_F(PlayerTest, DeathEffectWithoutABurstOrCallbackStillLeaves) {
    Player* p = spawn();
    // The drop callback is null and no burst builder is given. Both must be checked before they
    // are called, and the player still has to leave the world.
    p->playDeathEffect(world, Vec2{0, 0}, nullptr);
    run(0.55f);
    EXPECT_EQ(world->getChildrenCount(), 0u);
}

TEST_F(PlayerTest, RemovingThePlayerTakesItsTrailOutOfTheWorld) {
    Player* p = spawn();
    p->initStreak(world);
    // The player and its trail are siblings under the world.
    ASSERT_EQ(world->getChildrenCount(), 2u);
    p->initStreak(world); // a second trail replaces the first
    EXPECT_EQ(world->getChildrenCount(), 2u);
    // Removing a node takes its children along but not its siblings, so the player has to remove
    // the trail itself when it leaves.
    p->removeFromParent();
    EXPECT_EQ(world->getChildrenCount(), 0u);
}
