#include "game/ui/UserInterface.h"

#include "tests/game/ui/HudFixture.h"

#include "engine/input/EventListener.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Label.h"
#include "engine/scene/ProgressBar.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Button.h"
#include "game/app/Locater.h"
#include "game/ui/Dialog.h"
#include "game/ui/KeyHints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using engine::Button;
using engine::Vec2;
using hudtest::EPS;
using hudtest::HudTest;
using Phase = engine::Widget::TouchEventType;

namespace {

// ---- steering ----

TEST_F(HudTest, TouchWithoutMovingKeepsTheHeading) {
    hud->setInputAngle(45);
    ASSERT_EQ(hud->getInputAngle(50), 45);
    const Vec2 knob = hud->getKnobOffset();
    const Vec2 where(300.0f, 500.0f);
    EXPECT_TRUE(dispatcher()->dispatchTouchBegan(where));
    // The ring comes to the finger so that the knob lies under it.
    EXPECT_NEAR(hud->getRingPosition().x, where.x - knob.x, EPS);
    EXPECT_NEAR(hud->getRingPosition().y, where.y - knob.y, EPS);
    dispatcher()->dispatchTouchEnded(where);
    EXPECT_EQ(hud->getInputAngle(50), 45);
    EXPECT_EQ(hud->getKnobOffset(), knob);
}

TEST_F(HudTest, DragMovesTheKnobUpTo153_6ThenDragsTheRing) {
    const Vec2 start(300.0f, 400.0f);
    dispatcher()->dispatchTouchBegan(start);
    // Small steps to 300 units right: the knob stops at 153.6 and the ring follows.
    for (int i = 1; i <= 750; ++i)
        dispatcher()->dispatchTouchMoved(start + Vec2(0.4f * static_cast<float>(i), 0.0f));
    EXPECT_NEAR(hud->getRingPosition().x - start.x, 146.4f, 0.01f);
    EXPECT_NEAR(hud->getKnobOffset().x, 153.6f, 0.01f);
    EXPECT_EQ(hud->getInputAngle(10), 0);

    // Back left to 100 units from the start lies inside the ring: heading flips, ring stays.
    const Vec2 ring = hud->getRingPosition();
    dispatcher()->dispatchTouchMoved(start + Vec2(100.0f, 0.0f));
    EXPECT_EQ(hud->getRingPosition(), ring);
    EXPECT_EQ(hud->getInputAngle(10), 180);

    // One jump far outside moves the ring by the jump and keeps the previous offset.
    const Vec2 offset = hud->getKnobOffset();
    const Vec2 far = start + Vec2(100.0f, 900.0f);
    dispatcher()->dispatchTouchMoved(far);
    EXPECT_NEAR(hud->getKnobOffset().x, offset.x, EPS);
    EXPECT_NEAR(hud->getKnobOffset().y, offset.y, EPS);
    EXPECT_NEAR(hud->getRingPosition().x, far.x - offset.x, EPS);
    EXPECT_NEAR(hud->getRingPosition().y, far.y - offset.y, EPS);
    dispatcher()->dispatchTouchEnded(far);
    EXPECT_NEAR(hud->getKnobOffset().x, offset.x, EPS); // lifting keeps the heading
}

// A desktop pointer steers without a press: the creature (at the screen centre) heads for it.
// A held drag works the joystick instead and the hover is not heard meanwhile; released, the
// heading stays until the pointer moves again.
TEST_F(HudTest, ThePointerSteersWithoutAPressAndADragStillWorksTheJoystick) {
    const Vec2 centre = hud->getScreenCentre();
    struct Case {
        Vec2 offset;
        int degrees;
    };
    for (const Case& c :
         {Case{{300, 0}, 0}, Case{{0, 200}, 90}, Case{{-40, -40}, -135}, Case{{-500, 1}, 180}}) {
        dispatcher()->dispatchMouseMove(centre + c.offset);
        EXPECT_EQ(hud->getInputAngle(50), c.degrees) << c.offset.x << ", " << c.offset.y;
        // Never further than a finger could hold the knob.
        EXPECT_LE(hud->getKnobOffset().length(), 153.6f + EPS);
    }
    // On the creature itself (the dead zone) the heading stays.
    dispatcher()->dispatchMouseMove(centre + Vec2(3.0f, -4.0f));
    EXPECT_EQ(hud->getInputAngle(50), 180);

    // A press lands the knob under the pointer and the heading stays; the drag steers.
    const Vec2 at = centre + Vec2(0.0f, 150.0f);
    dispatcher()->dispatchMouseMove(at);
    ASSERT_EQ(hud->getInputAngle(50), 90);
    dispatcher()->dispatchTouchBegan(at);
    EXPECT_EQ(hud->getInputAngle(50), 90);
    dispatcher()->dispatchTouchMoved(at + Vec2(120.0f, -150.0f));
    const int dragged = hud->getInputAngle(50);
    EXPECT_NE(dragged, 90);
    dispatcher()->dispatchMouseMove(centre + Vec2(0.0f, -300.0f)); // not while held
    EXPECT_EQ(hud->getInputAngle(50), dragged);
    dispatcher()->dispatchTouchEnded(at + Vec2(120.0f, -150.0f));
    EXPECT_EQ(hud->getInputAngle(50), dragged);
    dispatcher()->dispatchMouseMove(centre + Vec2(0.0f, -300.0f));
    EXPECT_EQ(hud->getInputAngle(50), -90);

    // With the exit question open the pointer goes to its buttons, not to steering.
    hud->showExitDialog();
    dispatcher()->dispatchMouseMove(centre + Vec2(300.0f, 0.0f));
    EXPECT_EQ(hud->getInputAngle(50), -90);
}

TEST_F(HudTest, KeyHintsNameTheKeysBesideTheirButtonsOnlyWhenAsked) {
    EXPECT_EQ(hud->getKeyHints(), nullptr) << "off unless a desktop window asks";
    UserInterface::setKeyHintsShown(true);
    UserInterface* desktop = UserInterface::create();
    UserInterface::setKeyHintsShown(false);
    ASSERT_NE(desktop, nullptr);
    scene->addChild(desktop);
    KeyHints* hints = desktop->getKeyHints();
    ASSERT_NE(hints, nullptr);
    struct Case {
        engine::Label* hint;
        engine::Button* button;
        const char* key;
    };
    for (const Case& c : {Case{hints->getBombHint(), desktop->getBombButton(), "Space"},
                          Case{hints->getBoostHint(), desktop->getBoostButton(), "Shift"},
                          Case{hints->getExitHint(), desktop->getExitButton(), "Esc"}}) {
        ASSERT_NE(c.hint, nullptr) << c.key;
        EXPECT_EQ(c.hint->getString(), c.key);
        const engine::Rect hint = c.hint->getBoundingBox();
        const engine::Rect button = c.button->getBoundingBox();
        // Right beside its button, never on it, and on the screen.
        EXPECT_FALSE(hint.intersectsRect(button)) << c.key;
        const float gap =
            std::max({hint.getMinY() - button.getMaxY(), hint.getMinX() - button.getMaxX(), 0.0f});
        EXPECT_LT(gap, 20.0f) << c.key;
        EXPECT_GE(hint.getMinX(), 0.0f);
        EXPECT_LE(hint.getMaxX(), 1280.0f);
        EXPECT_LE(hint.getMaxY(), 720.0f);
    }
    // The first match's hint speaks of the pointer there, not of a thumb.
    desktop->displayControlHint();
    ASSERT_NE(desktop->getHintLabel(), nullptr);
    EXPECT_EQ(desktop->getHintLabel()->getString(), "Point where you want to go");
    // They follow their buttons to a resized window's corners.
    director->setFrameSize(2560.0f, 1080.0f);
    director->step(0.0f);
    EXPECT_NEAR(hints->getBombHint()->getPositionX(),
                desktop->getBombButton()->getBoundingBox().getMidX(), 0.5f);
}

TEST_F(HudTest, InputAngleIsTheKnobDirectionInWholeDegreesAndPlacesTheArrow) {
    struct Case {
        Vec2 move;
        int angle;
    };
    const Case cases[] = {
        {{-1.0f, -1.0f}, -135}, // not 225
        {{1.0f, 0.0f}, 0},      {{0.0f, 2.0f}, 90}, {{-3.0f, 0.0f}, 180},
        {{0.0f, -0.5f}, -90},   {{10.0f, 1.0f}, 6}, // 5.71 rounds up
        {{-1.0f, 1.0f}, 135},
    };
    const Vec2 centre = hud->getScreenCentre();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        // Any offset, however short, steers: there is no dead zone.
        const Vec2 start(200.0f, 500.0f);
        dispatcher()->dispatchTouchBegan(start);
        dispatcher()->dispatchTouchMoved(start + c.move);
        dispatcher()->dispatchTouchEnded(start + c.move);
        ASSERT_EQ(hud->getInputAngle(80), c.angle);
        const engine::Sprite* arrow = hud->getDirectionArrow();
        const Vec2 expected = centre + c.move.getNormalized() * 80.0f;
        EXPECT_NEAR(arrow->getPositionX(), expected.x, EPS);
        EXPECT_NEAR(arrow->getPositionY(), expected.y, EPS);
        EXPECT_FLOAT_EQ(arrow->getRotation(), static_cast<float>(-c.angle));
        // Reset the knob for the next case.
        hud->getKnob()->setPosition(Vec2::ZERO);
    }
    EXPECT_EQ(hud->getInputAngle(80), 0); // no offset: 0, arrow at the centre
    EXPECT_EQ(hud->getDirectionArrow()->getPosition(), centre);
}

