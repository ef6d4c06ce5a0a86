// The menu's ways into a match: offline play (straight in, or through the how-to-play dialog
// on a first play) and the "Online" button.
#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/platform/SettingsStore.h"
#include "engine/ui/Button.h"
#include "game/config/User.h"
#include "game/match/OfflineGame.h"
#include "game/menus/MainMenu.h"
#include "game/online/JoinFlow.h"
#include "game/platform/MoPubWrapper.h"
#include "game/ui/IOEditBox.h"

#include <utility>

void MainMenu::startGame() {
    if (_leaving) return;
    _leaving = true;
    removeKeyboardListener();
    engine::SettingsStore::shared().setBool(HAS_PLAYED_KEY, true);
    User::PLAYER_NAME = _nameText;
    if (User::COMPLETED_TUTORIAL) {
        sendToGame();
    } else {
        createTutorialDialog();
    }
}

void MainMenu::sendToGame() {
    if (_matchStarted) return;
    if (_tutorialOpen) {
        stopAllActions();
        stopTutorialTimers();
        _tutorialDialog.hide();
        _tutorialOpen = false;
    }
    const SceneFactory& factory = offlineMatchFactory();
    engine::Scene* match = factory ? factory() : OfflineGame::createScene();
    if (!match) {
        // Nothing to go to: the menu stays usable rather than dead.
        _leaving = false;
        if (_playButton) {
            _playButton->setEnabled(true);
            _playButton->setBright(true);
        }
        installKeyboardListener();
        return;
    }
    _matchStarted = true;
    engine::Director::getInstance()->replaceScene(match);
    MoPubWrapper::rewardedVideoLoaded = nullptr;
}

namespace {

std::function<int64_t()>& joinClock() {
    static std::function<int64_t()> clock;
    return clock;
}

} // namespace

void MainMenu::setJoinClock(std::function<int64_t()> clock) {
    joinClock() = std::move(clock);
}

void MainMenu::joinGameHandler(engine::Ref*) {
    if (_leaving) return;
    User::PLAYER_NAME = _nameText;
    // The join flow reaches the server behind its "Joining Game" dialog; an attempt nobody
    // accepted ends in this menu's own failure dialog, which Back also closes.
    JoinFlow::Options options;
    options.clock = joinClock();
    options.onFailure = [this] {
        if (!_failureShown) showConnectionFailed();
    };
    // A server that says no (full, busy, shutting down) gets its reason shown, not the
    // generic failure.
    options.onRefusal = [this](const std::string& text) {
        if (!_failureShown) showConnectionFailed(text);
    };
    JoinFlow::start(this, std::move(options));
}

void MainMenu::showConnectionFailed() {
    showConnectionFailed("Failed to establish\nconnection with server");
}

void MainMenu::showConnectionFailed(const std::string& text) {
    Dialog* dialog = Dialog::showNotice(this, 500, text, [this] { confirmFailedConnection(); });
    if (!dialog) return;
    _failureDialog.set(dialog);
    _failureShown = true;
}

void MainMenu::confirmFailedConnection() {
    _failureShown = false;
    _failureDialog.hide();
    _failureDialog.reset();
}
