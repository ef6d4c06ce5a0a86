/*
 * Writes log lines to stderr with a UTC time stamp, dropping those below a threshold and limiting
 * repeats from one place in the code. A line is checked against the level without a lock; then,
 * under g_writeMutex, it is offered to g_repeats, which admits it or holds it back. What was held
 * back comes out as a count and a sample, through the next write from that place, reportHeldBack
 * or setRepeatLimit.
 */
#include "server/Log.h"

#include "server/LogRepeatLimit.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>

namespace server {

namespace {

// Atomic because enabled() reads it without taking the mutex.
std::atomic<int> g_level{static_cast<int>(Log::Level::Info)};
// Guards the limit and the writing, so that lines of the HTTP threads never interleave with
// the game loop's.
std::mutex g_writeMutex;
LogRepeatLimit g_repeats;

const char* nameOf(Log::Level level) {
    switch (level) {
    case Log::Level::Debug:
        return "DEBUG";
    case Log::Level::Info:
        return "INFO";
    case Log::Level::Warn:
        return "WARN";
    case Log::Level::Error:
        return "ERROR";
    case Log::Level::Off:
        break;
    }
    return "";
}

// The steady clock keeps a change of the system time from stretching or cutting short a limit's
// interval.
int64_t monotonicNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One line, under the lock.
void emit(Log::Level level, std::string_view message) {
    // Seconds and milliseconds both come from this one reading, so they agree: 5250 ms after the
    // epoch gives second 5 and ".250".
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    std::fprintf(stderr, "%s.%03dZ %-5s %.*s\n", stamp, static_cast<int>(millis), nameOf(level),
                 static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
}

// Goes straight to emit: its callers already hold the mutex, which is not recursive, so Log::write
// would lock it twice.
void emitReport(const LogRepeatLimit::HeldBack& report) {
    emit(static_cast<Log::Level>(report.level), LogRepeatLimit::describe(report));
}

} // namespace

void Log::setLevel(Level level) {
    g_level.store(static_cast<int>(level));
}

Log::Level Log::level() {
    return static_cast<Level>(g_level.load());
}

bool Log::parseLevel(std::string_view text, Level* out) {
    struct Name {
        std::string_view text;
        Level level;
    };
    static constexpr Name names[] = {{"debug", Level::Debug},
                                     {"info", Level::Info},
                                     {"warn", Level::Warn},
                                     {"error", Level::Error},
                                     {"off", Level::Off}};
    for (const Name& name : names) {
        if (name.text == text) {
            *out = name.level;
            return true;
        }
    }
    return false;
}

void Log::setRepeatLimit(int lines, int intervalMs) {
    std::lock_guard<std::mutex> lock(g_writeMutex);
    // Reports go out first, since configure forgets every kind along with its held count.
    for (const LogRepeatLimit::HeldBack& report : g_repeats.expire(monotonicNowMs(), true))
        emitReport(report);
    g_repeats.configure(lines, intervalMs);
}

void Log::reportHeldBack(bool everything) {
    std::lock_guard<std::mutex> lock(g_writeMutex);
    for (const LogRepeatLimit::HeldBack& report : g_repeats.expire(monotonicNowMs(), everything))
        emitReport(report);
}

bool Log::enabled(Level level) {
    // As a threshold, Off (4) lies above Error (3), so no message level reaches it.
    return level != Level::Off && static_cast<int>(level) >= g_level.load();
}

void Log::write(Level level, std::string_view message, Where where) {
    // Lines filtered by level neither wait for the mutex nor use up their kind's quota.
    if (!enabled(level)) return;
    std::lock_guard<std::mutex> lock(g_writeMutex);
    std::optional<LogRepeatLimit::HeldBack> report;
    const bool admitted =
        g_repeats.admit({where.file_name(), where.line()}, static_cast<int>(level), message,
                        monotonicNowMs(), &report);
    // The report speaks of earlier lines, so it precedes this one.
    if (report) emitReport(*report);
    if (admitted) emit(level, message);
}

} // namespace server