TEST_F(HudTest, SetInputAnglePointsTheJoystick) {
    for (short degrees : {short(0), short(90), short(-135), short(179), short(-30)}) {
        hud->setInputAngle(degrees);
        EXPECT_NEAR(hud->getKnobOffset().length(), 1.0f, EPS);
        EXPECT_EQ(hud->getInputAngle(30), degrees);
        const Vec2 point = hud->getTouchPoint() - hud->getScreenCentre();
        EXPECT_NEAR(point.x, hud->getKnobOffset().x, EPS);
        EXPECT_NEAR(point.y, hud->getKnobOffset().y, EPS);
    }
    hud->removeDirectionArrow();
    EXPECT_FALSE(hud->getDirectionArrow()->isVisible());
    hud->spawnDirectionArrow();
    EXPECT_TRUE(hud->getDirectionArrow()->isVisible());
}

// ---- buttons ----

TEST_F(HudTest, ButtonsSitWhereTheLayoutSaysAndTakeTheirOwnTouches) {
    const engine::Size visible = director->getVisibleSize();
    Button* bomb = hud->getBombButton();
    Button* boostButton = hud->getBoostButton();
    EXPECT_EQ(bomb->getPosition(), Vec2(visible.width - 32.0f, 77.0f));
    EXPECT_EQ(bomb->getAnchorPoint(), Vec2(1.0f, 0.0f));
    EXPECT_FLOAT_EQ(bomb->getScale(), 1.5f);
    const engine::Size b = bomb->getContentSize();
    EXPECT_EQ(boostButton->getPosition(),
              Vec2(visible.width - 32.0f - 1.5f * b.width, 77.0f - 0.5f * b.height));
    EXPECT_EQ(hud->getExitButton()->getPosition(), Vec2(12.0f, visible.height - 12.0f));

    // The bomb button swallows its tap: the joystick does not move under it.
    const Vec2 ring = hud->getRingPosition();
    tap(centreOf(bomb));
    EXPECT_EQ(bombs, 1);
    EXPECT_EQ(hud->getRingPosition(), ring);
}

