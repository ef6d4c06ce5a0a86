/*
 * Drives the skins shop from outside as a player would: a test builds a small catalogue, opens the
 * shop scene, taps its widgets or fires platform callbacks, then checks the cards, the settings
 * store, the calls recorded by the platform backend and the director's scene stack. The shared
 * fixture resets the process-wide state, because the director, Config, User, the ad and share
 * state and the search paths outlive a single test. Scene changes and delayed effects need a
 * director step, so nearly every check of them follows step() or run(). A second, smaller fixture
 * reaches the same shop through the main menu and the shipped catalogue.
 */
#include "game/progression/SkinsView.h"

#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/SettingsStore.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Scale9Sprite.h"
#include "engine/ui/ScrollView.h"
#include "game/app/ResourcePaths.h"
#include "game/config/Config.h"
#include "game/config/User.h"
#include "game/platform/AnalyticsHelper.h"
#include "game/platform/MoPubWrapper.h"
#include "game/platform/NativeCallbacks.h"
#include "game/platform/PlatformBackend.h"
#include "game/platform/RecordingAnalyticsBackend.h"
#include "game/platform/RecordingPlatformBackend.h"
#include "game/platform/Share.h"
#include "game/progression/MissionManager.h"
#include "game/progression/MissionsFile.h"
#include "game/ui/Dialog.h"
#include "tests/game/menus/MenuFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using engine::Vec2;
using testsupport::buttonTitled;

namespace {

// The frame and the design resolution are both set to this size in SetUp, so tap() can hold world
// coordinates against it to tell whether a node is on screen.
constexpr float WIDTH = 1280.0f;
constexpr float HEIGHT = 720.0f;
using testsupport::FRAME;

// Every text under a node, depth first: labels, button titles and rich-text pieces.
void collectTexts(const engine::Node* node, std::vector<std::string>& texts) {
    // A null node gives no texts, so the result of a failed getChildByName can be passed straight
    // in. A hidden node hides its whole subtree, which leaves only texts a player could read.
    if (!node || !node->isVisible()) return;
    if (auto* label = dynamic_cast<const engine::Label*>(node)) texts.push_back(label->getString());
    // The title is asked of the button itself. Exact comparisons such as {"Equip"} rely on each
    // title turning up once.
    if (auto* button = dynamic_cast<const engine::Button*>(node))
        if (button->getTitleLabel()) texts.push_back(button->getTitleLabel()->getString());
    for (const engine::Node* child : node->getChildren()) collectTexts(child, texts);
}

// The list keeps the order of the children, so comparing it with an expected vector also catches a
// text that is extra, missing or out of place.
std::vector<std::string> textsOf(const engine::Node* node) {
    std::vector<std::string> texts;
    collectTexts(node, texts);
    return texts;
}

// Compares whole strings: "Dash" is not found in a label that reads "Dash away".
bool hasText(const engine::Node* node, const std::string& text) {
    for (const std::string& t : textsOf(node))
        if (t == text) return true;
    return false;
}

// A shop with a catalogue, a settings store and a data folder of the test's own, the shipped
// pictures and skin sheets, and recording platform and analytics backends. A stand-in menu
// runs below the shop, so popping it has somewhere to go. Time moves only through run().
class SkinsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These four hold state for the whole process, so whatever an earlier test left behind is
        // cleared before anything is built on it.
        Config::resetToDefaults();
        User::resetToDefaults();
        MoPubWrapper::resetState();
        Share::resetState();
        director = engine::Director::getInstance();
        director->reset();
        director->setFrameSize(WIDTH, HEIGHT);
        director->setDesignResolutionSize(WIDTH, HEIGHT);

        engine::FileUtils& files = engine::FileUtils::shared();
        // Saved before the resource folders are added, so that TearDown can put back exactly the
        // earlier list.
        _savedSearchPaths = files.getSearchPaths();
        ResourcePaths::addSearchPaths(std::string(ZORVO_SOURCE_DIR) + "/resources");
        // mkdtemp writes the folder's final name over the X characters, so this has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/zorvo-skinsview-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        _dir = pattern;
        store = std::make_unique<engine::SettingsStore>((_dir / "settings.json").string());
        missions = std::make_unique<MissionManager>(*store);
        analyticsBackend = std::make_shared<RecordingAnalyticsBackend>();
        analytics = AnalyticsHelper::Builder("1.5.1", analyticsBackend).build("game", "secret");
        // The manager gets a raw pointer and no ownership. TearDown drops the manager while the
        // analytics member is still alive.
        missions->setAnalytics(analytics.get());
        platform = std::make_shared<RecordingPlatformBackend>();
        // Installed before any scene runs, so that each platform request a test triggers lands in
        // the recorder's call list.
        PlatformServices::setBackend(platform);

