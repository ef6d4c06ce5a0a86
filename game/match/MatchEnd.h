#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// What the end of a match turns into lasting progress: the mission reports, built from the
// match's figures, in the order the missions take them.

// One report of progress to the missions: exactly one Requirements kind, the skin worn and
// the amount.
struct MissionReport {
    int32_t kind = 0;
    int32_t skinId = 0;
    int32_t amount = 0;

    bool operator==(const MissionReport&) const = default;
};

// The figures of a finished match that the missions count.
struct MatchFigures {
    int32_t skinId = 0;
    int32_t score = 0; // the best score of the match
    int32_t kills = 0;
    int32_t food = 0;    // food checks in which the local player ate
    int32_t drops = 0;   // the local player's bomb counter
    int32_t escapes = 0; // the local player's escaped-danger counter
    float playTime = 0.0f;
};

// Receives each report; the match sends them to the process's missions unless a test gives
// its own.
using MissionReporter = std::function<void(const MissionReport&)>;

// Score, kills, food, drops, escapes, whole seconds survived (truncated toward zero) and one
// game, in that order.
std::vector<MissionReport> missionReportsFor(const MatchFigures& figures);

// Hands the report to the process-wide MissionManager.
void reportToMissionManager(const MissionReport& report);