TEST_F(HudTest, BombButtonBrightnessIsOnlyALook) {
    for (bool bright : {false, true, true, false}) {
        hud->enableBombButton(bright);
        EXPECT_EQ(hud->getBombButton()->isBright(), bright);
    }
    // Dimmed is only a look: the tap still goes through.
    hud->enableBombButton(false);
    tap(centreOf(hud->getBombButton()));
    EXPECT_EQ(bombs, 1);
}

TEST_F(HudTest, BoostReportsEveryPhaseOfItsTouch) {
    const Vec2 on = centreOf(hud->getBoostButton());
    dispatcher()->dispatchTouchBegan(on);
    dispatcher()->dispatchTouchMoved(on + Vec2(300.0f, 0.0f)); // slid off: still held
    dispatcher()->dispatchTouchEnded(on + Vec2(300.0f, 0.0f));
    ASSERT_EQ(boost.size(), 3u);
    EXPECT_EQ(boost[0], Phase::BEGAN);
    EXPECT_EQ(boost[1], Phase::MOVED);
    EXPECT_EQ(boost[2], Phase::CANCELED);

    boost.clear();
    tap(on);
    EXPECT_EQ(boost, (std::vector<Phase>{Phase::BEGAN, Phase::ENDED}));
}

TEST_F(HudTest, DisabledButtonsIgnoreTapsAndKeysButAlwaysLetBoostGo) {
    hud->onBoostButtonTouch(Phase::BEGAN); // Shift held before the death
    hud->disableUIButtons();
    tap(centreOf(hud->getBombButton()));
    hud->onBombButtonTapped();
    hud->onBoostButtonTouch(Phase::BEGAN);
    hud->onBoostButtonTouch(Phase::ENDED);
    tap(centreOf(hud->getExitButton()));
    EXPECT_EQ(bombs, 0);
    EXPECT_EQ(boost, (std::vector<Phase>{Phase::BEGAN, Phase::ENDED}));
    EXPECT_EQ(hud->getExitDialog(), nullptr);

    hud->enableUIButtons();
    hud->onBombButtonTapped();
    tap(centreOf(hud->getBombButton()));
    EXPECT_EQ(bombs, 2);
}