        menu = engine::Scene::create();
        director->runWithScene(menu);
        // A step of zero length lets the director make the menu its running scene without any time
        // passing.
        director->step(0.0f);
    }

    void TearDown() override {
        // The scenes go first: the shop was created from references to the manager and the store,
        // so both must still exist while it is torn down. For the same reason the manager goes
        // before the store it was built on.
        director->reset();
        MoPubWrapper::resetState();
        Share::resetState();
        PlatformServices::setBackend(nullptr);
        User::resetToDefaults();
        engine::FileUtils::shared().setSearchPaths(_savedSearchPaths);
        missions.reset();
        store.reset();
        std::filesystem::remove_all(_dir);
    }

    // A skin of the shipped first sheet with the mission its description asks for.
    Mission mission(int32_t id, const std::string& name, const std::string& frame,
                    const std::string& description) {
        Mission m;
        m.skin.id = id;
        m.skin.name = name;
        m.skin.path = "skins_0.json";
        m.skin.frame = frame + "_body.png";
        m.skin.foot = frame + "_foot.png";
        // Without a description the mission keeps its default goal; pushCatalogue() uses this for
        // the free skin and then completes it by hand.
        if (description.empty()) return m;
        std::string problem;
        MissionsFile::describe(m, description, *missions, problem);
        // An empty problem means the description was understood. A typo in a test's wording
        // therefore shows up here and not later as a puzzling card.
        EXPECT_EQ(problem, "");
        return m;
    }

    // "Basic" (order 0): a free skin, then one of each kind of lock. "Wild" (order 1): two.
    void pushCatalogue() {
        // The ids run in push order, so a "Basic" card has index id - 1: Blobby, id 2, is card 1,
        // and Bubbles, id 6, is card 5. The tests depend on this when they pair card indexes with
        // mission ids.
        missions->setTabOrder("Basic", 0);
        missions->push("Basic", mission(1, "Pip", "pip", ""));
        missions->completeMission(1, false);
        missions->push("Basic", mission(2, "Blobby", "blobby", "Eat 300 food in one match"));
        missions->push("Basic", mission(3, "Nibbles", "nibbles", "Survive 10 minutes in total"));
        missions->push("Basic", mission(4, "Sprout", "sprout", "Watch 5 ads"));
        missions->push("Basic", mission(5, "Dash", "dash", "Share the game"));
        missions->push("Basic", mission(6, "Bubbles", "bubbles", "Kill 3 players"));
        missions->setTabOrder("Wild", 1);
        missions->push("Wild", mission(7, "Chomp", "chomp", "Kill 20 players in total"));
        missions->push("Wild", mission(8, "Sunny", "sunny", "Play 2 days in a row"));
    }

    // Returns a raw pointer to a scene that the director holds, so it is good only until the shop
    // has been popped and the director stepped. On failure it returns null with the error already
    // recorded, and callers stop with ASSERT_NE.
    SkinsView* openShop() {
        SkinsView* view = SkinsView::create(*missions, *store);
        EXPECT_NE(view, nullptr);
        if (!view) return nullptr;
        director->pushScene(view);
        // pushScene only queues the change; this step carries it out, still at time zero.
        director->step(0.0f);
        return view;
    }

    void run(float seconds) {
        // Rounds to the nearest whole number of frames, so a quotient that lands just under an
        // integer does not lose one. With a frame of 1/60 s, run(0.15f) makes 9 steps; run(FRAME)
        // makes exactly one.
        for (int i = 0; i < static_cast<int>(seconds / FRAME + 0.5f); ++i) director->step(FRAME);
    }

    // Converting to world space takes in the positions of all parents, so the point follows a card
    // when the shelf is scrolled.
    static Vec2 centreOf(const engine::Node* node) {
        const engine::Size& s = node->getContentSize();
        return node->convertToWorldSpace(Vec2(s.width * 0.5f, s.height * 0.5f));
    }

    // A tap at the node's centre, which must be on screen.
    bool tap(const engine::Node* node) {
        // Null counts as an unclaimed tap, so ASSERT_TRUE(tap(buttonTitled(...))) also fails
        // cleanly when no such button exists.
        if (!node) return false;
        const Vec2 p = centreOf(node);
        EXPECT_TRUE(p.x > 0 && p.x < WIDTH && p.y > 0 && p.y < HEIGHT) << p.x << ", " << p.y;
        engine::EventDispatcher* events = director->getEventDispatcher();
        // The result tells whether anything took the touch when it began. The end is sent in
        // either case, so no touch stays open for the next tap.
        const bool claimed = events->dispatchTouchBegan(p);
        events->dispatchTouchEnded(p);
        return claimed;
    }

    // Sends the press and the release, as a real key would.
    void pressBack() {
        director->getEventDispatcher()->dispatchKey(engine::KeyCode::KEY_BACK, true);
        director->getEventDispatcher()->dispatchKey(engine::KeyCode::KEY_BACK, false);
    }

    // The card of the current tab for a skin (cards are in catalogue order).
    static engine::Widget* card(SkinsView* view, size_t index) {
        // Asks the view afresh on each call. Equipping, unlocking or switching tabs can rebuild
        // the shelf, so tests call card() again after such a step and do not reuse an old pointer.
        std::vector<engine::Widget*> items = view->getItems();
        return index < items.size() ? items[index] : nullptr;
    }

    // Scrolls the shelf so that the card stands in the middle of the screen.
    static void bringIntoView(SkinsView* view, const engine::Node* item) {
        engine::ScrollView* shelf = view->getScrollView();
        const float travel = shelf->getInnerContainerSize().width - shelf->getContentSize().width;
        // The whole row fits, so there is nothing to scroll, and the division below would have no
        // valid divisor.
        if (travel <= 0.0f) return;
        // Puts the card's x at half the screen width, as a share of the hidden length. With 1912
        // units of travel, a card at x = 1862 gives (1862 - 640) / 1912 = 63.9 %. Cards near an
        // end give values outside 0 to 100; x = 266 gives -19.6 %.
        const float percent = (item->getPositionX() - WIDTH * 0.5f) / travel * 100.0f;
        shelf->jumpToPercentHorizontal(percent);
    }

    // The dialogs open over a scene (each sits on its backdrop, a child of the scene).
    static std::vector<Dialog*> openDialogs(const engine::Node* scene) {
        // Looks exactly two levels down, scene to backdrop to dialog; a dialog nested deeper would
        // not be found.
        std::vector<Dialog*> dialogs;
        for (engine::Node* child : scene->getChildren())
            for (engine::Node* inner : child->getChildren())
                if (auto* dialog = dynamic_cast<Dialog*>(inner)) dialogs.push_back(dialog);
        return dialogs;
    }

    // The background picture is how a card shows that it is worn, so its texture path stands in
    // for the look. The static empty string keeps the returned reference valid when there is no
    // picture, and no file name matches it.
    static const std::string& cardPicture(const engine::Widget* item) {
        static const std::string none;
        auto* image = dynamic_cast<const engine::ImageView*>(item);
        if (!image || !image->getRenderer() || !image->getRenderer()->getTexture()) return none;
        return image->getRenderer()->getTexture()->getPath();
    }

    engine::Director* director = nullptr;
    // Not owned here: the director holds the scene, and the pointer serves to recognise it after
    // the shop has closed.
    engine::Scene* menu = nullptr;
    std::unique_ptr<engine::SettingsStore> store;
    std::unique_ptr<MissionManager> missions;
    std::shared_ptr<RecordingAnalyticsBackend> analyticsBackend;
    std::unique_ptr<AnalyticsHelper> analytics;
    std::shared_ptr<RecordingPlatformBackend> platform;

