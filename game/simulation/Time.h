#pragma once

namespace iocore {

// The simulation clock. Rules compare stored times against _time and never read the wall
// clock; only the engine step advances it.
struct Time {
    static float _time;  // seconds since the match scene was set up
    static float _delta; // length of the last engine step

    // Called when a match scene initialises.
    static void reset() {
        _time = 0.0f;
        _delta = 0.0f;
    }
};

} // namespace iocore
