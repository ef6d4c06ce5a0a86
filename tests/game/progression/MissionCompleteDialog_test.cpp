/*
 * Follows finished missions from the MissionManager to the dialogs that announce them. Ids of
 * unlocked skins wait in a queue that is mirrored in the settings under "UNSHOWN";
 * showMissionCompleteDialog takes the first one the catalogue knows, and Continue moves on to the
 * next. The tests read dialogs straight from the scene tree by child position, so they depend on
 * the order in which a dialog adds its title, preview, name and button. SkinSheet supplies the
 * skins, and the fixture gives each test a new settings file.
 */
#include "game/progression/MissionManager.h"

#include "engine/platform/SettingsStore.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Button.h"
#include "game/progression/SkinPreview.h"
#include "game/ui/Dialog.h"
#include "tests/game/progression/SkinSheet.h"
#include "tests/game/ui/UiFixture.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using engine::Vec2;

namespace {

class MissionCompleteDialogTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        _storePath = engine::FileUtils::shared().getWritablePath() + "mission_dialog.json";
        // A file left by an interrupted run would bring its old queue into this test.
        std::filesystem::remove(_storePath);
        store = std::make_unique<engine::SettingsStore>(_storePath);
        missions = std::make_unique<MissionManager>(*store);
    }
    void TearDown() override {
        // The base fixture is torn down first, then the manager, and last the store that the
        // manager was given by reference.
        UiTest::TearDown();
        missions.reset();
        store.reset();
        std::filesystem::remove(_storePath);
    }

    // The dialogs whose backdrop is still on the scene, oldest first.
    std::vector<Dialog*> openDialogs() const {
        // A dialog is a grandchild of the scene, since its backdrop lies between them. That is why
        // the search goes exactly two levels down.
        std::vector<Dialog*> dialogs;
        for (engine::Node* child : scene->getChildren()) {
            for (engine::Node* inner : child->getChildren())
                if (auto* dialog = dynamic_cast<Dialog*>(inner)) dialogs.push_back(dialog);
        }
        return dialogs;
    }
    static std::string textAt(const Dialog* dialog, size_t index) {
        // at() throws for an index out of range, while a child of another type gives a marker
        // text, so the comparison fails with a readable message.
        auto* label = dynamic_cast<engine::Label*>(dialog->getChildren().at(index));
        return label ? label->getString() : "<not a label>";
    }
    void tapContinue(const Dialog* dialog) {
        auto* button = dynamic_cast<engine::Button*>(dialog->getChildren().back());
        // A fatal check in a helper leaves only the helper; the test that called it goes on.
        ASSERT_NE(button, nullptr);
        tap(centreOf(button));
    }

    // Declared before missions so that it is destroyed after it, in keeping with the reference the
    // manager received.
    std::unique_ptr<engine::SettingsStore> store;
    std::unique_ptr<MissionManager> missions;

private:
    std::string _storePath;
};

Mission dialogMissionOf(const Skin& skin, int32_t requirements, int32_t goal) {
    Mission m;
    m.skin = skin;
    m.requirements = requirements;
    m.goal = goal;
    return m;
}

} // namespace

TEST_F(MissionCompleteDialogTest, UnlocksOfOneMatchAreAnnouncedOneAfterAnotherOldestFirst) {
    SkinSheet sheet("mcd_queue");
    missions->push("Tab", dialogMissionOf(sheet.skin(3), Requirements::KILL, 2));
    missions->push("Tab",
                   dialogMissionOf(sheet.skin(8), Requirements::TOTAL | Requirements::GAMES, 1));
    // Two kills meet the goal of skin 3 and one game that of skin 8. The queue therefore reads " 3
    // 8", with a space before each id, the first included.
    missions->report(Requirements::KILL, 0, 2);
    missions->report(Requirements::GAMES, 0, 1);
    ASSERT_EQ(store->getString("UNSHOWN"), " 3 8");

    ASSERT_TRUE(missions->showMissionCompleteDialog(scene));
    run(0.35f);
    std::vector<Dialog*> dialogs = openDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    Dialog* first = dialogs[0];
    EXPECT_EQ(first->getWidth(), 500);
    // The children are the title, the skin preview, the skin name and the button, at indices 0 to
    // 3; the checks below rely on this order.
    ASSERT_EQ(first->getChildrenCount(), 4u);
    EXPECT_EQ(textAt(first, 0), "MISSION COMPLETE");
    EXPECT_EQ(textAt(first, 2), "mcd_queue3");
    auto* button = dynamic_cast<engine::Button*>(first->getChildren()[3]);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getTitleLabel()->getString(), "Continue");
    EXPECT_EQ(button->getColor(), (engine::Color3B{231, 197, 41}));
    // Off the queue and its key as soon as it is shown.
    EXPECT_EQ(store->getString("UNSHOWN"), " 8");

    // Continue, tapped twice while the dialog falls away, opens the next one once.
    tapContinue(first);
    tapContinue(first);
    // After 0.35 s the old dialog must be gone and the next one up, so exactly one is found.
    run(0.35f);
    dialogs = openDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_NE(dialogs[0], first);
    EXPECT_EQ(textAt(dialogs[0], 2), "mcd_queue8");
    EXPECT_EQ(store->getString("UNSHOWN"), "");

    tapContinue(dialogs[0]);
    run(0.35f);
    EXPECT_TRUE(openDialogs().empty());
    // Once the queue is empty the call returns false, which tells the caller that no dialog was
    // opened.
    EXPECT_FALSE(missions->showMissionCompleteDialog(scene));
}