// ---- bomb charge bars ----

TEST_F(HudTest, ChargeBarsHangUnderTheCreatureRightmostFirst) {
    const auto& ticks = hud->getBombTicks();
    ASSERT_EQ(ticks.size(), 3u);
    const Vec2 centre = hud->getScreenCentre();
    const float w = ticks[0]->getParent()->getContentSize().width;
    const float expected[] = {centre.x + (w + 14.0f), centre.x, centre.x - (w + 14.0f)};
    for (size_t i = 0; i < ticks.size(); ++i) {
        const engine::Node* tick = ticks[i]->getParent();
        EXPECT_FLOAT_EQ(tick->getPositionX(), expected[i]);
        EXPECT_FLOAT_EQ(tick->getPositionY(), centre.y - 20.0f);
        EXPECT_FLOAT_EQ(ticks[i]->getPercentage(), 100.0f);
        EXPECT_EQ(ticks[i]->getMidpoint(), Vec2(1.0f, 0.5f));
    }

    hud->setActiveBombs(0.5f, 1); // a quarter of the 2 s recharge
    EXPECT_FLOAT_EQ(ticks[1]->getPercentage(), 25.0f);
    hud->setActiveBombs(1.0f, 3); // no such slot
    hud->setActiveBombs(1.0f, -1);
    hud->setActiveBombPositions(40.0f);
    for (const engine::ProgressBar* bar : ticks)
        EXPECT_FLOAT_EQ(bar->getParent()->getPositionY(), centre.y - 50.0f);

    engine::Node* first = ticks[0]->getParent();
    first->retain();
    hud->removeTicks();
    EXPECT_TRUE(hud->getBombTicks().empty());
    EXPECT_EQ(first->getParent(), nullptr);
    first->release();
    hud->setActiveBombs(1.0f, 0); // nothing left to set

    Config::BOMB_MAX_COUNT = 4;
    hud->spawnTicks();
    ASSERT_EQ(hud->getBombTicks().size(), 4u);
    EXPECT_FLOAT_EQ(hud->getBombTicks()[0]->getParent()->getPositionX(),
                    centre.x + 1.5f * (w + 14.0f));
}

