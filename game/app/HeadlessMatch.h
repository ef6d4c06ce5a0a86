#pragma once

#include "game/app/ScoreRows.h"
#include "game/match/AIPilot.h"

#include <cstdint>
#include <string>
#include <vector>

class OfflineGame;

// Plays the local player of an offline match with a bot's brain, through the controls a
// player has: the brain decides in the frames in which the match reads its controls, then its
// heading is put on the HUD's touch joystick with a synthesized touch (down, slide, up) and
// its boost through the HUD's boost handler. The creature itself is only ever turned by the
// match, from the joystick. Bombs the brain asks for are the same DropBomb requests the bomb
// button makes.
class MatchAutopilot {
public:
    // How far from the ring centre the synthesized finger slides: well inside the ring, so the
    // ring stays where it is and only the knob's direction changes.
    static constexpr float SLIDE_DISTANCE = 100.0f;

    // Call before each frame.
    void beforeFrame(OfflineGame& game);

    int32_t getDecisions() const { return _brain.getDecisions(); }

private:
    AIPilot _brain;
};

// Drives a whole offline match frame by frame at a fixed step, without a window: it makes a
// new match the running scene, steps the director (with whatever renderer it has), lets the
// autopilot play, and keeps the figures and the scoreboard of the match as they were in its
// last live frame (the end of a match resets the per-match counters).
class HeadlessMatch {
public:
    struct Options {
        int frames = 600;
        float dt = 1.0f / 60.0f;
        bool autopilot = true;
        // Stop stepping once the match starts returning to the main menu.
        bool stopAtMatchEnd = true;
    };

    using Row = ScoreRow;

    struct Figures {
        uint32_t score = 0;    // the local player's score in the last live frame
        int32_t bestScore = 0; // the match's best score
        int32_t kills = 0;
        int32_t foodChecks = 0; // food checks in which the local player ate
        float playTime = 0.0f;  // seconds the local player was alive
        int32_t frames = 0;     // frames stepped
        bool localDied = false;
        bool matchEnded = false;
    };

    explicit HeadlessMatch(Options options);
    ~HeadlessMatch();
    HeadlessMatch(const HeadlessMatch&) = delete;
    HeadlessMatch& operator=(const HeadlessMatch&) = delete;

    // Makes a new offline match the running scene (taking effect in the first step). False
    // when the match cannot be set up.
    bool begin();
    // One frame: the autopilot's input, then the director's step.
    void step();
    // Steps until the frame count is reached or (when asked) the match ends; returns the
    // number of frames stepped.
    int run();

    // The match, until the object goes (it is kept alive after the menu replaced it).
    OfflineGame* game() const { return _game; }
    bool isMatchOver() const;
    const Figures& figures() const { return _figures; }
    const std::vector<Row>& scoreboard() const { return _rows; }
    const MatchAutopilot& autopilot() const { return _autopilot; }
    // The final scoreboard and the figures, as printed by the headless program.
    std::string report() const;

private:
    void capture();

    Options _options;
    OfflineGame* _game = nullptr; // one reference
    MatchAutopilot _autopilot;
    Figures _figures;
    std::vector<Row> _rows;
};
