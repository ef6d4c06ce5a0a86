#include "game/app/Res.h"

#include <cstdint>

std::string Res::formatTime(int seconds) {
    // Widened so that the magnitude of INT_MIN fits; integer division gives the same whole
    // minutes as truncating a float quotient, without the float's rounding on long durations.
    int64_t magnitude = seconds < 0 ? -static_cast<int64_t>(seconds) : seconds;
    int64_t minutes = magnitude / 60;
    int64_t rest = magnitude % 60;
    std::string out = seconds < 0 ? "-" : "";
    out += std::to_string(minutes);
    out += rest < 10 ? ":0" : ":";
    out += std::to_string(rest);
    return out;
}
