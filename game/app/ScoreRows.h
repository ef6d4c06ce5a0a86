#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Player;

// One line of the scoreboard as the headless runs keep and print it.
struct ScoreRow {
    int32_t rank = 0;
    std::string name;
    uint32_t score = 0;
    bool local = false;
    bool dead = false; // the local player, out of the board since it died
};

// The board's ranking as rows, skipping empty places; `local` marks the local player's row.
// A dead local player (the board no longer lists it) comes last, with the rank and score it
// died with.
std::vector<ScoreRow> scoreRows(const std::vector<Player*>& ranking, const Player* local);

// "scoreboard:" and one line per row, the local row marked with '>'. Each row line is cut to
// lineLimit - 1 characters, as a fixed line buffer would.
std::string scoreboardText(const std::vector<ScoreRow>& rows, size_t lineLimit);