private:
    std::filesystem::path _dir;
    std::vector<std::string> _savedSearchPaths;
};

} // namespace

TEST_F(SkinsViewTest, EachCardShowsWhatItsSkinAllows) {
    pushCatalogue();
    missions->completeMission(6, false); // owned, not worn
    // Time is counted in seconds and shown in whole minutes: 125 / 60 gives 2, hence "2/10" on the
    // card. The counters are set after the catalogue is pushed, so the cards must reflect what the
    // store holds when the shop opens.
    store->setInt("MISSION_3", 125);     // 2 of 10 minutes
    store->setInt("MISSION_4", 2);       // 2 of 5 videos
    User::CURR_SKIN_ID = 1;
    SkinsView* view = openShop();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->getItems().size(), 6u);

    struct Case {
        size_t index;
        // Compared in order, so a progress text has to come before the description.
        std::vector<std::string> foot; // texts of the element at the card's foot
        bool locked;
        bool info;
        bool selected;
    };
    const Case cases[] = {
        {0, {"Equipped"}, false, false, true},
        {1, {"Eat 300 food in one match"}, true, false, false}, // no progress line
        {2, {"2/10", "Survive 10 minutes in total"}, true, false, false},
        {3, {"Watch 3 Ads"}, true, false, false},
        {4, {"Share the game"}, true, false, false},
        {5, {"Equip"}, false, true, false},
    };
    for (const Case& c : cases) {
        // Adds the card index to failure messages, since all six cases share the same checks.
        SCOPED_TRACE(c.index);
        engine::Widget* item = card(view, c.index);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->getContentSize(), (engine::Size{500, 500}));
        engine::Node* foot = item->getChildByName(SkinsView::BOTTOM_NODE);
        ASSERT_NE(foot, nullptr);
        EXPECT_EQ(textsOf(foot), c.foot);
        EXPECT_EQ(item->getChildByName(SkinsView::LOCK_NODE) != nullptr, c.locked);
        EXPECT_EQ(item->getChildByName(SkinsView::INFO_NODE) != nullptr, c.info);
        EXPECT_EQ(cardPicture(item).ends_with("skin_box_selected.png"), c.selected)
            << cardPicture(item);
        // Locked previews are dimmed.
        auto* preview = item->getChildByName(SkinsView::PREVIEW_NODE);
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->getColor(),
                  c.locked ? (engine::Color3B{100, 100, 100}) : engine::Color3B::WHITE);
    }
    // The name heads every card.
    auto* name =
        dynamic_cast<engine::RichText*>(card(view, 2)->getChildByName(SkinsView::NAME_NODE));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(textsOf(name), std::vector<std::string>{"Nibbles"});

    // A share card offers the general share when no messenger was found.
    engine::Node* share = card(view, 4)->getChildByName(SkinsView::BOTTOM_NODE);
    // The share button adds no text, as the foot's list above holds only "Share the game", so it
    // is counted by type and not looked up by title.
    int buttons = 0;
    for (engine::Node* child : share->getChildren())
        buttons += dynamic_cast<engine::Button*>(child) != nullptr;
    EXPECT_EQ(buttons, 1);
}

