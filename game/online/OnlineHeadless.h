#pragma once

#include "game/app/ScoreRows.h"
#include "game/match/AIPilot.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Scene;
}

class OnlineGame;
class Player;

// Steers the local player of an online match with a bot's brain, through the controls a player
// has: the brain decides in the frames in which the match reads its joystick, the joystick is
// pointed where the brain wants to go, and boosting goes through the HUD's boost handler. The
// match itself turns the creature and tells the server. Bombs the brain asks for are the same
// requests the bomb button makes.
class OnlinePilot {
public:
    void beforeFrame(OnlineGame& game);
    int32_t getDecisions() const { return _brain.getDecisions(); }

private:
    AIPilot _brain;
    float _decidedFor = -1.0f; // the tick time the last decision was made for
};

// The headless mode's online run: it builds the main menu, presses its Online control as a
// player would, lets the join flow reach the server, and then lets the pilot play the online
// match until the match ends or the frames run out. Frames follow the wall clock (each step is
// the time since the last one, paced to the frame rate), so that simulation time and network
// time agree; a step is never longer than maxStep, which only the join attempt (which blocks
// its frame) reaches.
class OnlineHeadless {
public:
    struct Options {
        int frames = 600;
        float frameTime = 1.0f / 60.0f;
        // Off (tests): every step is frameTime long and nobody sleeps.
        bool paceToWallClock = true;
        float maxStep = 0.1f;
        bool autopilot = true;
        bool stopAtMatchEnd = true;
    };

    struct Figures {
        bool joinStarted = false;
        bool joined = false;
        bool active = false;
        bool localDied = false;
        bool matchEnded = false;
        int32_t frames = 0;      // frames stepped in all
        int32_t matchFrames = 0; // of which the match ran
        int32_t localId = 0;
        uint32_t score = 0;
        uint32_t mass = 0;
        int32_t kills = 0;
        int32_t players = 0;       // registered
        int32_t playersInView = 0; // in the scene
        int32_t bombs = 0;
        int32_t pellets = 0;
        int32_t updates = 0;       // newer state updates accepted
        int32_t pendingEvents = 0; // sent and not yet acknowledged
        int32_t bombsApproved = 0; // the server's answers to the local player's bomb drops
        int32_t bombsRejected = 0;
        int32_t killedBy = -1; // who killed the local player, -1 while it lives
        uint16_t latencyMs = 0;
        float playTime = 0.0f;  // seconds the local player was alive and heard from the server
        float matchTime = 0.0f; // simulation seconds since the match was set up
    };

    using Row = ScoreRow;

    // A PLAYER_KILLED as the match received it.
    struct Kill {
        int32_t killer = 0;
        int32_t victim = 0;
        int32_t frame = 0; // the run's frame count when it arrived
    };

    explicit OnlineHeadless(Options options);
    ~OnlineHeadless();
    OnlineHeadless(const OnlineHeadless&) = delete;
    OnlineHeadless& operator=(const OnlineHeadless&) = delete;

    // Runs the main menu and, after its first frame, presses its Online control. False when
    // there is no menu or no Online control to press.
    bool begin();
    // One frame: the pilot's input (in a match), then the director's step.
    void step();
    // Steps until the frame count is reached or (when asked) the match ends, or the join
    // failed; returns the frames stepped.
    int run();
    // The run is over: a match still being played is left as the exit button leaves it, so
    // that the server hears LEAVE and frees the place at once rather than after its silence
    // time-out. Nothing when no match runs or it has ended.
    void leave();

    // The online match once it runs (kept alive after the menu replaced it), else null.
    OnlineGame* game() const { return _game; }
    bool isOver() const;
    // The join failed: the menu is back with its failure dialog.
    bool joinFailed() const;
    const Figures& figures() const { return _figures; }
    const std::vector<Row>& scoreboard() const { return _rows; }
    // Every kill the match heard of, in order.
    const std::vector<Kill>& kills() const { return _kills; }
    // The steady-clock milliseconds at which the last scores arrived, 0 before any.
    int64_t scoresArrivedMs() const { return _scoresArrivedMs; }
    // What the run saw, as the headless program prints it.
    std::string report() const;

private:
    bool pressOnline();
    void findMatch();
    // Puts the run between the transport and the match: it notes kills, scores and the answers
    // to bomb drops, and hands every message on to the match unchanged.
    void watchMessages();
    void noteMessage(const uint8_t* bytes, int length);
    void capture();
    float nextStep();

    Options _options;
    engine::Scene* _menu = nullptr; // one reference
    OnlineGame* _game = nullptr;    // one reference
    // The match's local player, one reference: it outlives the end of the match, which
    // releases the match's own, so that a death in the last frame is still seen.
    Player* _local = nullptr;
    OnlinePilot _pilot;
    Figures _figures;
    std::vector<Row> _rows;
    std::vector<Kill> _kills;
    int64_t _scoresArrivedMs = 0;
    double _lastStepAt = -1.0;
    bool _pressed = false;
};
