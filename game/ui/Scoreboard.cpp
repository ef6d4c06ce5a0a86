#include "game/ui/Scoreboard.h"

#include "engine/director/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "game/app/Res.h"
#include "game/config/Config.h"
#include "game/config/User.h"
#include "game/rules/Player.h"
#include "game/simulation/Time.h"
#include "game/ui/DrawNodeExt.h"

#include <algorithm>
#include <string>

using engine::Color4B;
using engine::Label;
using engine::Size;
using engine::Vec2;

namespace {

constexpr float TOP_MARGIN = 4.0f;
constexpr float TOPPER_X = -32.0f;
const Vec2 TOPPER_ANCHOR{0.83f, 1.0f};
constexpr float RANK_X = 18.0f;
constexpr float NAME_X = RANK_X + 32.0f + 18.0f;
constexpr float SCORE_RIGHT_MARGIN = 18.0f;
// The stats line sits this far under the top edge of the first unused row.
constexpr float STATS_DROP = 37.0f;
constexpr float TIME_RIGHT_MARGIN = 10.0f;

Label* rowLabel(const std::string& text, int size) {
    return Label::createWithTTF(text, Res::MAIN_FONT, static_cast<float>(size));
}

void setLabel(Label* label, const std::string& text, uint8_t opacity) {
    if (!label) return;
    label->setString(text);
    label->setOpacity(opacity);
}

} // namespace

// ---- one row ----

void Scoreboard::ScoreCard::update(const Player* player, int backgroundOpacity) {
    if (!player) return;
    setLabel(rank, "#" + std::to_string(static_cast<uint32_t>(player->getRank())), 255);
    setLabel(name, player->getDisplayName(), 255);
    setLabel(score, std::to_string(player->getScore()) + Res::SCORE_UNIT, 255);
    if (background)
        background->setOpacity(static_cast<uint8_t>(std::clamp(backgroundOpacity, 0, 255)));
}

// ---- the board ----

Scoreboard* Scoreboard::create(int n) {
    return engine::createNode<Scoreboard>(n);
}

Scoreboard::~Scoreboard() {
    releaseRanking();
}

float Scoreboard::rowWidth() {
    return static_cast<float>(Config::MAX_NAME_SIZE * 16 + 32 + 72);
}

bool Scoreboard::init(int n) {
    if (!engine::Node::init() || n < 0) return false;

    _topper = engine::Sprite::create(TOPPER_IMAGE);
    if (_topper) {
        _topper->setAnchorPoint(TOPPER_ANCHOR);
        addChild(_topper);
    }

    // The local player's extra row goes right under the best players' rows, so it must be
    // one of the n + 2 rows built.
    _rowLimit = std::min(static_cast<int>(Config::LEADERBOARD_SIZE), n);
    releaseRanking();

    const Size screen = engine::Director::getInstance()->getVisibleSize();
    setPosition(screen.width, screen.height - TOP_MARGIN);

    const float headerHeight = _topper ? _topper->getContentSize().height : 0.0f;
    _cards.reserve(static_cast<size_t>(n) + 2);
    for (int i = 0; i < n + 2; ++i)
        if (!buildRow(i, headerHeight)) return false;

    if (_topper) _topper->setPosition(TOPPER_X, 0.0f);

    _killsLabel = rowLabel("", STATS_FONT_SIZE);
    _timeLabel = rowLabel("", STATS_FONT_SIZE);
    if (_killsLabel) {
        _killsLabel->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        addChild(_killsLabel);
    }
    if (_timeLabel) {
        _timeLabel->setAnchorPoint(Vec2::ANCHOR_BOTTOM_RIGHT);
        _timeLabel->setOpacity(TIME_OPACITY);
        addChild(_timeLabel);
    }
    // Under the header until the first refresh says how many rows there are.
    placeStats(0);
    return true;
}

bool Scoreboard::buildRow(int index, float headerHeight) {
    const float width = rowWidth();
    ScoreCard card;
    card.background = DrawNodeExt::create();
    if (!card.background) return false;
    card.background->setContentSize(Size(width, ROW_HEIGHT));
    card.background->setAnchorPoint(Vec2::ANCHOR_TOP_RIGHT);
    card.background->setPosition(0.0f, -ROW_HEIGHT * static_cast<float>(index) - headerHeight);
    card.background->drawSolidRect(Vec2::ZERO, Vec2(width, ROW_HEIGHT), engine::Color4F::WHITE);

    card.rank = rowLabel("#" + std::to_string(index + 1), FONT_SIZE);
    card.name = rowLabel(INITIAL_NAME, FONT_SIZE);
    card.score = rowLabel("", FONT_SIZE);
    if (card.rank) {
        card.rank->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
        card.rank->setPosition(RANK_X, ROW_HEIGHT * 0.5f);
        card.rank->setTextColor(FIRST_RANK_COLOUR);
        card.background->addChild(card.rank);
    }
    if (card.name) {
        card.name->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
        card.name->setPosition(NAME_X, ROW_HEIGHT * 0.5f);
        card.background->addChild(card.name);
    }
    if (card.score) {
        card.score->setAlignment(engine::TextHAlignment::RIGHT);
        card.score->setAnchorPoint(Vec2::ANCHOR_MIDDLE_RIGHT);
        card.score->setPosition(width - SCORE_RIGHT_MARGIN, ROW_HEIGHT * 0.5f);
        card.score->setTextColor(index == 0 ? LEADER_SCORE_COLOUR : Color4B::WHITE);
        card.background->addChild(card.score);
    }
    hideCard(card);
    addChild(card.background);
    _cards.push_back(card);
    return true;
}