TEST_F(SkinsViewTest, EquippingMovesTheTagPersistsTheChoiceAndKeepsTheScrollPosition) {
    pushCatalogue();
    missions->completeMission(6, false);
    User::CURR_SKIN_ID = 1;
    SkinsView* view = openShop();
    ASSERT_NE(view, nullptr);
    // The last card starts off screen. Scrolling to it makes it tappable and also gives the
    // position that has to survive the rebuild.
    bringIntoView(view, card(view, 5));
    const float scrolled = view->getScrollView()->getScrolledPercentHorizontal();
    // Makes sure the shelf really moved; at 0 % the later comparison would pass even if equipping
    // threw the position away.
    ASSERT_GT(scrolled, 10.0f);

    ASSERT_TRUE(tap(buttonTitled(card(view, 5), "Equip")));
    EXPECT_EQ(User::CURR_SKIN_ID, 6);
    EXPECT_EQ(store->getInt("SKIN_ID"), 6);
    // Written through to the file at once.
    EXPECT_EQ(engine::SettingsStore(store->getFilePath()).getInt("SKIN_ID"), 6);
    EXPECT_EQ(textsOf(card(view, 5)->getChildByName(SkinsView::BOTTOM_NODE)),
              std::vector<std::string>{"Equipped"});
    EXPECT_TRUE(cardPicture(card(view, 5)).ends_with("skin_box_selected.png"));
    // The tag must leave the old card as well: skin 1 goes back to "Equip" and to the plain box.
    EXPECT_EQ(textsOf(card(view, 0)->getChildByName(SkinsView::BOTTOM_NODE)),
              std::vector<std::string>{"Equip"});
    EXPECT_FALSE(cardPicture(card(view, 0)).ends_with("skin_box_selected.png"));
    EXPECT_NEAR(view->getScrollView()->getScrolledPercentHorizontal(), scrolled, 0.01f);
    EXPECT_EQ(view->getCurrentTab(), 0);
}

