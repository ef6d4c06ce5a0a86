/*
 * Runs an offline match by stepping the director in a plain loop. begin() must succeed first: it
 * finds the match in its scene and keeps a reference. Each step() then lets the autopilot set its
 * controls, advances the director and copies the match's figures, in that order, so the input
 * counts for the same frame and the figures show its outcome. report() formats only those copies
 * and never touches the match.
 */
#include "game/app/HeadlessMatch.h"

#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/scene/Scene.h"
#include "game/app/Res.h"
#include "game/config/User.h"
#include "game/match/IBehaviour.h"
#include "game/match/OfflineGame.h"
#include "game/rules/Player.h"
#include "game/simulation/Geometry.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/Time.h"
#include "game/ui/Scoreboard.h"
#include "game/ui/UserInterface.h"

#include <cstdio>

using engine::Vec2;

// ---- the autopilot ----

void MatchAutopilot::beforeFrame(OfflineGame& game) {
    iocore::IOEngine* engine = iocore::IOEngine::instance;
    Player* local = game.getLocalPlayer();
    UserInterface* ui = game.getUI();
    // Any missing piece, a dead player or a match on its way out means no input for this frame.
    if (!engine || !local || local->isDead() || !ui || game.isReturningToMain()) return;
    // The match reads the joystick in the frames where its clock has passed the next tick.
    if (!(iocore::Time::_time > game.getNextTickTime())) return;

    const AIPilot::Wish wish = _brain.decide(*local, BotContext{engine, &game});

    // A thumb put down anywhere grabs the knob where it is; sliding it inside the ring turns
    // the stick without moving the ring.
    engine::EventDispatcher* touches = engine::Director::getInstance()->getEventDispatcher();
    // A touch already down is left alone, and the new heading is then skipped; the boost below is
    // still applied.
    if (!touches->isTouchDown()) {
        const Vec2 down = ui->getScreenCentre();
        if (touches->dispatchTouchBegan(down)) {
            // The slide is measured from the ring's centre, not from the point touched, so its
            // direction is the wished heading.
            const Vec2 ring = ui->getRingPosition();
            const Vec2 slide =
                ring + polar_to_cart(deg_to_rad(static_cast<float>(wish.heading)), SLIDE_DISTANCE);
            touches->dispatchTouchMoved(slide);
            touches->dispatchTouchEnded(slide);
        }
    }

    // Passed on when false too, so the wish to stop boosting also reaches the HUD.
    ui->holdBoost(local, wish.boost);
}

// ---- the driver ----

HeadlessMatch::HeadlessMatch(Options options) : _options(options) {}

HeadlessMatch::~HeadlessMatch() {
    // Gives back the reference taken in begin(); the pointer is null if that failed.
    if (_game) _game->release();
}

// Expects the match to be the first child of its scene; anything else returns false and leaves
// _game null. Call it once per object, as the destructor releases a single reference.
bool HeadlessMatch::begin() {
    engine::Scene* scene = OfflineGame::createScene();
    if (!scene || scene->getChildren().empty()) return false;
    _game = dynamic_cast<OfflineGame*>(scene->getChildren().front());
    if (!_game) return false;
    _game->retain();
    engine::Director::getInstance()->runWithScene(scene);
    return true;
}

bool HeadlessMatch::isMatchOver() const {
    // No match counts as over, so with stopAtMatchEnd set run() returns 0 when begin() has not
    // succeeded.
    return !_game || _game->isReturningToMain();
}

void HeadlessMatch::step() {
    if (_options.autopilot && _game && !_game->isReturningToMain()) _autopilot.beforeFrame(*_game);
    engine::Director::getInstance()->step(_options.dt);
    ++_figures.frames;
    capture();
}

int HeadlessMatch::run() {
    // The frame counter keeps growing over several runs, so the difference is returned: a second
    // full run of 600 leaves the counter at 1200 and returns 600.
    const int start = _figures.frames;
    for (int frame = 0; frame < _options.frames; ++frame) {
        if (_options.stopAtMatchEnd && isMatchOver()) break;
        step();
    }
    return _figures.frames - start;
}

void HeadlessMatch::capture() {
    if (!_game) return;
    if (_game->isReturningToMain()) {
        // The counters were reset on the way out: keep what the last live frame showed.
        _figures.matchEnded = true;
        return;
    }
    if (Player* local = _game->getLocalPlayer()) {
        _figures.score = local->getScore();
        // Set once and never cleared, so a player who is alive again later still counts as having
        // died.
        if (local->isDead()) _figures.localDied = true;
    }
    _figures.bestScore = User::SESSION_HIGH_SCORE;
    _figures.kills = User::KILL_COUNT;
    _figures.foodChecks = User::FOOD_CONSUMED;
    _figures.playTime = _game->getSurvivalTime();

    Scoreboard* board = _game->getScoreboard();
    // Without a scoreboard the rows of an earlier frame stay.
    if (!board) return;
    _rows = scoreRows(board->getRanking(), _game->getLocalPlayer());
}

std::string HeadlessMatch::report() const {
    char line[512];
    std::string out = scoreboardText(_rows, sizeof line);
    // The time appears twice: 75.8 seconds goes to formatTime as 75, the fraction cut off, and is
    // also printed as 75.80.
    std::snprintf(line, sizeof line,
                  "match: score %u (best %d), kills %d, food checks %d, play time %s (%.2f s), "
                  "%d frames%s%s\n",
                  _figures.score, _figures.bestScore, _figures.kills, _figures.foodChecks,
                  Res::formatTime(static_cast<int>(_figures.playTime)).c_str(),
                  static_cast<double>(_figures.playTime), _figures.frames,
                  _figures.localDied ? ", the local player died" : "",
                  _figures.matchEnded ? ", back to the menu" : "");
    out += line;
    return out;
}
