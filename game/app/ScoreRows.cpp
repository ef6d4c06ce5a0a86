#include "game/app/ScoreRows.h"

#include "game/rules/Player.h"

#include <cstdio>

std::vector<ScoreRow> scoreRows(const std::vector<Player*>& ranking, const Player* local) {
    std::vector<ScoreRow> rows;
    for (Player* player : ranking) {
        if (!player) continue;
        rows.push_back(ScoreRow{player->getRank(), player->getDisplayName(), player->getScore(),
                                player == local});
    }
    return rows;
}

std::string scoreboardText(const std::vector<ScoreRow>& rows, size_t lineLimit) {
    std::string out = "scoreboard:\n";
    std::vector<char> line(lineLimit > 0 ? lineLimit : 1);
    for (const ScoreRow& row : rows) {
        std::snprintf(line.data(), line.size(), "  %c#%-3d %-20s %10u\n", row.local ? '>' : ' ',
                      row.rank, row.name.c_str(), row.score);
        out += line.data();
    }
    return out;
}
