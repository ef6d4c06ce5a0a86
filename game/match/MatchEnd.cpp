// The end of a match: the analytics event, the profile's records, the mission and leaderboard
// reports, the reset of the per-match counters and the fade back to the main menu.
#include "game/match/MatchEnd.h"

#include "engine/actions/Actions.h"
#include "engine/director/Director.h"
#include "engine/scene/Camera2D.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "game/app/Locater.h"
#include "game/app/Res.h"
#include "game/config/User.h"
#include "game/match/Game.h"
#include "game/menus/MainMenu.h"
#include "game/platform/AnalyticsHelper.h"
#include "game/platform/PlayServicesWrapper.h"
#include "game/progression/MissionManager.h"
#include "game/progression/Requirements.h"
#include "game/rules/Player.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/Time.h"

#include <cstdint>

using engine::Vec2;

namespace {

// A black sheet of the given size centred on `centre`, transparent, above everything.
engine::Node* makeFadeSheet(const engine::Size& size, Vec2 centre) {
    engine::Node* sheet = nullptr;
    if (engine::Sprite* sprite = engine::Sprite::create(Res::WHITE_32X32)) {
        const engine::Size picture = sprite->getContentSize();
        // The scale is the wanted size over the picture's own size, so a picture 32 wide covers
        // 1280 at scale 40. A picture without an area keeps its scale, which avoids a division by
        // zero.
        if (picture.width > 0.0f && picture.height > 0.0f)
            sprite->setScale(size.width / picture.width, size.height / picture.height);
        sprite->setColor(engine::Color3B::BLACK);
        sheet = sprite;
    } else if (engine::DrawNode* drawn = engine::DrawNode::create()) {
        // Without the picture the sheet is drawn: the fade must still hide the switch.
        drawn->setContentSize(size);
        // The rectangle runs from the node's own origin to its full size, so the middle anchor is
        // what centres it on the position set below.
        drawn->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        drawn->drawSolidRect(Vec2::ZERO, Vec2(size.width, size.height),
                             engine::Color4F(0.0f, 0.0f, 0.0f, 1.0f));
        sheet = drawn;
    }
    // Null tells returnToMain() to switch scenes without a fade.
    if (!sheet) return nullptr;
    sheet->setPosition(centre);
    // Starts invisible, so that FadeIn darkens the match gradually instead of covering it at once.
    sheet->setOpacity(0);
    sheet->setGlobalZOrder(Game::FADE_GLOBAL_Z);
    return sheet;
}

// Fits a sheet from makeFadeSheet() to another scene: the match sized it in world units under its
// camera, while the menu needs the plain visible size. Anchor, colour and draw order stay as they
// were set there.
void stretchSheet(engine::Node* sheet, const engine::Size& size, Vec2 centre) {
    if (auto* sprite = dynamic_cast<engine::Sprite*>(sheet)) {
        const engine::Size picture = sprite->getContentSize();
        if (picture.width > 0.0f && picture.height > 0.0f)
            sprite->setScale(size.width / picture.width, size.height / picture.height);
    } else if (auto* drawn = dynamic_cast<engine::DrawNode*>(sheet)) {
        // A DrawNode keeps what was drawn before, so the old rectangle has to go before the new
        // one is drawn.
        drawn->clear();
        drawn->setContentSize(size);
        drawn->drawSolidRect(Vec2::ZERO, Vec2(size.width, size.height),
                             engine::Color4F(0.0f, 0.0f, 0.0f, 1.0f));
    }
    sheet->setPosition(centre);
}

} // namespace

// Zero figures are reported too, so the list always has seven entries. A play time of 83.9 is
// reported as 83, and the fixed 1 under GAMES counts the match itself.
std::vector<MissionReport> missionReportsFor(const MatchFigures& f) {
    return {
        {Requirements::SCORE, f.skinId, f.score},
        {Requirements::KILL, f.skinId, f.kills},
        {Requirements::FOOD, f.skinId, f.food},
        {Requirements::DROP, f.skinId, f.drops},
        {Requirements::EVADE, f.skinId, f.escapes},
        {Requirements::SURVIVE, f.skinId, static_cast<int32_t>(f.playTime)},
        {Requirements::GAMES, f.skinId, 1},
    };
}

