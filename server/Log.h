#pragma once

#include <string>
#include <string_view>

namespace server {

// Lines on stderr, one per event: "LEVEL message". Operators filter by level; anything secret
// (keys, tokens) is never passed here. Safe to call from any thread.
class Log {
public:
    enum class Level { Debug = 0, Info = 1, Warn = 2, Error = 3, Off = 4 };

    static void setLevel(Level level);
    static Level level();
    // "debug", "info", "warn", "error" or "off"; false (level unchanged) for anything else.
    static bool parseLevel(std::string_view text, Level* out);

    static void write(Level level, std::string_view message);
    static void debug(std::string_view message) { write(Level::Debug, message); }
    static void info(std::string_view message) { write(Level::Info, message); }
    static void warn(std::string_view message) { write(Level::Warn, message); }
    static void error(std::string_view message) { write(Level::Error, message); }
    static bool enabled(Level level);
};

} // namespace server
