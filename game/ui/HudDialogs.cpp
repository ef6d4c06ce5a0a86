// The match's dialogs: joining, exit, reconnecting, connection lost and the revive offer.

#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/scene/ProgressBar.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Button.h"
#include "game/app/GameSounds.h"
#include "game/app/Res.h"
#include "game/platform/MoPubWrapper.h"
#include "game/ui/Dialog.h"
#include "game/ui/HudSprites.h"
#include "game/ui/UserInterface.h"

#include <algorithm>

using engine::Color3B;
using engine::Color4B;
using engine::Node;
using engine::Size;
using engine::Vec2;

namespace {

constexpr int DIALOG_WIDTH = 500;
constexpr int REVIVE_DIALOG_WIDTH = 550;
constexpr Color4B GREY{166, 166, 166, 255};
constexpr Color4B DOTS_GREY{160, 160, 160, 255};
constexpr Color3B NO_TINT{229, 40, 80};
constexpr Color3B YES_TINT{103, 203, 48};
constexpr Color3B OK_TINT{231, 197, 41};
constexpr Color4B REVIVE_TITLE_COLOUR{223, 0, 75, 255};
constexpr Color3B SKIP_COLOUR{125, 125, 125};
constexpr Size REVIVE_TIMER_SIZE{256.0f, 241.0f};
constexpr const char* REVIVE_TIMER_EMPTY = "revive_timer_empty.png";
constexpr const char* REVIVE_TIMER_FULL = "revive_timer_full.png";
constexpr const char* REVIVE_BUTTON = "revive_btn.png";
constexpr const char* REVIVE_BUTTON_PRESSED = "revive_btn_pressed.png";
constexpr const char* REVEAL_SKIP_KEY = "revealSkip";
constexpr int JOINING_BACKGROUND_Z = 0;

} // namespace

void UserInterface::runExit() {
    // Every way out ends in the match's end, which writes the records and leaves the scene;
    // a second tap during the fade-out must not end it twice.
    if (_exitRequested) return;
    _exitRequested = true;
    if (_onExit) _onExit();
}

// ---- joining ----

void UserInterface::showJoiningDialog() {
    const Size visible = engine::Director::getInstance()->getVisibleSize();
    if (!_joiningBackground) {
        _joiningBackground = engine::Sprite::create(
            Res::BACKGROUND, engine::Rect(0.0f, 0.0f, visible.width, visible.height));
        if (!_joiningBackground) _joiningBackground = hud::sprite(Res::BACKGROUND);
        _joiningBackground->setPosition(_screenCentre);
        // It hides the whole arena: drawn without blending (the floor picture has no
        // see-through part), nothing under it needs drawing at all.
        _joiningBackground->setBlendMode(engine::BlendMode::Opaque);
        addChild(_joiningBackground, JOINING_BACKGROUND_Z);
    }
    if (_joiningDialog) return;
    Dialog* dialog = Dialog::create(this, DIALOG_WIDTH, 0);
    if (!dialog) return;
    _joiningDialog = dialog->addText("Joining...", 30, Res::HEADER_TXT_COL)
                         ->addText("", 22, GREY)
                         ->addText("", 22, GREY)
                         ->show();
}

void UserInterface::hideJoiningDialog() {
    if (_joiningDialog) {
        _joiningDialog->hide();
        _joiningDialog = nullptr;
    }
    if (_joiningBackground) {
        _joiningBackground->removeFromParent();
        _joiningBackground = nullptr;
    }
}

// ---- exit ----

void UserInterface::showExitDialog() {
    if (_exitDialog) return;
    Dialog* dialog = Dialog::create(this, DIALOG_WIDTH, 0);
    if (!dialog) return;
    _exitDialog = dialog->addGap(Size(256.0f, 12.0f), Dialog::DEFAULT_SPACING)
                      ->addText("Exit", 48, Res::HEADER_TXT_COL)
                      ->addText("Are you sure?", 22, GREY)
                      ->addGap(Size(256.0f, 24.0f), Dialog::DEFAULT_SPACING)
                      ->addAlignedBtns([this] { onExitNo(); }, [this] { confirmExit(); }, "No",
                                       "Yes", NO_TINT, YES_TINT)
                      ->addGap(Size(256.0f, 16.0f), Dialog::DEFAULT_SPACING)
                      ->setBackAction([this] { onExitNo(); })
                      ->show();
}

void UserInterface::onBackPressed() {
    // The dialog on top takes Back first: a second Back closes the exit dialog, and Back on
    // "Connection Lost" is its "Ok" rather than a question stacked over it.
    if (Dialog::handleBack(this)) return;
    showExitDialog();
}

void UserInterface::onExitNo() {
    if (!_exitDialog) return;
    _exitDialog->hide();
    _exitDialog = nullptr;
}

void UserInterface::confirmExit() {
    if (_exitDialog) {
        // "Yes" is a button of this panel: the panel must outlive the tap that is still being
        // delivered, so the pool lets go of it at the end of the frame.
        _exitDialog->retain();
        _exitDialog->autorelease();
        // Only the panel goes; the dimmed backdrop stays until the scene changes.
        _exitDialog->removeFromParent();
        _exitDialog = nullptr;
    }
    runExit();
}

// ---- connection ----

void UserInterface::showConnectionDialog() {
    if (_connectionDialog) return;
    Dialog* dialog = Dialog::create(this, DIALOG_WIDTH, 0);
    if (!dialog) return;
    _connectionDialog = dialog->addText("Reconnecting...", 40, Res::HEADER_TXT_COL)
                            ->addText("Connection with Server Lost!", 22, GREY)
                            ->addText("...", 32, DOTS_GREY)
                            ->show();
}

