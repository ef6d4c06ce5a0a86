#pragma once

#include "engine/base/Math.h"
#include "game/match/Game.h"
#include "game/rules/MatchRules.h"

#include <cstdint>
#include <memory>

namespace engine {
class Scene;
}

class User;

// The match played on this device alone: the local player against Config::MAX_PLAYER_COUNT
// bots, every rule computed by the local engine. On top of the shared match it creates the
// local player, registers the ten rule systems, places players at free spots, runs the
// offline frame step around the engine step, rebuilds the scoreboard, lets players eat,
// steers the local player from the HUD, schedules the bots' decisions and makes the revive
// offer when the local player dies.
class OfflineGame : public Game {
public:
    // Scoreboard rebuilds per second and the decision window of bots far from the view.
    static constexpr float SCOREBOARD_RATE = 1.0f;
    static constexpr float BOT_THINK_INTERVAL = 0.3f;
    // A creature at least this heavy when it dies is offered a revive (once per match).
    static constexpr uint32_t REVIVE_MIN_MASS = 107235;
    static constexpr float END_WITHOUT_REVIVE_DELAY = 2.0f;
    static constexpr float AFTER_VIDEO_DELAY = 0.1f;
    // Random spots tried before placing a player at the least crowded one seen.
    static constexpr int FREE_SPOT_ATTEMPTS = MatchRules::FREE_SPOT_ATTEMPTS;

    // A new scene holding a new match, or null when the match cannot be set up. The profile
    // is all static; the pointer is kept for symmetry with the online match.
    static engine::Scene* createScene(User* user = nullptr);
    // A new auto-released match with its initialisation run, or null when that fails.
    static OfflineGame* create(User* user = nullptr);

    explicit OfflineGame(User* user);
    ~OfflineGame() override;

    bool init() override;
    // The offline frame step.
    void update(float dt) override;

    // ---- the match's virtual operations ----
    // The local player has died: the revive offer, or the end of the match.
    void end() override;
    void registerSystems() override;
    void onUpdateTick(Player* player) override;
    void onPlayerFrame(Player* player) override;
    void onFoodCollision(Player* player, float value) override;
    using Game::start;
    // Puts the player into the match with the mass, at a free spot.
    virtual void start(Player* player, unsigned int mass);

    // Clears and refills the scoreboard from the registry and updates the best-rank records.
    void updateScoreboard() override;

    // A random centre for a creature of the radius whose clearance circle (the radius plus
    // PLAYER_SPAWN_MIN_DISTANCE) overlaps no registered player. After FREE_SPOT_ATTEMPTS
    // draws without one, the drawn centre with the most room is taken and *found is false.
    engine::Vec2 findFreeSpot(uint16_t radius, bool* found = nullptr) const;

    // The continuation of the revive offer once the video closed (0.1 s after the report).
    void continueAfterVideo(bool rewarded);

    // How bots far from the view are scheduled. Spread (the default): each decides once in every
    // decision window, in a frame of its own set by its id, so that their decisions fall over
    // the window's frames rather than into one. Not spread: they decide only in a tick that
    // falls in a frame where the match's one window for all of them is open.
    void setBotDecisionsSpread(bool spread) { _spreadBotDecisions = spread; }
    bool areBotDecisionsSpread() const { return _spreadBotDecisions; }
    // Whether the far bot's own decision window opens in this frame (spread schedule).
    bool isBotDecisionFrame(const Player* bot) const;

    // ---- reading back ----
    float getElapsed() const { return _elapsed; }
    float getNextScoreboardTime() const { return _nextScoreboardTime; }
    float getNextBotThinkTime() const { return _nextBotThinkTime; }
    bool wasLastSpotFree() const { return _lastSpotFree; }

protected:
    float _scoreboardRate = SCOREBOARD_RATE;
    float _botThinkInterval = BOT_THINK_INTERVAL;
    float _nextBotThinkTime = 0.0f;
    User* _user = nullptr; // not owned
    float _elapsed = 0.0f;
    float _nextScoreboardTime = 0.0f;

private:
    void offerRevive();
    void decide(Player* bot);
    // Lives as long as the match: the video callback, which the platform keeps after the
    // match is gone, checks it before touching the match.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
    bool _lastSpotFree = true;
    bool _spreadBotDecisions = true;
    float _frameDelta = 0.0f; // the length of the frame being stepped
};