// storePlayerStats() falls back to this function when the match has no reporter of its own.
void reportToMissionManager(const MissionReport& report) {
    MissionManager::instance().report(report.kind, report.skinId, report.amount);
}

// Records the match while the player and the counters still hold its figures, then lets go of both
// and leaves. A repeated call finds no local player and so records nothing twice.
void Game::end() {
    if (_localPlayer) {
        const int32_t kills = User::KILL_COUNT;
        const int32_t score = User::SESSION_HIGH_SCORE;
        logToFirebase();
        User::recordSessionStats(kills, User::BEST_GAME_PLACE, score);
        storePlayerStats();
        // The engine must not keep a pointer to a player that the release below may destroy. A
        // different player registered there is left alone.
        if (iocore::IOEngine::instance &&
            iocore::IOEngine::instance->getLocalPlayer() == _localPlayer)
            iocore::IOEngine::instance->setLocalPlayer(nullptr);
        _localPlayer->release();
    }
    _localPlayer = nullptr;
    removeKeyListeners();

    // Cleared only after the event and the records have read them, so the next match counts from
    // zero. The best rank starts high because updateScoreboard() replaces it only with a smaller
    // number.
    User::KILL_COUNT = 0;
    User::SESSION_HIGH_SCORE = 0;
    User::FOOD_CONSUMED = 0;
    User::WATCHED_BEGIN_VIDEO = false;
    User::SESSION_BEST_RANK = 100;

    returnToMain();
}

// Must run before end() releases the player and resets the counters. The final score and rank come
// from the player as it is now, the best ones from the session's counters.
void Game::logToFirebase() {
    if (!AnalyticsHelper::instance || !_localPlayer) return;
    AnalyticsHelper::instance->reportEvent(
        "game_over", {},
        {
            {"kills", User::KILL_COUNT},
            {"revived", _revived ? 1 : 0},
            {"started_big", User::WATCHED_BEGIN_VIDEO ? 1 : 0},
            {"skin", User::CURR_SKIN_ID},
            {"final_score", static_cast<int32_t>(_localPlayer->getScore())},
            {"final_rank", _localPlayer->getRank()},
            {"best_rank", User::SESSION_BEST_RANK},
            {"best_score", User::SESSION_HIGH_SCORE},
            {"food_consumed", User::FOOD_CONSUMED},
        },
        {{"play_time", getSurvivalTime()}});
}

void Game::storePlayerStats() {
    if (!_localPlayer) return;
    MatchFigures figures;
    figures.skinId = User::CURR_SKIN_ID;
    figures.score = User::SESSION_HIGH_SCORE;
    figures.kills = User::KILL_COUNT;
    figures.food = User::FOOD_CONSUMED;
    figures.drops = _localPlayer->getBombCounter();
    figures.escapes = _localPlayer->getEscapeCounter();
    figures.playTime = getSurvivalTime();
    const uint32_t mass = _localPlayer->getMass();

    // Bests: only a strictly better match replaces a record.
    auto raise = [](int32_t& record, uint32_t value) {
        // Compared as unsigned because mass is unsigned, which relies on records being zero or
        // more.
        if (value > static_cast<uint32_t>(record)) record = static_cast<int32_t>(value);
    };
    raise(User::HIGH_SCORE, static_cast<uint32_t>(figures.score));
    raise(User::BEST_KILL_COUNT, static_cast<uint32_t>(figures.kills));
    raise(User::BEST_MASS, mass);
    if (figures.playTime > User::BEST_TIME) User::BEST_TIME = figures.playTime;
    raise(User::MOST_FOOD_CONSUMED, static_cast<uint32_t>(figures.food));

    // Both arms yield a MissionReporter by value, and the const reference keeps that temporary
    // alive for the loop. The test matters because calling an empty std::function throws.
    const MissionReporter& reporter =
        _missionReporter ? _missionReporter : MissionReporter(reportToMissionManager);
    for (const MissionReport& report : missionReportsFor(figures)) reporter(report);

    User::LAST_KILLS = figures.kills;
    User::LAST_SCORE = figures.score;
    User::LAST_TIME = figures.playTime;

    // The lifetime score adds the score the player ended with, not the match's best.
    User::LIFETIME_SCORE += static_cast<int32_t>(_localPlayer->getScore());
    User::LIFETIME_KILLS += figures.kills;
    // The sum is cut to whole seconds at each match: 100 stored plus 42.9 played gives 142.
    User::LIFETIME_DURATION_PLAYED = static_cast<uint32_t>(
        figures.playTime + static_cast<float>(User::LIFETIME_DURATION_PLAYED));
    User::LIFETIME_FOOD_CONSUMED += figures.food;

    PlayServicesWrapper::updateScore(figures.score);
}

