#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace server {

// Holds back lines of one kind past a number per interval and counts them, so that a flood of
// one event (refused joins, refused requests) costs the log a few lines and a count rather than
// a line per datagram. A kind is the place in the code that writes the line. Not thread-safe:
// the log calls it under its lock.
class LogRepeatLimit {
public:
    struct Kind {
        std::string_view file;
        uint32_t line = 0;
        bool operator<(const Kind& other) const {
            return std::tie(file, line) < std::tie(other.file, other.line);
        }
    };
    // What one kind held back in one interval, to be said in one line.
    struct HeldBack {
        int level = 0;
        uint64_t count = 0;
        int64_t overMs = 0; // from the start of the interval to the report
        std::string last;   // the last line held back, as a sample
    };

    // At most `lines` lines of a kind per `intervalMs`; 0 lines: no limit.
    void configure(int lines, int64_t intervalMs);
    int lines() const { return _lines; }

    // Whether a line of the kind may be written at `nowMs`. When the kind's last interval ended
    // with lines held back, their report is put in `report`, to be written before the line.
    bool admit(const Kind& kind, int level, std::string_view message, int64_t nowMs,
               std::optional<HeldBack>* report);
    // The reports of every kind whose interval has ended with lines held back (of every kind
    // that held any back, with `everything`); those kinds start a fresh interval.
    std::vector<HeldBack> expire(int64_t nowMs, bool everything);

    // The report as a log line.
    static std::string describe(const HeldBack& heldBack);

private:
    struct State {
        int64_t since = 0;
        int written = 0;
        uint64_t held = 0;
        int level = 0;
        std::string last;
    };
    static HeldBack takeReport(State& state, int64_t nowMs);

    int _lines = 0;
    int64_t _intervalMs = 10000;
    std::map<Kind, State> _kinds;
};

} // namespace server
