/*
 * Drives the HUD's dialogs through taps, the Back key and direct calls, and checks which dialog is
 * open and how often the exit callback ran. Two clocks are at work: the revive countdown follows
 * the match time passed to updateReviveTimer, while dialog movement and the reveal of the skip
 * button follow director steps. Tests therefore step a few frames before tapping a button in a
 * newly opened dialog. The exit count shows that a match is ended once, even when the same input
 * is repeated.
 */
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

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using engine::Button;
using engine::Vec2;
using hudtest::EPS;
using hudtest::HudTest;
using Phase = engine::Widget::TouchEventType;

namespace {

// The "No" / "Yes" row of an exit dialog, left to right.
std::vector<Button*> alignedButtons(Dialog* dialog) {
    // Collects only buttons two levels down, inside a child of the dialog, and keeps child order,
    // which the callers use as left to right. A button placed directly on the dialog is not found.
    std::vector<Button*> row;
    for (engine::Node* child : dialog->getChildren())
        for (engine::Node* inner : child->getChildren())
            if (auto* button = dynamic_cast<Button*>(inner)) row.push_back(button);
    return row;
}

// The dialogs and the revive offer, on the same HUD fixture.
class HudDialogsTest : public HudTest {};

// ---- revive offer ----

TEST_F(HudDialogsTest, ReviveCountdownRunsTenSecondsOfMatchTimeThenEndsTheMatch) {
    hud->showReviveDialog();
    ASSERT_TRUE(hud->isReviveDialogShowing());
    ASSERT_NE(hud->getReviveTimerBar(), nullptr);
    EXPECT_FALSE(hud->updateReviveTimer(20.0f)); // the first update starts the clock
    EXPECT_FLOAT_EQ(hud->getReviveStartTime(), 20.0f);
    // The clock started at 20, so at 25 five of the ten seconds are gone and the bar stands at 50
    // percent. At 29.9 the offer is still open, and 30 is the first time that ends it.
    EXPECT_FALSE(hud->updateReviveTimer(25.0f));
    EXPECT_FLOAT_EQ(hud->getReviveTimerBar()->getPercentage(), 50.0f);
    EXPECT_FALSE(hud->updateReviveTimer(29.9f));
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(hud->updateReviveTimer(30.0f));
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(hud->isReviveDialogShowing());
    EXPECT_FLOAT_EQ(hud->getReviveTimerBar()->getPercentage(), 0.0f);
    EXPECT_FALSE(hud->getTouchListener()->isRegistered());
    Button* skip = hud->getReviveDialog()->getChildByName<Button>(UserInterface::SKIP_REVIVE_NAME);
    ASSERT_NE(skip, nullptr);
    EXPECT_FALSE(skip->isEnabled());
    // Once the offer has ended, later updates return false and do not call the exit callback
    // again.
    EXPECT_FALSE(hud->updateReviveTimer(31.0f));
    EXPECT_EQ(exits, 1);
}

TEST_F(HudDialogsTest, ReviveNowStopsTheCountdownAndStartsTheVideo) {
    // Set after the fixture's build(), which resets the wrapper's state and would undo it.
    MoPubWrapper::_hasRewardedVideo = true;
    hud->showReviveDialog();
    hud->updateReviveTimer(1.0f);
    hud->updateReviveTimer(10.9f);
    steps(4, 0.1f); // the dialog has risen into place
    Button* revive = hud->getReviveDialog()->getChildByName<Button>(UserInterface::REVIVE_NOW_NAME);
    ASSERT_NE(revive, nullptr);
    tap(centreOf(revive));
    EXPECT_FALSE(hud->isReviveDialogShowing());
    // Comparing the whole call list also shows that nothing else was asked of the backend.
    EXPECT_EQ(backend->calls,
              (std::vector<RecordingPlatformBackend::Call>{{"showRewardedVideo", {}}}));
    // The clock started at 1, so 11 is exactly the tenth second. The match would end here had the
    // tap not stopped the countdown.
    EXPECT_FALSE(hud->updateReviveTimer(11.0f));
    EXPECT_EQ(exits, 0);
    tap(centreOf(revive)); // the offer is closed: no second video
    EXPECT_EQ(backend->calls.size(), 1u);
    EXPECT_NE(hud->getReviveDialog(), nullptr); // stays until the match hides it

    hud->hideReviveDialog();
    EXPECT_EQ(hud->getReviveDialog(), nullptr);
}

TEST_F(HudDialogsTest, SkipAppearsAfterTwoSecondsAndLeavesOnce) {
    hud->showReviveDialog();
    Button* skip = hud->getReviveDialog()->getChildByName<Button>(UserInterface::SKIP_REVIVE_NAME);
    ASSERT_NE(skip, nullptr);
    // Nineteen steps make 1.9 seconds, just short of the reveal. The two further steps below reach
    // 2.1, which clears the two-second mark without resting on an exact floating-point sum.
    steps(19, 0.1f);
    EXPECT_FALSE(skip->isVisible());
    // The button already has a place on screen, so this tap shows that a hidden skip does not
    // react.
    tap(centreOf(skip));
    EXPECT_EQ(exits, 0);
    steps(2, 0.1f);
    EXPECT_TRUE(skip->isVisible());
    EXPECT_TRUE(skip->isEnabled());

    tap(centreOf(skip));
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(hud->isReviveDialogShowing());
    EXPECT_FALSE(hud->getTouchListener()->isRegistered());
    tap(centreOf(skip)); // a second tap during the fade-out does not end the match again
    EXPECT_EQ(exits, 1);
}

TEST_F(HudDialogsTest, SkipRevealFindsNothingOnceTheOfferIsGone) {
    hud->showReviveDialog();
    hud->hideReviveDialog();
    EXPECT_FALSE(hud->isReviveDialogShowing());
    // Three seconds run past the moment when skip would have been revealed, so a reveal still
    // pending would have to cope with the dialog being gone.
    steps(30, 0.1f);
    EXPECT_EQ(hud->getReviveDialog(), nullptr);
    EXPECT_EQ(exits, 0);
}

// ---- exit, joining and connection dialogs ----

TEST_F(HudDialogsTest, ExitButtonAsksFirstAndNoKeepsPlaying) {
    tap(centreOf(hud->getExitButton()));
    Dialog* dialog = hud->getExitDialog();
    ASSERT_NE(dialog, nullptr);
    hud->showExitDialog(); // the Back key while it is open
    // The same pointer means the second request kept the open dialog and did not build another.
    EXPECT_EQ(hud->getExitDialog(), dialog);
    steps(4, 0.1f);

    const std::vector<Button*> row = alignedButtons(dialog);
    ASSERT_EQ(row.size(), 2u);
    EXPECT_EQ(row[0]->getTitleText(), "No");
    EXPECT_EQ(row[1]->getTitleText(), "Yes");
    engine::Node* backdrop = dialog->getBackdrop();
    // The extra reference keeps the backdrop alive after it leaves the HUD, so its parent can
    // still be read below. The release further down balances it.
    backdrop->retain();
    tap(centreOf(row[0]));
    // The HUD forgets the dialog at once, while its backdrop is only required to be detached after
    // the following 0.4 seconds of frames.
    EXPECT_EQ(hud->getExitDialog(), nullptr);
    EXPECT_EQ(exits, 0);
    steps(4, 0.1f);
    EXPECT_EQ(backdrop->getParent(), nullptr);
    backdrop->release();

    // The exit button must work again after a "No".
    tap(centreOf(hud->getExitButton()));
    ASSERT_NE(hud->getExitDialog(), nullptr);
}

TEST_F(HudDialogsTest, YesRemovesThePanelAtOnceAndEndsTheMatch) {
    hud->showExitDialog();
    Dialog* dialog = hud->getExitDialog();
    // Fetched before the tap, because afterwards the HUD no longer returns the dialog and the
    // panel has left the backdrop.
    engine::Node* backdrop = dialog->getBackdrop();
    steps(4, 0.1f);
    const std::vector<Button*> row = alignedButtons(dialog);
    ASSERT_EQ(row.size(), 2u);
    tap(centreOf(row[1]));
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(hud->getExitDialog(), nullptr);
    EXPECT_EQ(backdrop->getChildrenCount(), 0u); // the dimmed backdrop stays
    EXPECT_EQ(backdrop->getParent(), hud);
    // Runs frames after the removal, so anything still scheduled has to work without the panel.
    steps(2, 0.1f);
}

TEST_F(HudDialogsTest, ConfirmExitWithoutADialogOnlyEnds) {
    hud->confirmExit();
    EXPECT_EQ(exits, 1);
}

TEST_F(HudDialogsTest, JoiningDialogSitsOnAFullScreenBackgroundUntilHidden) {
    hud->hideJoiningDialog(); // nothing to hide yet
    hud->showJoiningDialog();
    engine::Sprite* background = hud->getJoiningBackground();
    ASSERT_NE(background, nullptr);
    ASSERT_NE(hud->getJoiningDialog(), nullptr);
    EXPECT_EQ(background->getParent(), hud);
    // The background sits at local order 0, is centred and covers the whole visible size.
    EXPECT_EQ(background->getLocalZOrder(), 0);
    EXPECT_EQ(background->getPosition(), hud->getScreenCentre());
    EXPECT_EQ(background->getContentSize(), director->getVisibleSize());
    hud->hideJoiningDialog();
    EXPECT_EQ(hud->getJoiningDialog(), nullptr);
    EXPECT_EQ(hud->getJoiningBackground(), nullptr);
    // Hiding a second time, with both pointers already null, must be harmless.
    hud->hideJoiningDialog();
}

TEST_F(HudDialogsTest, ConnectionDialogsOpenOnceAndTheLostOneLeaves) {
    hud->hideConnectionDialog(); // tolerated with none open
    hud->showConnectionDialog();
    Dialog* reconnecting = hud->getConnectionDialog();
    ASSERT_NE(reconnecting, nullptr);
    hud->showConnectionDialog();
    EXPECT_EQ(hud->getConnectionDialog(), reconnecting);
    hud->hideConnectionDialog();
    EXPECT_EQ(hud->getConnectionDialog(), nullptr);

    hud->showConnectionDialog();
    hud->showDisconnectDialog(); // replaces the reconnecting one
    Dialog* lost = hud->getConnectionDialog();
    ASSERT_NE(lost, nullptr);
    EXPECT_NE(lost, reconnecting);
    steps(4, 0.1f);
    Button* ok = nullptr;
    // Here the button is a direct child of the dialog, unlike the exit dialog's row, so
    // alignedButtons would not find it.
    for (engine::Node* child : lost->getChildren())
        if (auto* button = dynamic_cast<Button*>(child)) ok = button;
    ASSERT_NE(ok, nullptr);
    tap(centreOf(ok));
    EXPECT_EQ(exits, 1);
}
} // namespace

