#pragma once

#include "game/platform/LocalLeaderboard.h"

#include <string>
#include <vector>

namespace engine {
class Node;
}

class Dialog;

// The desktop's stand-ins for what a phone's own windows show, built with the one dialog
// builder: the local leaderboard, and a short confirmation of what a share copied or what a
// store link opens. Both close with their button or the Back key.
class PlatformDialogs {
public:
    static constexpr int LEADERBOARD_WIDTH = 620;
    static constexpr int CONFIRMATION_WIDTH = 560;
    static constexpr const char* LEADERBOARD_TITLE = "Leaderboard";
    static constexpr const char* NO_SCORES_TEXT = "No scores yet: play a match!";
    static constexpr const char* TABLE_NAME = "leaderboardTable";
    // The columns of one row, as named children of the row.
    static constexpr const char* RANK_NAME = "rank";
    static constexpr const char* PLAYER_NAME = "player";
    static constexpr const char* SCORE_NAME = "score";
    static constexpr const char* DATE_NAME = "date";

    // The top entries (at most ten) as rows of rank, name, score and date. Null without a
    // parent.
    static Dialog* showLeaderboard(engine::Node* parent,
                                   const std::vector<LocalLeaderboard::Entry>& entries);
    // The text over one "Ok".
    static Dialog* showConfirmation(engine::Node* parent, const std::string& text);
    // Over whatever scene runs now (nothing without one).
    static void showLeaderboardOnRunningScene(const std::vector<LocalLeaderboard::Entry>& entries);
    static void showConfirmationOnRunningScene(const std::string& text);
};