void Scoreboard::hideCard(ScoreCard& card) {
    card.background->setOpacity(0);
    for (Label* label : {card.rank, card.name, card.score})
        if (label) label->setOpacity(0);
}

void Scoreboard::showLocal(ScoreCard& card, const Player* player) {
    card.update(player, 255);
    card.background->setColor(LOCAL_BACKGROUND);
    if (card.rank) card.rank->setTextColor(Color4B::WHITE);
    if (card.score) card.score->setTextColor(Color4B::WHITE);
}

void Scoreboard::releaseRanking() {
    for (Player* player : _ranking) player->release();
    _ranking.clear();
}

void Scoreboard::clear() {
    releaseRanking();
}

void Scoreboard::updatePlayer(Player* player) {
    if (!player) return;
    player->retain();
    _ranking.push_back(player);
}

Player* Scoreboard::first() const {
    return _ranking.empty() ? nullptr : _ranking.front();
}

void Scoreboard::refresh(Player* local) {
    // Equal scores have no defined order among themselves. The scores are read once and
    // sorted beside their players: the sort then compares in place instead of visiting two
    // players per comparison, and puts the players in the very order it would put them in
    // comparing the players themselves (the same comparisons in the same sequence).
    _sortKeys.clear();
    for (Player* player : _ranking) _sortKeys.push_back(SortKey{player->getScore(), player});
    std::sort(_sortKeys.begin(), _sortKeys.end(),
              [](const SortKey& a, const SortKey& b) { return a.score > b.score; });
    for (size_t i = 0; i < _sortKeys.size(); ++i) _ranking[i] = _sortKeys[i].player;

    const int count = static_cast<int>(_ranking.size());
    for (int k = 0; k < count; ++k) {
        Player* player = _ranking[static_cast<size_t>(k)];
        player->setRank(k + 1);
        if (k >= _rowLimit) continue;
        ScoreCard& card = _cards[static_cast<size_t>(k)];
        if (player == local) {
            showLocal(card, player);
            _localRow = k;
        } else {
            // The score label keeps its colour: a row that once showed the local player keeps
            // a white score.
            card.update(player, OTHER_ROW_OPACITY);
            if (card.rank) card.rank->setTextColor(RANK_COLOUR);
            card.background->setColor(k % 2 == 1 ? ODD_BACKGROUND : EVEN_BACKGROUND);
        }
    }

    int used = std::min(count, _rowLimit);
    if (local && used == _rowLimit && local->getRank() > _rowLimit) {
        showLocal(_cards[static_cast<size_t>(used)], local);
        _localRow = used;
        ++used;
    }

    // Under the rows in use now: the local player's extra row comes and goes as he drops out
    // of the best rows and back, and the line must never sit on it.
    placeStats(used);

    for (size_t i = static_cast<size_t>(used); i < _cards.size(); ++i) hideCard(_cards[i]);
}

void Scoreboard::placeStats(int rowsUsed) {
    const ScoreCard& card = _cards[static_cast<size_t>(rowsUsed)];
    const Vec2 corner = card.background->getPosition();
    const float width = card.background->getContentSize().width;
    if (_killsLabel) _killsLabel->setPosition(corner.x - width, corner.y - STATS_DROP);
    if (_timeLabel) _timeLabel->setPosition(corner.x - TIME_RIGHT_MARGIN, corner.y - STATS_DROP);
}

void Scoreboard::onVisibleSizeChanged(const Size& visible) {
    // Hangs from the top-right corner, whatever the window's shape.
    setPosition(visible.width, visible.height - TOP_MARGIN);
    engine::Node::onVisibleSizeChanged(visible);
}

void Scoreboard::refreshLocalStats(Player* /*unused*/, int /*unused2*/) {
    if (_killsLabel) _killsLabel->setString("Kills: " + std::to_string(User::KILL_COUNT));
    if (_timeLabel)
        _timeLabel->setString("Time: " + Res::formatTime(static_cast<int>(iocore::Time::_time)));
}

void Scoreboard::updateLocalPlayer(Player* player) {
    if (_localRow < 0 || static_cast<size_t>(_localRow) >= _cards.size()) return;
    _cards[static_cast<size_t>(_localRow)].update(player, 255);
}