// ---- kill toasts ----

TEST_F(HudTest, KillToastGrowsSpinsAndLeavesAfter2_7Seconds) {
    player = Vec2(1000.0f, 1000.0f);
    hud->setScale(2.0f); // zoomed out: world distances halve on screen
    hud->showKillToast(LocalKill{Vec2(1200.0f, 900.0f), 1});
    ASSERT_EQ(hud->getKillToasts().size(), 1u);
    engine::Sprite* skull = hud->getKillToasts()[0].skull;
    EXPECT_EQ(skull->getPosition(), hud->getScreenCentre() + Vec2(100.0f, -50.0f));
    EXPECT_FLOAT_EQ(skull->getScale(), 0.0f);
    EXPECT_EQ(hud->getKillToasts()[0].arrow->getOpacity(), 255);
    EXPECT_EQ(skull->getChildrenCount(), 1u); // a single kill has no count label

    steps(3, 0.1f);
    EXPECT_NEAR(skull->getScale(), 1.0f, EPS);
    EXPECT_NEAR(skull->getRotation(), 720.0f, 0.01f);
    steps(2, 0.1f);
    EXPECT_NEAR(skull->getScale(), 0.5f, EPS);

    // On the screen the arrow is not needed.
    hud->updateSkulls(player);
    EXPECT_EQ(hud->getKillToasts()[0].arrow->getOpacity(), 0);

    skull->retain();
    steps(21, 0.1f); // 2.6 s
    EXPECT_EQ(hud->getKillToasts().size(), 1u);
    steps(2, 0.1f); // 2.8 s
    EXPECT_TRUE(hud->getKillToasts().empty());
    EXPECT_EQ(skull->getParent(), nullptr);
    skull->release();
}

TEST_F(HudTest, OffScreenKillIsPulledToTheEdgeWithItsArrowFromTheNextFrame) {
    player = Vec2(0.0f, 0.0f);
    const Vec2 centre = hud->getScreenCentre();
    // Exactly at the right edge of the screen.
    hud->showKillToast(LocalKill{Vec2(centre.x, 0.0f), 2});
    const UserInterface::KillToast& toast = hud->getKillToasts()[0];
    const float half = toast.skull->getContentSize().width * 0.5f;
    EXPECT_FLOAT_EQ(toast.skull->getPositionX(), 2.0f * centre.x - half);
    EXPECT_FLOAT_EQ(toast.skull->getPositionY(), centre.y);
    EXPECT_EQ(toast.arrow->getOpacity(), 0);
    // Two merged kills: one skull labelled x2.
    bool labelled = false;
    for (engine::Node* child : toast.skull->getChildren())
        if (auto* label = dynamic_cast<engine::Label*>(child))
            labelled = label->getString() == "x2";
    EXPECT_TRUE(labelled);

    hud->updateSkulls(player);
    EXPECT_EQ(toast.arrow->getOpacity(), 255);
    EXPECT_FLOAT_EQ(toast.arrow->getRotation(), 0.0f); // pointing right, at the kill

    // The player walks towards the kill until it is on the screen.
    hud->updateSkulls(Vec2(centre.x, 0.0f));
    EXPECT_EQ(toast.skull->getPosition(), centre);
    EXPECT_EQ(toast.arrow->getOpacity(), 0);
}

// ---- control hint ----

