/*
 * Builds two dialogs, a leaderboard and a short confirmation, and shows them over a given parent
 * or over the running scene. The leaderboard holds either a line of text, when there are no
 * entries, or a table node that makeTable fills row by row through cell. Both dialogs then end the
 * same way: a spacer, a closing button and show, whose result goes back to the caller. Entries are
 * shown in the order given, without sorting.
 */
#include "game/ui/PlatformDialogs.h"

#include "engine/director/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "game/app/Res.h"
#include "game/ui/Dialog.h"

#include <algorithm>

using engine::Color4B;
using engine::Label;
using engine::Node;
using engine::Size;
using engine::Vec2;

namespace {

constexpr size_t SHOWN_ROWS = 10;
constexpr float TABLE_WIDTH = 560.0f;
constexpr float ROW_HEIGHT = 30.0f;
constexpr int ROW_FONT_SIZE = 20;
constexpr float ROW_NAME_X = 56.0f;
// The x at which scores end, not where they start: they are anchored by their right edge, so the
// last digits line up however long the numbers are.
constexpr float SCORE_RIGHT = 420.0f;
constexpr Color4B RANK_COLOUR{249, 136, 28, 255};
constexpr Color4B NAME_COLOUR{80, 80, 80, 255};
constexpr Color4B SCORE_COLOUR{40, 40, 40, 255};
constexpr Color4B DATE_COLOUR{140, 140, 140, 255};
constexpr Color4B TEXT_GREY{120, 120, 120, 255};
constexpr int BUTTON_WIDTH = 250;
constexpr int BUTTON_HEIGHT = 70;

// Adds one named label to a row, centred on the row's height. anchorX decides which end of the
// text sits at x: 0 for the left end, 1 for the right. When the label cannot be made, the row just
// lacks that cell.
Label* cell(Node* row, const std::string& text, const Color4B& colour, float x, float anchorX,
            const char* name) {
    Label* label = Label::createWithTTF(text, Res::MAIN_FONT, static_cast<float>(ROW_FONT_SIZE));
    if (!label) return nullptr;
    label->setTextColor(colour);
    label->setAnchorPoint(Vec2(anchorX, 0.5f));
    label->setPosition(x, ROW_HEIGHT * 0.5f);
    label->setName(name);
    row->addChild(label);
    return label;
}

// One node holding every row, so that the dialog stacks it as one piece.
Node* makeTable(const std::vector<LocalLeaderboard::Entry>& entries) {
    const size_t rows = std::min(entries.size(), SHOWN_ROWS);
    Node* table = Node::create();
    table->setContentSize(Size(TABLE_WIDTH, ROW_HEIGHT * static_cast<float>(rows)));
    // The dialog stacks a node by its top edge.
    table->setAnchorPoint(Vec2(0.5f, 1.0f));
    for (size_t i = 0; i < rows; ++i) {
        const LocalLeaderboard::Entry& entry = entries[i];
        Node* row = Node::create();
        row->setContentSize(Size(TABLE_WIDTH, ROW_HEIGHT));
        // y grows upward, so the first entry gets the highest row: with three rows they stand at y
        // 60, 30 and 0. The subtraction is unsigned but cannot wrap, because i is below rows.
        row->setPosition(0.0f, ROW_HEIGHT * static_cast<float>(rows - 1 - i));
        // The rank is the place in the list, not a stored value, so the caller must pass the
        // entries best first.
        cell(row, "#" + std::to_string(i + 1), RANK_COLOUR, 0.0f, 0.0f, PlatformDialogs::RANK_NAME);
        cell(row, entry.name.empty() ? "-" : entry.name, NAME_COLOUR, ROW_NAME_X, 0.0f,
             PlatformDialogs::PLAYER_NAME);
        cell(row, std::to_string(entry.score), SCORE_COLOUR, SCORE_RIGHT, 1.0f,
             PlatformDialogs::SCORE_NAME);
        // An empty date becomes a dash, as an empty name does, so that each column shows something
        // in every row.
        const std::string date = LocalLeaderboard::formatDate(entry.when);
        cell(row, date.empty() ? "-" : date, DATE_COLOUR, TABLE_WIDTH, 1.0f,
             PlatformDialogs::DATE_NAME);
        table->addChild(row);
    }
    return table;
}

Node* runningScene() {
    return engine::Director::getInstance()->getRunningScene();
}

} // namespace

Dialog* PlatformDialogs::showLeaderboard(Node* parent,
                                         const std::vector<LocalLeaderboard::Entry>& entries) {
    Dialog* dialog = Dialog::create(parent, LEADERBOARD_WIDTH, 0);
    if (!dialog) return nullptr;
    dialog->addText(LEADERBOARD_TITLE, 36, Res::HEADER_TXT_COL);
    // makeTable is reached only with at least one entry, so the table never has zero height.
    if (entries.empty()) {
        dialog->addText(NO_SCORES_TEXT, 22, TEXT_GREY);
    } else {
        dialog->add(makeTable(entries), TABLE_NAME, Dialog::DEFAULT_SPACING);
    }
    // A button stands on its slot by its centre: the spacer keeps its top half off the rows.
    return dialog
        ->addNode(Node::create(), Size(0.0f, BUTTON_HEIGHT * 0.5f), 1.0f, Dialog::DEFAULT_SPACING)
        ->addExitBtn("Close", nullptr, 0.0f, BUTTON_WIDTH, BUTTON_HEIGHT)
        ->show();
}

Dialog* PlatformDialogs::showConfirmation(Node* parent, const std::string& text) {
    Dialog* dialog = Dialog::create(parent, CONFIRMATION_WIDTH, 0);
    if (!dialog) return nullptr;
    // The spacer is half the button's height, 35 units, as in the leaderboard; here it keeps the
    // centred button off the text.
    return dialog->addText(text, 22, TEXT_GREY)
        ->addNode(Node::create(), Size(0.0f, BUTTON_HEIGHT * 0.5f), 1.0f, Dialog::DEFAULT_SPACING)
        ->addExitBtn("Ok", nullptr, 0.0f, BUTTON_WIDTH, BUTTON_HEIGHT)
        ->show();
}

void PlatformDialogs::showLeaderboardOnRunningScene(
    const std::vector<LocalLeaderboard::Entry>& entries) {
    // Without a running scene there is nothing to attach to, so the call ends quietly; the dialog
    // is not returned either way.
    if (Node* scene = runningScene()) showLeaderboard(scene, entries);
}

void PlatformDialogs::showConfirmationOnRunningScene(const std::string& text) {
    if (Node* scene = runningScene()) showConfirmation(scene, text);
}