TEST_F(SkinsViewTest, TabsAreSortedByOrderAndSwitchingStartsAtTheLeft) {
    // "Wild" is listed first but stands to the right; "Basic" (order 0) opens.
    missions->setTabOrder("Wild", 1);
    missions->push("Wild", mission(7, "Chomp", "chomp", "Kill 20 players in total"));
    missions->setTabOrder("Basic", 0);
    for (int32_t id = 1; id <= 5; ++id)
        missions->push("Basic", mission(id, "Skin" + std::to_string(id), "pip", "Play 5 games"));
    SkinsView* view = openShop();
    ASSERT_NE(view, nullptr);
    // Indexes follow the order in which tabs were first named, while positions on screen follow
    // the order number. "Wild" is therefore index 0 although it stands to the right, and
    // getCurrentTab() returns such an index.
    ASSERT_EQ(view->getTabNames(), (std::vector<std::string>{"Wild", "Basic"}));
    engine::Button* wild = view->getTabButtons()[0];
    engine::Button* basic = view->getTabButtons()[1];
    EXPECT_LT(basic->getPositionX(), wild->getPositionX());
    EXPECT_EQ(basic->getTitleLabel()->getString(), "Basic");
    EXPECT_EQ(view->getCurrentTab(), 1);
    EXPECT_EQ(view->getItems().size(), 5u);
    EXPECT_FALSE(basic->isEnabled());
    EXPECT_FALSE(basic->isBright());
    EXPECT_TRUE(wild->isEnabled());
    // Tabs sit beside the exit button, above the shelf.
    EXPECT_GT(basic->getPositionX() + view->getTabBar()->getPositionX(),
              view->getBackButton()->getPositionX());

    // The tab on show cannot be tapped again: nothing is rebuilt, the shelf stays where it is.
    view->getScrollView()->jumpToPercentHorizontal(60.0f);
    // Kept only to compare addresses: the same widget afterwards proves that the cards were not
    // rebuilt.
    engine::Widget* first = card(view, 0);
    tap(basic);
    EXPECT_EQ(card(view, 0), first);
    EXPECT_NEAR(view->getScrollView()->getScrolledPercentHorizontal(), 60.0f, 0.01f);

    ASSERT_TRUE(tap(wild));
    EXPECT_EQ(view->getCurrentTab(), 0);
    ASSERT_EQ(view->getItems().size(), 1u);
    EXPECT_TRUE(hasText(card(view, 0), "Chomp"));
    EXPECT_FALSE(wild->isEnabled());
    EXPECT_TRUE(basic->isEnabled());
    EXPECT_TRUE(basic->isBright());

    ASSERT_TRUE(tap(basic));
    EXPECT_EQ(view->getItems().size(), 5u);
    // The shelf had been left at 60 % before the switch, so 0 shows that a tab's earlier position
    // is not brought back.
    EXPECT_FLOAT_EQ(view->getScrollView()->getScrolledPercentHorizontal(), 0.0f);
}

TEST_F(SkinsViewTest, WithoutAnOrderZeroTabTheShelfStartsEmpty) {
    missions->setTabOrder("Wild", 2);
    missions->push("Wild", mission(7, "Chomp", "chomp", "Kill 20 players in total"));
    missions->setTabOrder("Fancy", 1);
    missions->push("Fancy", mission(8, "Sunny", "sunny", "Play 2 days in a row"));
    SkinsView* view = openShop();
    ASSERT_NE(view, nullptr);
    // -1 means that no tab is chosen. Orders 1 and 2 do not count as a start tab, so the shelf
    // stays empty and every tab can be tapped.
    EXPECT_EQ(view->getCurrentTab(), -1);
    EXPECT_TRUE(view->getItems().empty());
    for (engine::Button* tab : view->getTabButtons()) EXPECT_TRUE(tab->isEnabled());
    // Index 1 is "Fancy", the second one listed, although its lower order number places it first.
    ASSERT_TRUE(tap(view->getTabButtons()[1]));
    EXPECT_EQ(view->getCurrentTab(), 1);
    EXPECT_TRUE(hasText(card(view, 0), "Sunny"));
}

TEST_F(SkinsViewTest, OfSeveralOrderZeroTabsTheLastOpensAndTheOthersStayReachable) {
    // setTabOrder is not called here, so both tabs keep the default order of 0 and compete to open
    // first.
    missions->push("Left", mission(7, "Chomp", "chomp", "Kill 20 players in total"));
    missions->push("Right", mission(8, "Sunny", "sunny", "Play 2 days in a row"));
    SkinsView* view = openShop();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getCurrentTab(), 1);
    EXPECT_TRUE(view->getTabButtons()[0]->isEnabled());
    EXPECT_TRUE(view->getTabButtons()[0]->isBright());
    ASSERT_TRUE(tap(view->getTabButtons()[0]));
    EXPECT_EQ(view->getCurrentTab(), 0);
}

