#pragma once

#include "engine/base/Math.h"
#include "game/online/OnlineHeadless.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

// A scripted player for the online headless run, for developers and for tests that drive
// several real clients: it reads one command per line from a descriptor without ever waiting
// for it, plays them through the controls a player has (the HUD's joystick, bomb and boost
// buttons, or the pilot), and writes one JSON line per status to a stream every few frames and
// whenever something happens (joined, active, a kill, the local player's death, the end).
//
// Commands: "steer X Y" points the joystick toward the world point (again every frame, so the
// creature keeps heading for it), "bomb" taps the bomb button, "boost on|off" holds or lets go
// of the boost button, "pilot on|off" hands the controls to a bot brain or takes them back,
// "status" asks for a status line now, "quit" leaves the match and ends the run. The end of
// the input only means no more commands: the run goes on.
class OnlineControl {
public:
    struct Command {
        enum class Kind { Steer, Bomb, Boost, Pilot, Status, Quit };
        Kind kind = Kind::Status;
        engine::Vec2 point; // steer
        bool on = false;    // boost, pilot
    };

    // One command line (surrounding white space ignored); nothing, with the reason in `error`,
    // when it is not one of the commands above.
    static std::optional<Command> parse(std::string_view line, std::string* error);

    struct Options {
        int input = 0; // descriptor of the commands; -1 reads none
        std::FILE* output = stdout;
        int statusEvery = 6; // frames between two periodic status lines
        // Pellets within this distance of the creature are listed, nearest first, at most
        // nearLimit of them.
        float nearRadius = 300.0f;
        size_t nearLimit = 64;
    };

    // The run must have begun (its menu is running); the control sets nothing on it.
    OnlineControl(OnlineHeadless& run, Options options);

    // Reads and plays the commands that arrived, steps one frame and writes the status lines
    // that are due.
    void step();
    // Steps until "quit", the end of the match (or of the join) or the frames run out; returns
    // the frames stepped.
    int run(int frames);

    // Takes in text as if it had been read from the input.
    void feed(std::string_view text);
    // Plays one command now.
    void apply(const Command& command);

    bool quitRequested() const { return _quit; }
    // The status line for now, without the line end; `event` says why it is written.
    std::string status(const char* event) const;
    int32_t linesWritten() const { return _linesWritten; }

private:
    void readInput();
    void beforeFrame();
    void afterFrame();
    void write(const std::string& line);
    void writeError(const std::string& message);
    const char* phase() const;

    OnlineHeadless& _run;
    Options _options;
    std::string _pending; // input read but not yet a whole line
    bool _inputEnded = false;
    bool _quit = false;
    std::optional<engine::Vec2> _target;
    bool _boost = false;
    bool _pilotOn = false;
    OnlinePilot _pilot;
    // What the last status lines told, so that each event is written once.
    bool _toldJoined = false;
    bool _toldActive = false;
    bool _toldDied = false;
    bool _toldOver = false;
    size_t _toldKills = 0;
    int32_t _frames = 0;
    int32_t _linesWritten = 0;
};
