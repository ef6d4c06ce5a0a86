/*
 * Counts lines per kind in intervals that start with a kind's own first line, not on a shared
 * clock. The caller passes in the time; admit and expire compare it with each state's start, and
 * both close an interval with held lines through takeReport. No timer runs here, so a report waits
 * for one of those calls.
 */
#include "server/LogRepeatLimit.h"

#include <algorithm>
#include <cstdio>

namespace server {

void LogRepeatLimit::configure(int lines, int64_t intervalMs) {
    _lines = std::max(lines, 0);
    _intervalMs = std::max<int64_t>(intervalMs, 1);
    _kinds.clear();
}

LogRepeatLimit::HeldBack LogRepeatLimit::takeReport(State& state, int64_t nowMs) {
    HeldBack report{state.level, state.held, nowMs - state.since, std::move(state.last)};
    // The fresh state also restores the full quota of written lines.
    state = State{};
    state.since = nowMs;
    return report;
}

bool LogRepeatLimit::admit(const Kind& kind, int level, std::string_view message, int64_t nowMs,
                           std::optional<HeldBack>* report) {
    if (_lines == 0) return true;
    auto [it, fresh] = _kinds.try_emplace(kind);
    State& state = it->second;
    if (fresh) state.since = nowMs;
    if (nowMs - state.since >= _intervalMs) {
        if (state.held > 0) {
            *report = takeReport(state, nowMs);
        } else {
            state = State{};
            state.since = nowMs;
        }
    }
    // With _lines at 2, five lines in one interval give two written and three held.
    if (state.written < _lines) {
        ++state.written;
        return true;
    }
    ++state.held;
    // The report takes the highest level held, though its sample is the latest line.
    state.level = std::max(state.level, level);
    state.last.assign(message);
    return false;
}

std::vector<LogRepeatLimit::HeldBack> LogRepeatLimit::expire(int64_t nowMs, bool everything) {
    std::vector<HeldBack> out;
    // Kinds with nothing held are left alone; admit restarts their interval when due.
    for (auto& [kind, state] : _kinds)
        if (state.held > 0 && (everything || nowMs - state.since >= _intervalMs))
            out.push_back(takeReport(state, nowMs));
    return out;
}

std::string LogRepeatLimit::describe(const HeldBack& heldBack) {
    char head[96];
    std::snprintf(head, sizeof head, "held back %llu more lines like this over %.1f s; the last: ",
                  static_cast<unsigned long long>(heldBack.count),
                  static_cast<double>(heldBack.overMs) / 1000.0);
    return head + heldBack.last;
}

} // namespace server