TEST_F(SkinsViewTest, SharingUnlocksAtOnceAndAnnouncesItOverTheShop) {
    pushCatalogue();
    SkinsView* view = openShop();
    ASSERT_NE(view, nullptr);
    engine::Node* share = card(view, 4)->getChildByName(SkinsView::BOTTOM_NODE);
    bringIntoView(view, card(view, 4));
    engine::Button* button = nullptr;
    for (engine::Node* child : share->getChildren())
        if (auto* b = dynamic_cast<engine::Button*>(child)) button = b;
    ASSERT_TRUE(tap(button));

    EXPECT_EQ(platform->calls, (std::vector<RecordingPlatformBackend::Call>{{"shareSystem", ""}}));
    // Checked before any further step: the mission is complete as soon as the tap returns, with no
    // answer from the platform, as the recorder sends none.
    EXPECT_TRUE(missions->isUnlocked(5));
    EXPECT_EQ(store->getInt("MISSION_5"), 1);
    // Gives the announcement time to come up before the dialogs are counted.
    run(0.5f);
    std::vector<Dialog*> dialogs = openDialogs(view);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(hasText(dialogs[0], "MISSION COMPLETE"));
    EXPECT_TRUE(hasText(dialogs[0], "Dash"));
    // The shelf was rebuilt under it: the skin is owned and can be worn.
    EXPECT_EQ(textsOf(card(view, 4)->getChildByName(SkinsView::BOTTOM_NODE)),
              std::vector<std::string>{"Equip"});
    EXPECT_NE(card(view, 4)->getChildByName(SkinsView::INFO_NODE), nullptr);
}

TEST_F(SkinsViewTest, FoundMessengersReplaceTheGeneralShare) {
    pushCatalogue();
    // Reported before the shop opens, so the share card is built with the messenger buttons from
    // the start.
    ShareActionHelper::nativeOnWhatsAppFound();
    ShareActionHelper::nativeOnMessengerFound();
    SkinsView* view = openShop();
    ASSERT_NE(view, nullptr);
    engine::Node* share = card(view, 4)->getChildByName(SkinsView::BOTTOM_NODE);
    std::vector<engine::Button*> buttons;
    for (engine::Node* child : share->getChildren())
        if (auto* b = dynamic_cast<engine::Button*>(child)) buttons.push_back(b);
    ASSERT_EQ(buttons.size(), 2u);
    // Text, WhatsApp, Messenger from left to right; the row is as wide as its margined parts.
    EXPECT_LT(buttons[0]->getPositionX(), buttons[1]->getPositionX());
    float width = 0.0f;
    // Every child counts with its own width plus 16 units of margin. The text and two buttons thus
    // add 48 units to the sum of their widths.
    for (engine::Node* child : share->getChildren()) width += child->getContentSize().width + 16.0f;
    EXPECT_FLOAT_EQ(share->getContentSize().width, width);
    bringIntoView(view, card(view, 4));
    // The call recorded next, shareMessenger, confirms that the second button is Messenger.
    ASSERT_TRUE(tap(buttons[1]));
    EXPECT_EQ(platform->calls,
              (std::vector<RecordingPlatformBackend::Call>{{"shareMessenger", ""}}));
    EXPECT_TRUE(missions->isUnlocked(5));
}

TEST_F(SkinsViewTest, VideoButtonsWaitForAVideoAndCountOnlyCompletedOnes) {
    pushCatalogue();
    store->setInt("MISSION_4", 2);
    SkinsView* view = openShop();
    ASSERT_NE(view, nullptr);
    bringIntoView(view, card(view, 3));
    engine::Button* watch = buttonTitled(card(view, 3), "Watch 3 Ads");
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watch->getColor(), (engine::Color3B{239, 83, 80}));
    // No video yet: greyed and dead.
    EXPECT_FALSE(watch->isEnabled());
    EXPECT_FALSE(watch->isBright());
    EXPECT_EQ(view->getWaitingAdButtons().size(), 1u);
    // The result is ignored; what matters is that the tap leads to no call on the platform.
    tap(watch);
    EXPECT_TRUE(platform->calls.empty());

    // The platform finds one; the button wakes in the shop's next step.
    MoPubHelper::nativeOnRewardedVideoLoaded();
    run(FRAME);
    EXPECT_TRUE(watch->isEnabled());
    EXPECT_TRUE(watch->isBright());

    ASSERT_TRUE(tap(watch));
    EXPECT_EQ(platform->calls,
              (std::vector<RecordingPlatformBackend::Call>{{"showRewardedVideo", ""}}));
    // The button goes dead as soon as a video is asked for, so one loaded video cannot be
    // requested twice.
    EXPECT_FALSE(watch->isEnabled());
    // Closed early: nothing counts, the button waits for the next video.
    MoPubHelper::nativeOnRewardedVideoClosed();
    run(0.2f);
    EXPECT_EQ(missions->getProgress(4), 2);
    EXPECT_FALSE(watch->isEnabled());

    // A whole video counts for this skin a tenth of a second later, and the card is redrawn.
    MoPubHelper::nativeOnRewardedVideoLoaded();
    run(FRAME);
    ASSERT_TRUE(tap(watch));
    MoPubHelper::nativeOnRewardedVideoCompleted();
    MoPubHelper::nativeOnRewardedVideoClosed();
    // Still 2 right after the callbacks, because the count is delayed. The 0.15 s that follow
    // cover the tenth of a second with a little to spare.
    EXPECT_EQ(missions->getProgress(4), 2);
    run(0.15f);
    EXPECT_EQ(missions->getProgress(4), 3);
    // Looked up anew, because the redrawn card has a new button: 5 - 3 leaves 2 to watch. The
    // mission is not finished, so no dialog may be open either.
    EXPECT_NE(buttonTitled(card(view, 3), "Watch 2 Ads"), nullptr);
    EXPECT_TRUE(openDialogs(view).empty());
}

