#include "game/progression/MissionManager.h"

#include "engine/director/Director.h"
#include "engine/scene/Sprite.h"
#include "tests/game/progression/SkinSheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Mission missionOf(const Skin& skin, const std::string& description = "") {
    Mission m;
    m.skin = skin;
    m.description = description;
    return m;
}

Skin bareSkin(int32_t id, int32_t weight = 0) {
    Skin s;
    s.id = id;
    s.name = "skin" + std::to_string(id);
    s.weight = weight;
    return s;
}

class MissionManagerTest : public ::testing::Test {
protected:
    void TearDown() override { engine::Director::getInstance()->reset(); }
    MissionManager catalogue;
};

} // namespace

TEST_F(MissionManagerTest, FindBySkinIdWalksTabsInPushOrderAndFallsBackToTheFirstMission) {
    catalogue.push("Animals", missionOf(bareSkin(3)));
    catalogue.push("Animals", missionOf(bareSkin(7)));
    catalogue.push("Heroes", missionOf(bareSkin(12)));
    // A second mission with an id already used: the earlier one wins.
    catalogue.push("Heroes", missionOf(bareSkin(7), "later duplicate"));
    // Pushing to an existing tab appends to it, it does not open a new one.
    catalogue.push("Animals", missionOf(bareSkin(9)));

    struct Case {
        int32_t asked;
        int32_t found;
        const char* description;
    };
    const Case cases[] = {
        {3, 3, ""},   {7, 7, ""}, {12, 12, ""},
        {9, 9, ""},   {0, 3, ""}, // no particular skin: the first mission of the first tab
        {999, 3, ""},             // unknown id: the same fallback
        {-1, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        const Mission* m = catalogue.findBySkinId(c.asked);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->skin.id, c.found);
        EXPECT_EQ(m->description, c.description);
    }

    ASSERT_EQ(catalogue.getTabs().size(), 2u);
    EXPECT_EQ(catalogue.getTabs()[0].first, "Animals");
    ASSERT_NE(catalogue.getTab("Animals"), nullptr);
    EXPECT_EQ(catalogue.getTab("Animals")->size(), 3u);
    EXPECT_EQ(catalogue.getTab("Nowhere"), nullptr);
    EXPECT_EQ(catalogue.getMissionCount(), 5u);
}

TEST_F(MissionManagerTest, EmptyCatalogueHasNoMissionAndNoSprites) {
    EXPECT_EQ(catalogue.findBySkinId(0), nullptr);
    EXPECT_EQ(catalogue.findBySkinId(5), nullptr);
    EXPECT_EQ(catalogue.getSprite(5), nullptr);
    EXPECT_EQ(catalogue.getFoot(5), nullptr);
    EXPECT_TRUE(catalogue.getSkinPool().empty());
}

TEST_F(MissionManagerTest, SkinPoolRepeatsEachIdByWeightInPushOrder) {
    catalogue.push("A", missionOf(bareSkin(1, 2)));
    catalogue.push("A", missionOf(bareSkin(2, 0)));  // never drawn for bots
    catalogue.push("B", missionOf(bareSkin(3, -4))); // a negative weight counts as none
    catalogue.push("B", missionOf(bareSkin(4, 3)));
    catalogue.push("A", missionOf(bareSkin(5, 1)));
    EXPECT_EQ(catalogue.getSkinPool(), (std::vector<int32_t>{1, 1, 4, 4, 4, 5}));
}

TEST_F(MissionManagerTest, DefaultSkinsKeepTheirOrderAndStayOutOfTheCatalogue) {
    Skin a = bareSkin(0, 5);
    a.frame = "a.png";
    Skin b = bareSkin(0, 1);
    b.frame = "b.png";
    catalogue.pushDefaultSkin(a);
    catalogue.pushDefaultSkin(b);
    ASSERT_EQ(catalogue.getDefaultSkins().size(), 2u);
    EXPECT_EQ(catalogue.getDefaultSkins()[0].frame, "a.png");
    EXPECT_EQ(catalogue.getDefaultSkins()[1].frame, "b.png");
    // Looks of the default tab are not missions and feed no pool.
    EXPECT_EQ(catalogue.findBySkinId(0), nullptr);
    EXPECT_TRUE(catalogue.getSkinPool().empty());
}

TEST_F(MissionManagerTest, GetSpriteAndGetFootLoadTheSheetAndUseTheLookedUpSkin) {
    SkinSheet sheet("mm_sprites");
    Skin missing = bareSkin(20);
    missing.path = "no_such_sheet.json";
    missing.frame = "no_such_body.png";
    missing.foot = "no_such_foot.png";
    Skin badFrame = sheet.skin(21);
    badFrame.frame = "mm_sprites_absent.png";
    badFrame.foot = "";

    catalogue.push("Tab", missionOf(sheet.skin(10)));
    catalogue.push("Tab", missionOf(missing));
    catalogue.push("Tab", missionOf(badFrame));

    struct Case {
        int32_t id;
        bool hasBody;
        bool hasFoot;
    };
    const Case cases[] = {
        {10, true, true},
        {77, true, true},   // unknown id: drawn in the first mission's skin
        {20, false, false}, // the sheet does not exist
        {21, false, false}, // the sheet exists but not the frames
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        engine::Sprite* body = catalogue.getSprite(c.id);
        engine::Sprite* foot = catalogue.getFoot(c.id);
        ASSERT_EQ(body != nullptr, c.hasBody);
        ASSERT_EQ(foot != nullptr, c.hasFoot);
        if (body) {
            EXPECT_EQ(body->getContentSize().width, SkinSheet::BODY_WIDTH);
            EXPECT_EQ(body->getContentSize().height, SkinSheet::BODY_HEIGHT);
        }
        if (foot) {
            EXPECT_EQ(foot->getContentSize().width, SkinSheet::FOOT_WIDTH);
            EXPECT_EQ(foot->getContentSize().height, SkinSheet::FOOT_HEIGHT);
        }
    }
    // Each call is a new sprite, ready to be attached somewhere else.
    EXPECT_NE(catalogue.getSprite(10), catalogue.getSprite(10));
}