TEST_F(HudTest, ControlHintFadesInTracesTheFigureOfEightAndFadesOut) {
    EXPECT_FALSE(hud->isControlHintShowing());
    hud->displayControlHint();
    ASSERT_TRUE(hud->isControlHintShowing());
    engine::Sprite* sign = hud->getHintSign();
    ASSERT_NE(hud->getHintLabel(), nullptr);
    EXPECT_EQ(hud->getHintLabel()->getString(), "Drag your thumb to move");
    EXPECT_EQ(sign->getOpacity(), 0);
    const Button* boostButton = hud->getBoostButton();
    EXPECT_FLOAT_EQ(sign->getPositionX(),
                    (boostButton->getPositionX() - boostButton->getContentSize().width) * 0.5f);
    EXPECT_FLOAT_EQ(sign->getPositionY(), 160.0f);
    steps(21, 0.1f);
    EXPECT_EQ(sign->getOpacity(), 255);
    EXPECT_EQ(hud->getHintHand()->getOpacity(), 255);

    const engine::Size s = sign->getContentSize();
    const Vec2 centre(s.width * 0.5f, s.height * 0.5f);
    iocore::Time::_time = 0.0f; // k = 1: the right end of the loop
    hud->animateControlHintPointer();
    EXPECT_NEAR(hud->getHintHand()->getPositionX(), s.width / 2.25f + centre.x, EPS);
    EXPECT_NEAR(hud->getHintHand()->getPositionY(), centre.y, EPS);
    iocore::Time::_time = static_cast<float>(M_PI) / 2.0f; // k = 0.5: back at the crossing
    hud->animateControlHintPointer();
    EXPECT_NEAR(hud->getHintHand()->getPositionX(), centre.x, 0.01f);
    EXPECT_NEAR(hud->getHintHand()->getPositionY(), centre.y, 0.01f);

    sign->retain();
    hud->hideControlHint();
    steps(5, 0.1f);
    EXPECT_NEAR(sign->getOpacity(), 128, 2); // halfway through the 1 s fade
    steps(4, 0.1f);
    EXPECT_TRUE(hud->isControlHintShowing());
    steps(2, 0.1f);
    EXPECT_FALSE(hud->isControlHintShowing());
    EXPECT_EQ(sign->getParent(), nullptr);
    EXPECT_EQ(hud->getHintSign(), nullptr);
    sign->release();
}

// ---- missing art ----

class HudWithoutArtTest : public HudTest {
protected:
    void SetUp() override { build(false); }
};

TEST_F(HudWithoutArtTest, EveryPieceWorksWithNoPicturesOrFonts) {
    ASSERT_EQ(hud->getBombTicks().size(), 3u);
    const Vec2 start(300.0f, 300.0f);
    dispatcher()->dispatchTouchBegan(start);
    dispatcher()->dispatchTouchMoved(start + Vec2(-1.0f, -1.0f));
    EXPECT_EQ(hud->getInputAngle(40), -135);
    hud->setActiveBombs(1.0f, 0);
    hud->showKillToast(LocalKill{Vec2(5000.0f, 0.0f), 3});
    hud->updateSkulls(Vec2::ZERO);
    hud->displayControlHint();
    hud->animateControlHintPointer();
    hud->hideControlHint();
    hud->showJoiningDialog();
    hud->hideJoiningDialog();
    hud->showConnectionDialog();
    hud->showDisconnectDialog();
    hud->showReviveDialog();
    hud->updateReviveTimer(1.0f);
    steps(40, 0.1f);
    EXPECT_TRUE(hud->getKillToasts().empty());
    EXPECT_FALSE(hud->isControlHintShowing());
    EXPECT_TRUE(hud->updateReviveTimer(11.0f));
    hud->showExitDialog();
    hud->confirmExit();
    EXPECT_EQ(exits, 1);
    hud->removeTicks();
}

TEST_F(HudTest, DestroyedHudLeavesTheLocatorEmpty) {
    Locater::_ui = hud;
    Locater::_matchHud = hud;
    hud->removeFromParent();
    director->step(0.0f);
    EXPECT_EQ(Locater::_ui, nullptr);
    EXPECT_EQ(Locater::_matchHud, nullptr);
}

} // namespace