TEST_F(SkinsViewTest, TheLastVideoUnlocksTheSkin) {
    pushCatalogue();
    store->setInt("MISSION_4", 4);
    // A video is already loaded when the shop opens, so the button can be tapped without waiting
    // for a later frame.
    MoPubWrapper::onRewardedVideoLoaded();
    SkinsView* view = openShop();
    ASSERT_NE(view, nullptr);
    bringIntoView(view, card(view, 3));
    // The title keeps its plural for a single video, and the lookup has to match it.
    ASSERT_TRUE(tap(buttonTitled(card(view, 3), "Watch 1 Ads")));
    MoPubHelper::nativeOnRewardedVideoCompleted();
    MoPubHelper::nativeOnRewardedVideoClosed();
    run(0.5f);
    EXPECT_TRUE(missions->isUnlocked(4));
    ASSERT_EQ(openDialogs(view).size(), 1u);
    EXPECT_TRUE(hasText(openDialogs(view)[0], "Sprout"));
    EXPECT_EQ(textsOf(card(view, 3)->getChildByName(SkinsView::BOTTOM_NODE)),
              std::vector<std::string>{"Equip"});
}

TEST_F(SkinsViewTest, TheInfoButtonShowsTheMissionOfAnOwnedSkin) {
    pushCatalogue();
    // Completing the mission replaces the card's lock with the info button that is tapped below.
    missions->completeMission(2, false);
    SkinsView* view = openShop();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(tap(card(view, 1)->getChildByName(SkinsView::INFO_NODE)));
    run(0.5f);
    std::vector<Dialog*> dialogs = openDialogs(view);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0]->getWidth(), 500);
    EXPECT_TRUE(hasText(dialogs[0], "Eat 300 food in one match"));
    engine::Button* close = buttonTitled(dialogs[0], "Close");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->getContentSize(), (engine::Size{250, 70}));
    ASSERT_TRUE(tap(close));
    run(0.5f);
    EXPECT_TRUE(openDialogs(view).empty());

    // Back closes the description first and leaves the shop only when pressed again.
    ASSERT_TRUE(tap(card(view, 1)->getChildByName(SkinsView::INFO_NODE)));
    run(0.5f);
    ASSERT_EQ(openDialogs(view).size(), 1u);
    pressBack();
    run(0.5f);
    EXPECT_TRUE(openDialogs(view).empty());
    EXPECT_EQ(director->getRunningScene(), view);
    pressBack();
    // Leaving is queued like entering, so one step is needed before the menu runs again.
    director->step(0.0f);
    EXPECT_EQ(director->getRunningScene(), menu);
}

TEST_F(SkinsViewTest, BackKeyAndExitButtonReturnToTheMenuOnce) {
    pushCatalogue();
    SkinsView* view = openShop();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(director->getSceneStackSize(), 2u);
    // Three requests to leave arrive before the director steps. The shop is still alive until
    // then, which is why its exit button can be read, and only the first may pop; otherwise the
    // menu below would go as well and the stack would not end at 1.
    pressBack();
    pressBack();
    tap(view->getBackButton());
    director->step(0.0f);
    EXPECT_EQ(director->getRunningScene(), menu);
    EXPECT_EQ(director->getSceneStackSize(), 1u);

    // Opens a second shop, because the first was popped by the step above; this time the exit
    // button works alone.
    view = openShop();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(tap(view->getBackButton()));
    director->step(0.0f);
    EXPECT_EQ(director->getRunningScene(), menu);
    EXPECT_EQ(director->getSceneStackSize(), 1u);
}