void UserInterface::hideConnectionDialog() {
    if (!_connectionDialog) return;
    _connectionDialog->hide();
    _connectionDialog = nullptr;
}

void UserInterface::showDisconnectDialog() {
    // A reconnecting dialog still open would otherwise stay on screen with nothing left to
    // close it.
    hideConnectionDialog();
    Dialog* dialog = Dialog::create(this, DIALOG_WIDTH, 0);
    if (!dialog) return;
    _connectionDialog = dialog->addText("Connection Lost", 40, Res::HEADER_TXT_COL)
                            ->addText("Exit to Main Menu", 22, GREY)
                            ->addBtn([this] { confirmExit(); }, "Ok", 32, OK_TINT)
                            ->setBackAction([this] { confirmExit(); })
                            ->show();
}

// ---- revive offer ----

engine::Button* UserInterface::findReviveButton(const char* name) const {
    return _reviveDialog ? _reviveDialog->getChildByName<engine::Button>(name) : nullptr;
}

void UserInterface::showReviveDialog() {
    if (_reviveDialog) return;
    GameSounds::reviveOffered();
    engine::Sprite* countdown = hud::sprite(REVIVE_TIMER_EMPTY);
    countdown->setAnchorPoint(Vec2(0.5f, 0.9f));
    _reviveTimerBar = engine::ProgressBar::create(hud::sprite(REVIVE_TIMER_FULL));
    if (_reviveTimerBar) {
        _reviveTimerBar->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        _reviveTimerBar->setType(engine::ProgressBar::Type::BAR);
        _reviveTimerBar->setBarChangeRate(Vec2(0.0f, 1.0f));
        _reviveTimerBar->setMidpoint(Vec2(1.0f, 0.0f));
        _reviveTimerBar->setPercentage(100.0f);
        // The dialog gives the countdown its size; the bar sits at that size's centre.
        _reviveTimerBar->setPosition(REVIVE_TIMER_SIZE.width * 0.5f,
                                     REVIVE_TIMER_SIZE.height * 0.5f);
        countdown->addChild(_reviveTimerBar, 1);
    }

    Dialog* dialog = Dialog::create(this, REVIVE_DIALOG_WIDTH, 0);
    if (!dialog) {
        _reviveTimerBar = nullptr;
        return;
    }
    _reviveDialog = dialog->addGap(Size(0.0f, 2.0f), Dialog::DEFAULT_SPACING)
                        ->addText("SECOND CHANCE?", 42, REVIVE_TITLE_COLOUR)
                        ->addNode(countdown, REVIVE_TIMER_SIZE, 1.0f, Dialog::DEFAULT_SPACING)
                        ->addBtnWithImage([this] { onReviveNowTapped(); }, REVIVE_BUTTON,
                                          REVIVE_BUTTON_PRESSED, true, REVIVE_NOW_NAME)
                        ->addTextBtn([this] { returnToMainMenu(); }, "Skip", 26, SKIP_COLOUR, false,
                                     SKIP_REVIVE_NAME)
                        ->setBackAction([this] {
                            // Back is "Skip", once "Skip" can be seen and tapped.
                            engine::Button* skip = findReviveButton(SKIP_REVIVE_NAME);
                            if (skip && skip->isVisible() && skip->isEnabled()) returnToMainMenu();
                        })
                        ->show();
    _reviveStartTime = 0.0f;
    _reviveDialogShowing = true;

    // "Skip" comes late so that the offer is seen before it can be dismissed.
    scheduleOnce(
        [this](float) {
            if (engine::Button* skip = findReviveButton(SKIP_REVIVE_NAME)) {
                skip->setVisible(true);
                skip->setEnabled(true);
            }
        },
        SKIP_REVEAL_DELAY, REVEAL_SKIP_KEY);
}

void UserInterface::onReviveNowTapped() {
    if (!_reviveDialogShowing) return;
    MoPubWrapper::showRewardedVideo();
    _reviveDialogShowing = false;
}

bool UserInterface::updateReviveTimer(float matchTime) {
    if (_reviveStartTime == 0.0f) _reviveStartTime = matchTime;
    const float waited = matchTime - _reviveStartTime;
    if (_reviveTimerBar)
        _reviveTimerBar->setPercentage(std::clamp(1.0f - waited / REVIVE_TIME, 0.0f, 1.0f) *
                                       100.0f);
    if (!_reviveDialogShowing || waited < REVIVE_TIME) return false;

    if (engine::Button* skip = findReviveButton(SKIP_REVIVE_NAME)) skip->setEnabled(false);
    unschedule(REVEAL_SKIP_KEY);
    stopJoystickListener();
    _reviveDialogShowing = false;
    runExit();
    return true;
}

void UserInterface::returnToMainMenu() {
    _reviveDialogShowing = false;
    stopJoystickListener();
    runExit();
}

void UserInterface::hideReviveDialog() {
    _reviveDialogShowing = false;
    unschedule(REVEAL_SKIP_KEY);
    if (!_reviveDialog) return;
    _reviveDialog->hide();
    _reviveDialog = nullptr;
    _reviveTimerBar = nullptr;
}

void UserInterface::stopJoystickListener() {
    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    if (_touchListener && _touchListener->isRegistered())
        dispatcher->removeEventListener(_touchListener);
    if (_mouseListener && _mouseListener->isRegistered())
        dispatcher->removeEventListener(_mouseListener);
}
