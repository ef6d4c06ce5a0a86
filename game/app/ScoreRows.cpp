/*
 * Copies what the board shows about each player into plain rows, then formats those rows as text.
 * The rows hold no Player pointers, so they can be kept and printed after the players are gone.
 */
#include "game/app/ScoreRows.h"

#include "game/rules/Player.h"

#include <cstdio>

std::vector<ScoreRow> scoreRows(const std::vector<Player*>& ranking, const Player* local) {
    std::vector<ScoreRow> rows;
    bool localListed = false;
    for (Player* player : ranking) {
        if (!player) continue;
        localListed = localListed || player == local;
        rows.push_back(ScoreRow{player->getRank(), player->getDisplayName(), player->getScore(),
                                player == local, player == local && player->isDead()});
    }
    // The localListed test prevents a second row while the ranking still contains the dead player.
    if (local && !localListed && local->isDead())
        rows.push_back(
            ScoreRow{local->getRank(), local->getDisplayName(), local->getScore(), true, true});
    return rows;
}

std::string scoreboardText(const std::vector<ScoreRow>& rows, size_t lineLimit) {
    std::string out = "scoreboard:\n";
    // At least one byte is needed for the terminating zero.
    std::vector<char> line(lineLimit > 0 ? lineLimit : 1);
    for (const ScoreRow& row : rows) {
        // Widths are minimums and the line end counts towards the limit: a living player's row
        // with a short name takes 40 characters, so it needs a lineLimit of 41, and "  dead" adds
        // 6.
        std::snprintf(line.data(), line.size(), "  %c#%-3d %-20s %10u%s\n", row.local ? '>' : ' ',
                      row.rank, row.name.c_str(), row.score, row.dead ? "  dead" : "");
        out += line.data();
    }
    return out;
}
