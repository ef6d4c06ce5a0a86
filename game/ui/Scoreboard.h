#pragma once

#include "engine/scene/Node.h"

#include <cstdint>
#include <vector>

namespace engine {
class Label;
class Sprite;
} // namespace engine

class DrawNodeExt;
class Player;

// The in-match leaderboard hanging from the screen's top-right corner: a header picture, rows
// for the best players, an extra row for the local player when he is not among them, and a
// line with the local player's kills and play time, kept under the rows in use. Every refresh also
// ranks the players (Player::setRank), which the crown and the match records read.
//
// The match rebuilds it once a second: clear(), updatePlayer() for every registered player,
// refresh(local). Between two rebuilds the listed players are held by a reference, so a bot
// the registry lets go of in that second stays valid until the next clear().
class Scoreboard : public engine::Node {
public:
    // One row: a background that can be re-tinted after drawing and three labels inside it.
    struct ScoreCard {
        DrawNodeExt* background = nullptr;
        engine::Label* rank = nullptr;
        engine::Label* name = nullptr;
        engine::Label* score = nullptr;

        // Shows the player's rank, name and score at full opacity over a background of the
        // given opacity.
        void update(const Player* player, int backgroundOpacity);
    };

    static constexpr float ROW_HEIGHT = 32.0f;
    static constexpr int FONT_SIZE = 16;
    static constexpr int STATS_FONT_SIZE = 20;
    static constexpr uint8_t TIME_OPACITY = 150;
    static constexpr uint8_t OTHER_ROW_OPACITY = 180;
    static constexpr const char* TOPPER_IMAGE = "leaderboard_topper.png";
    static constexpr const char* INITIAL_NAME = "The Extinct Zorvo";
    static constexpr engine::Color3B LOCAL_BACKGROUND{205, 117, 29};
    static constexpr engine::Color3B ODD_BACKGROUND{20, 20, 20};
    static constexpr engine::Color3B EVEN_BACKGROUND{0, 0, 0};
    static constexpr engine::Color4B RANK_COLOUR{228, 125, 29, 255};
    static constexpr engine::Color4B FIRST_RANK_COLOUR{249, 136, 28, 255};
    static constexpr engine::Color4B LEADER_SCORE_COLOUR{228, 125, 29, 255};

    // Autoreleased with n + 2 rows (the match uses n = 10); null for a negative n or a failed
    // set-up.
    static Scoreboard* create(int n);
    ~Scoreboard() override;

    using engine::Node::init;
    virtual bool init(int n);

    // Empties the ranking; the rows keep showing their last content.
    void clear();
    // Appends a player to the ranking (null is ignored).
    void updatePlayer(Player* player);
    // Sorts by score, ranks everyone and redraws the rows; `local` may be null.
    void refresh(Player* local);
    // The leader after the last refresh, or null.
    Player* first() const;
    // "Kills: " and "Time: " of the match in progress; the arguments are not used.
    void refreshLocalStats(Player* unused, int unused2);
    // Back to the top-right corner of a resized window.
    void onVisibleSizeChanged(const engine::Size& visible) override;
    // Rewrites the local player's row at full opacity (while the revive offer is open).
    void updateLocalPlayer(Player* player);

    // Row width: room for the longest name plus rank and score columns (360 by default).
    static float rowWidth();

    // ---- reading back ----
    const std::vector<Player*>& getRanking() const { return _ranking; }
    const std::vector<ScoreCard>& getCards() const { return _cards; }
    engine::Label* getKillsLabel() const { return _killsLabel; }
    engine::Label* getTimeLabel() const { return _timeLabel; }
    engine::Sprite* getTopper() const { return _topper; }
    int getRowLimit() const { return _rowLimit; }
    int getLocalRow() const { return _localRow; }

private:
    bool buildRow(int index, float headerHeight);
    // The kills and time line under the first `rowsUsed` rows.
    void placeStats(int rowsUsed);
    void showLocal(ScoreCard& card, const Player* player);
    static void hideCard(ScoreCard& card);
    void releaseRanking();

    std::vector<Player*> _ranking; // one reference each, until clear()
    struct SortKey {
        uint32_t score;
        Player* player;
    };
    std::vector<SortKey> _sortKeys; // refresh's scratch, kept to spare an allocation each time
    std::vector<ScoreCard> _cards;
    engine::Label* _killsLabel = nullptr;
    engine::Label* _timeLabel = nullptr;
    engine::Sprite* _topper = nullptr;
    int _rowLimit = 0;
    int _localRow = 0;
};