void Game::returnToMain() {
    // Several ways lead here (the exit dialog, the revive countdown, the end after a death);
    // the first one leaves, the others find the match already on its way out.
    if (_returningToMain) return;
    // Set before any teardown; the delayed steps of OfflineGame check it and give up once it is
    // true.
    _returningToMain = true;

    // Drops delayed actions still waiting on the match, such as a postponed Game::end(), and stops
    // the frame step before the engine it works on is deleted.
    stopAllActions();
    unscheduleUpdate();
    if (iocore::IOEngine::instance) {
        delete iocore::IOEngine::instance;
        // Other code tests this pointer to learn whether an engine exists, so it must not dangle.
        iocore::IOEngine::instance = nullptr;
    }
    User::storeLocalConfigs();
    // end() has already done this, but a direct call to returnToMain() has not.
    removeKeyListeners();
    Locater::_game = nullptr;
    if (Locater::_matchView == this) Locater::_matchView = nullptr;

    // The menu hears how long the match lasted (what follows a short match is kept short).
    const float played = iocore::Time::_time;
    const engine::Camera2D* camera = getCamera();
    const float zoom = camera ? camera->getZoom() : 1.0f;
    const Vec2 corner = camera ? camera->getPosition() : Vec2::ZERO;
    // Zoom is world units per screen unit, and the camera's position is the view's corner. A view
    // of 800 by 480 at zoom 2 covers 1600 by 960, so the sheet's centre lies 800 and 480 from the
    // corner.
    const engine::Size covered(_viewSize.width * zoom, _viewSize.height * zoom);
    engine::Node* sheet =
        makeFadeSheet(covered, corner + Vec2(covered.width * 0.5f, covered.height * 0.5f));
    if (!sheet) {
        engine::Director::getInstance()->replaceScene(MainMenu::createSceneAfterMatch(played));
        return;
    }
    addChild(sheet);
    // The actions run on the sheet, not on the match, and the callback captures no match pointer,
    // so the fade can outlive the match scene.
    sheet->runAction(engine::Sequence::create(
        engine::FadeIn::create(FADE_DURATION), engine::CallFunc::create([sheet, played] {
            // The sheet moves to the menu while the screen is black; the match scene goes
            // with the switch.
            sheet->retain();
            // The extra reference keeps the sheet alive between parents. Cleanup is off because it
            // would stop the sheet's actions, including the sequence now running this callback.
            sheet->removeFromParentAndCleanup(false);
            engine::Scene* menu = MainMenu::createSceneAfterMatch(played);
            engine::Director* director = engine::Director::getInstance();
            director->replaceScene(menu);
            if (menu) {
                const engine::Size visible = director->getVisibleSize();
                stretchSheet(sheet, visible, Vec2(visible.width * 0.5f, visible.height * 0.5f));
                menu->addChild(sheet);
                // The second half of the fade uncovers the menu, after which the sheet removes
                // itself.
                sheet->runAction(engine::Sequence::create(engine::FadeOut::create(FADE_DURATION),
                                                          engine::RemoveSelf::create()));
            }
            // Gives back the reference taken above; from here the menu, if there is one, owns the
            // sheet.
            sheet->release();
        })));
}
