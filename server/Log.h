#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace server {

// Lines on stderr, one per event: "LEVEL message". Operators filter by level; anything secret
// (keys, tokens) is never passed here. Safe to call from any thread.
//
// Lines of one kind (one place in the code) are limited to a number per interval, so that an
// attack repeating one event cannot grow the log with it: the lines past the limit are held
// back and counted, and one line reports the count and the last of them when the interval has
// ended (reportHeldBack) or the next line of the kind comes.
class Log {
public:
    enum class Level { Debug = 0, Info = 1, Warn = 2, Error = 3, Off = 4 };
    using Where = std::source_location;

    static void setLevel(Level level);
    static Level level();
    // "debug", "info", "warn", "error" or "off"; false (level unchanged) for anything else.
    static bool parseLevel(std::string_view text, Level* out);
    // At most `lines` lines of a kind per `intervalMs`; 0 lines: every line is written.
    static void setRepeatLimit(int lines, int intervalMs);
    // Writes the reports of the kinds whose interval has ended with lines held back; of every
    // kind holding lines back with `everything` (before the process ends).
    static void reportHeldBack(bool everything = false);

    static void write(Level level, std::string_view message, Where where = Where::current());
    static void debug(std::string_view message, Where where = Where::current()) {
        write(Level::Debug, message, where);
    }
    static void info(std::string_view message, Where where = Where::current()) {
        write(Level::Info, message, where);
    }
    static void warn(std::string_view message, Where where = Where::current()) {
        write(Level::Warn, message, where);
    }
    static void error(std::string_view message, Where where = Where::current()) {
        write(Level::Error, message, where);
    }
    static bool enabled(Level level);
};

} // namespace server