TEST_F(HudDialogsTest, BackClosesTheTopmostDialogAndLeavesOnlyFromConnectionLost) {
    // The exit question: Back opens it, a second Back is its "No".
    hud->onBackPressed();
    ASSERT_NE(hud->getExitDialog(), nullptr);
    // Lets the dialog settle before the second Back, which must close it without ending the match.
    steps(4, 0.1f);
    hud->onBackPressed();
    EXPECT_EQ(hud->getExitDialog(), nullptr);
    EXPECT_EQ(exits, 0);

    // Reconnecting takes Back and waits; nothing is stacked over it.
    steps(4, 0.1f);
    hud->showConnectionDialog();
    hud->onBackPressed();
    EXPECT_EQ(hud->getExitDialog(), nullptr);
    EXPECT_NE(hud->getConnectionDialog(), nullptr);
    // "Connection Lost": Back is its "Ok", never an "Are you sure?" over it.
    hud->showDisconnectDialog();
    steps(4, 0.1f);
    hud->onBackPressed();
    EXPECT_EQ(hud->getExitDialog(), nullptr);
    EXPECT_EQ(exits, 1);
}

TEST_F(HudDialogsTest, BackOnTheReviveOfferIsSkipOnceSkipShows) {
    hud->showReviveDialog();
    steps(10, 0.1f); // 1 s: "Skip" is still hidden
    hud->onBackPressed();
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(hud->getExitDialog(), nullptr);
    // Ten steps and eleven more make 2.1 seconds, past the reveal, so the same key now ends the
    // match.
    steps(11, 0.1f);
    hud->onBackPressed();
    EXPECT_EQ(exits, 1);
}
