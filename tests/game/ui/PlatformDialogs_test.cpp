/*
 * Opens the leaderboard and confirmation dialogs on the fixture's scene and reads their contents
 * back from the node tree. Rows and cells are found through the name constants of PlatformDialogs,
 * so the dialogs must give their nodes those names. Closing is tried by a tap on the button and
 * through Dialog::handleBack(), and is judged by isClosing() without waiting for the dialog to
 * disappear.
 */
#include "game/ui/PlatformDialogs.h"

#include "engine/input/EventDispatcher.h"
#include "engine/scene/Label.h"
#include "engine/ui/Button.h"
#include "game/ui/Dialog.h"
#include "tests/game/ui/UiFixture.h"

#include <string>
#include <vector>

namespace {

class PlatformDialogsTest : public UiTest {
protected:
    static std::string cellText(engine::Node* row, const char* name) {
        auto* label = dynamic_cast<engine::Label*>(row->getChildByName(name));
        return label ? label->getString() : "<none>";
    }
    // Returns the first Button among the direct children. The dialog must have one, since
    // centreOf() dereferences the result.
    static engine::Button* closeButton(Dialog* dialog) {
        for (engine::Node* child : dialog->getChildren())
            if (auto* button = dynamic_cast<engine::Button*>(child)) return button;
        return nullptr;
    }
};

} // namespace

TEST_F(PlatformDialogsTest, TheLeaderboardListsTheTopTenWithNameScoreAndDate) {
    std::vector<LocalLeaderboard::Entry> entries;
    // Twelve entries with scores from 1000 down to 890. Entry 1 has date 0 and entry 2 an empty
    // name, to exercise the dashes.
    for (int i = 0; i < 12; ++i)
        entries.push_back({1000 - i * 10, i == 1 ? 0 : 1767225600 + i * 86400,
                           i == 2 ? "" : "P" + std::to_string(i)});
    Dialog* dialog = PlatformDialogs::showLeaderboard(scene, entries);
    ASSERT_NE(dialog, nullptr);
    engine::Node* table = dialog->getChildByName(PlatformDialogs::TABLE_NAME);
    ASSERT_NE(table, nullptr);
    // Stops the test on a wrong count, because rows up to index 9 are read below.
    ASSERT_EQ(table->getChildrenCount(), 10u);
    // Best first, from the top down.
    std::vector<engine::Node*> rows = table->getChildren();
    // y grows upwards, so each row must have a smaller y than the one before it.
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_LT(rows[i]->getPositionY(), rows[i - 1]->getPositionY());
    EXPECT_EQ(cellText(rows[0], PlatformDialogs::RANK_NAME), "#1");
    EXPECT_EQ(cellText(rows[0], PlatformDialogs::PLAYER_NAME), "P0");
    EXPECT_EQ(cellText(rows[0], PlatformDialogs::SCORE_NAME), "1000");
    EXPECT_EQ(cellText(rows[0], PlatformDialogs::DATE_NAME),
              LocalLeaderboard::formatDate(1767225600));
    EXPECT_EQ(cellText(rows[0], PlatformDialogs::DATE_NAME).size(), 10u); // yyyy-mm-dd
    // Unknown dates and names read as a dash.
    EXPECT_EQ(cellText(rows[1], PlatformDialogs::DATE_NAME), "-");
    EXPECT_EQ(cellText(rows[2], PlatformDialogs::PLAYER_NAME), "-");
    EXPECT_EQ(cellText(rows[9], PlatformDialogs::RANK_NAME), "#10");
    // 1000 - 9 * 10 = 910; the entries with 900 and 890 are left out.
    EXPECT_EQ(cellText(rows[9], PlatformDialogs::SCORE_NAME), "910");

    // Close, or Back, takes it away.
    run(0.5f);
    // tap() returns whether the touch was claimed, so this also proves that the button took it.
    ASSERT_TRUE(tap(centreOf(closeButton(dialog))));
    EXPECT_TRUE(dialog->isClosing());
    // An empty list still opens a dialog, but one without a table.
    Dialog* again = PlatformDialogs::showLeaderboard(scene, {});
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getChildByName(PlatformDialogs::TABLE_NAME), nullptr);
    EXPECT_TRUE(Dialog::handleBack(scene));
    EXPECT_TRUE(again->isClosing());
}

TEST_F(PlatformDialogsTest, AConfirmationSaysItsTextAndClosesWithOkOrBack) {
    Dialog* dialog = PlatformDialogs::showConfirmation(scene, "Copied to the clipboard:\nhello");
    ASSERT_NE(dialog, nullptr);
    bool found = false;
    for (engine::Node* child : dialog->getChildren())
        if (auto* label = dynamic_cast<engine::Label*>(child))
            found = found || label->getString() == "Copied to the clipboard:\nhello";
    EXPECT_TRUE(found);
    EXPECT_EQ(Dialog::topmost(scene), dialog);
    EXPECT_TRUE(Dialog::handleBack(scene));
    EXPECT_TRUE(dialog->isClosing());
    // No frame has been stepped since Back, so a closing dialog stops counting as topmost at once.
    EXPECT_EQ(Dialog::topmost(scene), nullptr);
}
