#pragma once

// The online leaderboard.
class PlayServicesWrapper {
public:
    static void updateScore(int score);
    static void openLeaderboard();
};