TEST_F(SkinsViewTest, CallbacksThatArriveAfterTheShopClosedDoNothing) {
    pushCatalogue();
    store->setInt("MISSION_4", 2);
    MoPubWrapper::onRewardedVideoLoaded();
    SkinsView* view = openShop();
    ASSERT_NE(view, nullptr);
    bringIntoView(view, card(view, 3));
    ASSERT_TRUE(tap(buttonTitled(card(view, 3), "Watch 3 Ads")));
    pressBack();
    // Lets the director finish the switch, so the shop has left the running scene before the
    // callbacks fire.
    run(0.1f);
    ASSERT_EQ(director->getRunningScene(), menu);
    // The shop is gone; the platform still holds its callbacks.
    MoPubHelper::nativeOnRewardedVideoCompleted();
    MoPubHelper::nativeOnRewardedVideoClosed();
    MoPubHelper::nativeOnRewardedVideoLoaded();
    // Far longer than the tenth of a second after which an open shop counts a video, so a late
    // count would show up here.
    run(0.5f);
    EXPECT_EQ(missions->getProgress(4), 2);
}

namespace {

// The shop as the game reaches it: from the menu's skins button, over the shipped catalogue
// and the shared store.
class SkinsViewFromMenuTest : public MenuTest {};

} // namespace

TEST_F(SkinsViewFromMenuTest, TheSkinsButtonOpensTheShopAndBackReturnsWithTheChoiceWorn) {
    // The menu creates the shop through this factory, so it has to be set before the skins button
    // is tapped.
    MainMenu::setSkinsViewFactory(&SkinsView::createScene);
    MainMenu* menu = showMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(tap(menu->getChangeSkinButton()));
    director->step(0.0f);
    auto* view = dynamic_cast<SkinsView*>(director->getRunningScene());
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(view->getItems().empty());

    // The first skin of the shipped catalogue is owned from the start; nothing is worn yet.
    engine::Button* equip = buttonTitled(view->getItems()[0], "Equip");
    ASSERT_NE(equip, nullptr);
    ASSERT_TRUE(tap(equip));
    // Read back from User, because the ids of the shipped catalogue are not fixed by this test;
    // the store must hold the same value after the return.
    const int32_t chosen = User::CURR_SKIN_ID;
    EXPECT_NE(chosen, 0);
    pressBack();
    director->step(0.0f);
    // The same object as before, so the menu waited under the shop and was not created anew.
    ASSERT_EQ(director->getRunningScene(), menu);
    EXPECT_EQ(store().getInt("SKIN_ID"), chosen);
}

TEST_F(SkinsViewTest, AWiderWindowWidensTheFloorAndTheShelf) {
    pushCatalogue();
    SkinsView* view = openShop();
    ASSERT_NE(view, nullptr);
    director->setFrameSize(2560.0f, 1080.0f);
    director->step(0.0f);
    const float width = director->getVisibleSize().width;
    // With the height kept at 720 units, 2560 x 1080 gives 720 * 2560 / 1080 = 1706.7 units of
    // width, well over 1280. The check guards against comparing with an unchanged width.
    ASSERT_GT(width, 1700.0f);
    EXPECT_FLOAT_EQ(view->getScrollView()->getContentSize().width, width);
    ASSERT_NE(view->getBackground(), nullptr);
    EXPECT_FLOAT_EQ(view->getBackground()->getTextureRect().size.width, width);
}

// Six cards of 532 units in a 1280-wide row: 1912 units hidden, so one notch is 27.8 %.
TEST_F(SkinsViewTest, TheMouseWheelScrollsTheRowACardANotchWithinItsEnds) {
    pushCatalogue();
    SkinsView* view = openShop();
    ASSERT_NE(view, nullptr);
    engine::ScrollView* row = view->getScrollView();
    const float notch = 532.0f / (6.0f * 532.0f - 1280.0f) * 100.0f;
    engine::EventDispatcher* events = director->getEventDispatcher();
    events->dispatchMouseScroll(Vec2(640.0f, 300.0f), 0.0f, -1.0f); // towards the player
    EXPECT_NEAR(row->getScrolledPercentHorizontal(), notch, 0.1f);
    // The two axes add up in the same row: -1 vertically and +2 horizontally both move right,
    // which makes 3 notches or about 83.5 %.
    events->dispatchMouseScroll(Vec2(640.0f, 300.0f), 2.0f, 0.0f); // tilted right
    EXPECT_NEAR(row->getScrolledPercentHorizontal(), 3.0f * notch, 0.1f);
    // Nine more notches would reach about 334 %, so the row has to stop at its right end.
    events->dispatchMouseScroll(Vec2(640.0f, 300.0f), 0.0f, -9.0f);
    EXPECT_NEAR(row->getScrolledPercentHorizontal(), 100.0f, 0.01f);
    // Twenty notches back from 100 % would end near -456 %, so the left end must hold at 0 too.
    events->dispatchMouseScroll(Vec2(640.0f, 300.0f), 0.0f, 20.0f);
    EXPECT_NEAR(row->getScrolledPercentHorizontal(), 0.0f, 0.01f);
}
