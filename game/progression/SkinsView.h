#pragma once

#include "engine/base/Math.h"
#include "engine/scene/Scene.h"
#include "game/progression/Mission.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Button;
class EventListenerKeyboard;
class EventListenerMouse;
class LinearLayoutParameter;
class Layout;
class Node;
class ScrollView;
class SettingsStore;
class Sprite;
class Widget;
} // namespace engine

class MissionManager;

// The skin shop, pushed over the main menu by its skins button and popped by the exit button or
// the Back key. A row of tabs (one per catalogue tab, placed by their order values) sits beside
// the exit button; below it a shelf scrolls sideways through one card per skin of the chosen
// tab. A card shows the skin's name and preview and, at its foot, what the player can do with
// it: "Equipped" for the worn skin, "Equip" for another owned one, and for a locked one a
// button to watch rewarded videos, share buttons, or the mission text with the progress made.
//
// Equipping, sharing and finished videos change the profile or report to the missions; unlocks
// are announced with the mission-complete dialog over the shop, and the tab is rebuilt in place
// (its scroll position kept). Everything runs on the main thread: what the platform calls back
// (a video became available, a video closed) is turned into timed actions on the shop, which
// only tick while it is the running scene.
class SkinsView : public engine::Scene {
public:
    static constexpr float ITEM_SIZE = 500.0f;
    static constexpr int KEYBOARD_PRIORITY = 2;
    static constexpr float BACK_BUTTON_SCALE = 0.8f;
    static constexpr float BORDER = 8.0f;
    // Between a completed video and its report, so that the advert's own closing is over.
    static constexpr float VIDEO_REWARD_DELAY = 0.1f;

    static constexpr const char* TAB_IMAGE = "tab.png";
    static constexpr const char* TAB_PRESSED_IMAGE = "tab_pressed.png";
    static constexpr const char* TAB_DISABLED_IMAGE = "tab_disabled.png";
    static constexpr const char* SKIN_BOX_SELECTED = "skin_box_selected.png";

    static constexpr const char* EQUIPPED_TEXT = "Equipped";
    static constexpr const char* EQUIP_TEXT = "Equip";

    // Names of a card's elements, for finding them (tests, screenshot tools).
    static constexpr const char* NAME_NODE = "name";
    static constexpr const char* BOTTOM_NODE = "bottom";
    static constexpr const char* PREVIEW_NODE = "preview";
    static constexpr const char* INFO_NODE = "info";
    static constexpr const char* LOCK_NODE = "lock";

    // The shop over the process-wide missions and the shared settings store.
    static SkinsView* create();
    // The shop over a given catalogue, saving the profile into `profileStore`.
    static SkinsView* create(MissionManager& missions, engine::SettingsStore& profileStore);
    // The same as create(), as the scene the main menu pushes.
    static engine::Scene* createScene();

    SkinsView();
    ~SkinsView() override;
    using engine::Scene::init;
    bool init(MissionManager& missions, engine::SettingsStore& profileStore);
    // A resized window: the floor, the shelf and the scrolling row take the new width.
    void onVisibleSizeChanged(const engine::Size& visible) override;

    // Back to the main menu (once, however many taps and key presses arrive first).
    void onBackPress();
    // The mouse wheel: one notch scrolls the row one card right (negative: left), within its
    // ends.
    void scrollByWheel(float notches);

    // One tab button, appended to the tab buttons; null when it cannot be made.
    engine::Button* createTabItem(const std::string& name, std::function<void()> tap);
    // Shows tab `index`: the shelf is filled again with its cards. The tab already shown keeps
    // its scroll position; another one starts at the left end. Indices outside the tabs change
    // nothing.
    void onTabClick(int index);

    // One card of the shelf, ITEM_SIZE square; null when its pictures cannot be found.
    engine::Widget* createShopItem(const Mission& mission);
    // The elements at the foot of a card, anchored at their bottom centre.
    engine::Node* setEquipButton(int id);
    engine::Node* setAdButton(const Mission& mission);
    engine::Node* setShareButton(const Mission& mission);
    engine::Node* setMissionButton(const Mission& mission);

    // ---- reading back ----
    const std::vector<std::string>& getTabNames() const { return _tabNames; }
    const std::vector<engine::Button*>& getTabButtons() const { return _tabButtons; }
    int getCurrentTab() const { return _currentTab; }
    const engine::Size& getItemSize() const { return _itemSize; }
    engine::ScrollView* getScrollView() const { return _scrollView; }
    engine::Layout* getTabBar() const { return _tabBar; }
    engine::Button* getBackButton() const { return _backButton; }
    engine::Sprite* getBackground() const { return _background; }
    // The cards on the shelf, left to right.
    std::vector<engine::Widget*> getItems() const;
    // Video buttons of the tab waiting for a video to become available.
    const std::vector<engine::Button*>& getWaitingAdButtons() const { return _waitingAdButtons; }
    bool isLeaving() const { return _leaving; }

private:
    void buildBackground(const engine::Size& visible);
    void buildBackButton(const engine::Size& visible);
    void buildShelf(const engine::Size& visible);
    void buildTabs();
    void installKeyboardListener();
    void removeKeyboardListener();

    // The shop's main button style at the foot of a card: nine-sliced, tinted, titled in white.
    static engine::Button* makeFootButton(const std::string& title, int fontSize,
                                          const engine::Color3B& tint);
    engine::Node* makeEquippedTag();
    void addInfoButton(engine::Widget* card, const Mission& mission);
    void showDescription(const std::string& description);

    // The platform told us a video is ready: wakes the waiting video buttons.
    void onRewardedVideoLoaded();
    // The video buttons are kept with a reference each, so that a card dropped before the
    // lists are cleared leaves nothing dangling.
    static void keepButton(std::vector<engine::Button*>& list, engine::Button* button);
    void clearAdButtons();
    void watchVideoFor(int32_t skinId);
    void onVideoClosed(int32_t skinId, bool completed);
    // A share or a video counted for a skin: announce what it unlocked and show it.
    void afterReport();
    // Runs `work` on the shop's action queue after `delay`, and only while the shop exists:
    // the platform may keep a callback long after the shop was popped.
    void runLater(float delay, std::function<void()> work);

    MissionManager* _missions = nullptr;
    engine::SettingsStore* _profileStore = nullptr;

    std::vector<std::string> _tabNames;
    std::vector<engine::Button*> _tabButtons; // in the tab bar
    int _currentTab = -1;
    engine::Size _itemSize{ITEM_SIZE, ITEM_SIZE};
    engine::LinearLayoutParameter* _itemParameter = nullptr; // one reference
    engine::LinearLayoutParameter* _tabParameter = nullptr;  // one reference
    std::vector<engine::Button*> _waitingAdButtons;          // one reference each
    std::vector<engine::Button*> _adButtons; // every video button; one reference each

    engine::ScrollView* _scrollView = nullptr;                  // a child
    engine::Layout* _tabBar = nullptr;                          // a child
    engine::Button* _backButton = nullptr;                      // a child
    engine::Sprite* _background = nullptr;                      // a child
    engine::Node* _shelf = nullptr;                             // a child
    engine::EventListenerKeyboard* _keyboardListener = nullptr; // one reference while set
    engine::EventListenerMouse* _wheelListener = nullptr;       // one reference while set
    bool _leaving = false;

    // Lives as long as the shop; callbacks the platform keeps check it before touching us.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