TEST_F(MissionCompleteDialogTest, ThePreviewStandsOnFourSplayedFeetBehindTheBody) {
    SkinSheet sheet("mcd_preview");
    missions->push("Tab", dialogMissionOf(sheet.skin(5), 0, 0));
    // Completes the mission directly, without progress reports, because only the look of the
    // dialog matters here.
    missions->completeMission(5, true);
    ASSERT_TRUE(missions->showMissionCompleteDialog(scene));
    run(0.35f);
    ASSERT_EQ(openDialogs().size(), 1u);

    auto* body = dynamic_cast<engine::Sprite*>(openDialogs()[0]->getChildren()[1]);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->getAnchorPoint(), Vec2(0.5f, 1.0f));
    EXPECT_FLOAT_EQ(body->getScale(), 0.5f);
    EXPECT_EQ(body->getContentSize(), engine::Size(SkinSheet::BODY_WIDTH, SkinSheet::BODY_HEIGHT));
    engine::Node* feet = body->getChildByName(SkinPreview::FEET_NAME);
    ASSERT_NE(feet, nullptr);
    // A negative order draws the feet before their parent, so the body covers their inner ends.
    EXPECT_EQ(feet->getLocalZOrder(), -1);
    // Child positions count from the body's lower left corner, so half its size is the centre,
    // although the body itself is anchored at its top edge.
    EXPECT_EQ(feet->getPosition(), Vec2(SkinSheet::BODY_WIDTH / 2, SkinSheet::BODY_HEIGHT / 2));
    ASSERT_EQ(feet->getChildrenCount(), 4u);

    const float radius = (SkinSheet::BODY_WIDTH - 220.0f) / 2; // 110
    // Each foot sits on a diagonal of the circle, where both coordinates have the same size: 110 /
    // 1.4142 is about 77.8.
    const float d = radius / std::sqrt(2.0f);
    struct Foot {
        Vec2 position;
        float rotation, scaleY;
    };
    // Every foot points away from the centre. The last gets there by mirroring: 315 degrees is the
    // same direction as -45, the upper left, and a vertical scale of -1 turns that into the lower
    // right.
    const Foot expected[] = {
        {{d, d}, 45.0f, 1.0f},
        {{-d, d}, -45.0f, 1.0f},
        {{-d, -d}, 225.0f, 1.0f},
        {{d, -d}, 315.0f, -1.0f},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        engine::Node* foot = feet->getChildren()[i];
        EXPECT_NEAR(foot->getPositionX(), expected[i].position.x, 1e-3f);
        EXPECT_NEAR(foot->getPositionY(), expected[i].position.y, 1e-3f);
        EXPECT_FLOAT_EQ(foot->getRotation(), expected[i].rotation);
        EXPECT_FLOAT_EQ(foot->getScaleX(), 1.0f);
        EXPECT_FLOAT_EQ(foot->getScaleY(), expected[i].scaleY);
        EXPECT_EQ(foot->getAnchorPoint(), Vec2(0.5f, 0.0f));
        EXPECT_EQ(foot->getContentSize(),
                  engine::Size(SkinSheet::FOOT_WIDTH, SkinSheet::FOOT_HEIGHT));
    }

    // The tint has to be applied to the feet as well as the body; the third foot is checked as a
    // sample.
    SkinPreview::setColor(body, engine::Color3B{100, 100, 100});
    EXPECT_EQ(body->getColor(), (engine::Color3B{100, 100, 100}));
    EXPECT_EQ(feet->getChildren()[2]->getColor(), (engine::Color3B{100, 100, 100}));
}

TEST_F(MissionCompleteDialogTest, QueuedIdsTheCatalogueDoesNotKnowWaitForIt) {
    SkinSheet sheet("mcd_unknown");
    store->setString("UNSHOWN", " 42 6");
    // The queue was written straight into the store, so a new manager is needed to read it.
    missions = std::make_unique<MissionManager>(*store);
    // A damaged catalogue announces nothing and keeps the queue for a later start.
    EXPECT_FALSE(missions->showMissionCompleteDialog(scene));
    EXPECT_EQ(store->getString("UNSHOWN"), " 42 6");

    missions->push("Tab", dialogMissionOf(sheet.skin(6), 0, 0));
    // The unknown 42 is passed over, not dropped: 6 is shown and removed, and 42 stays stored
    // until the catalogue has it.
    ASSERT_TRUE(missions->showMissionCompleteDialog(scene));
    run(0.35f);
    ASSERT_EQ(openDialogs().size(), 1u);
    EXPECT_EQ(textAt(openDialogs()[0], 2), "mcd_unknown6");
    EXPECT_EQ(store->getString("UNSHOWN"), " 42");
    EXPECT_FALSE(missions->showMissionCompleteDialog(scene));

    // A queue that starts with -1 announces nothing.
    store->setString("UNSHOWN", " -1 6");
    // Skin 6 is known this time, so only the leading -1 can be what holds the announcement back.
    missions = std::make_unique<MissionManager>(*store);
    missions->push("Tab", dialogMissionOf(sheet.skin(6), 0, 0));
    EXPECT_FALSE(missions->showMissionCompleteDialog(scene));
    EXPECT_FALSE(missions->showMissionCompleteDialog(nullptr));
}
