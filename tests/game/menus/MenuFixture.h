/*
 * Gives the menu tests a known starting point and the means to act on a menu. SetUp() resets the
 * state that the process shares, points files and settings at a scratch folder and installs the
 * recording backends; TearDown() takes all that out again. In between, a test prepares the store,
 * calls showMenu(), acts through tap() and pressBack(), lets time pass with run(), and looks at
 * the result through findLabel() and countCalls(). MissionManager is the exception: its catalogue
 * is loaded once and its unlocks carry over to later tests in the same process.
 */
#pragma once

#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/SettingsStore.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Widget.h"
#include "game/app/ResourcePaths.h"
#include "game/config/Config.h"
#include "game/config/User.h"
#include "game/menus/MainMenu.h"
#include "game/platform/AnalyticsHelper.h"
#include "game/platform/MoPubWrapper.h"
#include "game/platform/PlatformBackend.h"
#include "game/platform/RecordingAnalyticsBackend.h"
#include "game/platform/RecordingPlatformBackend.h"
#include "game/progression/MissionManager.h"
#include "game/progression/MissionsFile.h"
#include "tests/support/NodeSearch.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A 1280 x 720 director on no renderer, the shipped resources, a settings store and data
// folder of the test's own, recording platform and analytics backends, and the shipped skin
// catalogue (read once per process, as the loading screen does). Play leads to a stand-in
// scene, so menu tests never build a match. Time moves only through run().
class MenuTest : public ::testing::Test {
public:
    // Every label under node whose text is `text`, depth first (button titles included).
    static void findLabels(engine::Node* node, const std::string& text,
                           std::vector<engine::Label*>& found) {
        if (!node) return;
        if (auto* label = dynamic_cast<engine::Label*>(node)) {
            if (label->getString() == text) found.push_back(label);
        }
        // The title is asked for separately, so it is found even when it is not among the button's
        // children. Should it be one of them, it is listed twice, which makes no difference to
        // findLabel().
        if (auto* button = dynamic_cast<engine::Button*>(node)) {
            engine::Label* title = button->getTitleLabel();
            if (title && title->getString() == text) found.push_back(title);
        }
        for (engine::Node* child : node->getChildren()) findLabels(child, text, found);
    }
    // The first button under node titled `title`.
    static engine::Button* buttonTitled(engine::Node* node, const std::string& title) {
        return testsupport::buttonTitled(node, title);
    }
    // Null when no label has exactly this text. When several do, the first in depth-first order
    // wins, so a test should look for a text that occurs once under its node.
    static engine::Label* findLabel(engine::Node* node, const std::string& text) {
        std::vector<engine::Label*> found;
        findLabels(node, text, found);
        return found.empty() ? nullptr : found.front();
    }

protected:
    static constexpr float WIDTH = 1280.0f;
    static constexpr float HEIGHT = 720.0f;

    void SetUp() override {
        Config::resetToDefaults();
        User::resetToDefaults();
        MoPubWrapper::resetState();
        director = engine::Director::getInstance();
        director->reset();
        director->setFrameSize(WIDTH, HEIGHT);
        director->setDesignResolutionSize(WIDTH, HEIGHT);

        engine::FileUtils& files = engine::FileUtils::shared();
        // Both paths are saved before anything below changes them, because TearDown() restores
        // from these copies.
        _savedSearchPaths = files.getSearchPaths();
        _savedWritable = files.getWritablePath();
        ResourcePaths::addSearchPaths(std::string(ZORVO_SOURCE_DIR) + "/resources");
        _data = testsupport::scratchDirectory("data");
        // Every test starts from a fresh install.
        std::error_code ignored;
        // Errors are ignored on purpose: for a folder that cannot be opened the iterator starts at
        // its end, and the loop does nothing.
        for (const auto& entry : std::filesystem::directory_iterator(_data, ignored))
            std::filesystem::remove_all(entry.path(), ignored);
        files.setWritablePath(_data);
        // The folder and the file name are joined as they are, so _data has to end in a separator.
        engine::SettingsStore::setSharedPath(_data + "settings.json");
        // Reading again after the folder was emptied and the path switched drops the values that
        // the shared store still held from the test before.
        store().reload();

        analytics = std::make_shared<RecordingAnalyticsBackend>();
        AnalyticsHelper::instance =
            AnalyticsHelper::Builder("1.5.1", analytics).build("game-key", "secret-key");
        // The test keeps its own pointer to the backend it installs, which is how countCalls() can
        // read what the menu asked for.
        platform = std::make_shared<RecordingPlatformBackend>();
        PlatformServices::setBackend(platform);

        if (MissionManager::instance().getMissionCount() == 0) MissionsFile::load();
        matchesStarted = 0;
        // The function captures this fixture, so TearDown() has to remove it before the fixture is
        // destroyed.
        MainMenu::setOfflineMatchFactory([this] {
            ++matchesStarted;
            return engine::Scene::create();
        });
    }

    void TearDown() override {
        // The scenes go first, while the factories, clocks and backends they may still use are in
        // place.
        director->reset();
        MainMenu::setOfflineMatchFactory(nullptr);
        MainMenu::setSkinsViewFactory(nullptr);
        MainMenu::setJoinClock(nullptr);
        MainMenu::setCalendarClock(nullptr);
        MoPubWrapper::resetState();
        AnalyticsHelper::instance.reset();
        PlatformServices::setBackend(nullptr);
        engine::FileUtils& files = engine::FileUtils::shared();
        files.setSearchPaths(_savedSearchPaths);
        files.setWritablePath(_savedWritable);
        engine::SettingsStore::setSharedPath(_savedWritable + "settings.json");
        Config::resetToDefaults();
        User::resetToDefaults();
    }

    static engine::SettingsStore& store() { return engine::SettingsStore::shared(); }
    const std::string& dataDir() const { return _data; }

    // Builds a menu and makes it the running scene.
    MainMenu* showMenu() {
        MainMenu* menu = MainMenu::create();
        EXPECT_NE(menu, nullptr);
        if (!menu) return nullptr;
        director->replaceScene(menu);
        director->step(0.0f);
        return menu;
    }

    // Steps the director in frames of dt until `seconds` have passed.
    void run(float seconds, float dt = 1.0f / 60.0f) {
        // Adding 0.5 rounds to the nearest whole frame, since the division may land just below a
        // whole number. At 60 frames a second 0.5 s gives 30 steps and 0.15 s gives 9; less than
        // half a frame gives none.
        const int frames = static_cast<int>(seconds / dt + 0.5f);
        for (int i = 0; i < frames; ++i) director->step(dt);
    }

    // Tells whether anything claimed the touch, not whether a certain button reacted. The end of
    // the touch is sent in either case, so no touch stays open.
    bool tap(const engine::Vec2& point) {
        engine::EventDispatcher* events = director->getEventDispatcher();
        const bool claimed = events->dispatchTouchBegan(point);
        events->dispatchTouchEnded(point);
        return claimed;
    }
    // A null node counts as a failed tap, so a lookup such as buttonTitled() can be passed in
    // directly and a missing button fails the assertion.
    bool tap(const engine::Node* node) { return node && tap(centreOf(node)); }

    void pressBack() {
        director->getEventDispatcher()->dispatchKey(engine::KeyCode::KEY_BACK, true);
        director->getEventDispatcher()->dispatchKey(engine::KeyCode::KEY_BACK, false);
    }

    // Half the content size is the centre in the node's own space. Converting it from there takes
    // in the position and scale of the node and its parents, whatever the anchor.
    static engine::Vec2 centreOf(const engine::Node* node) {
        const engine::Size& s = node->getContentSize();
        return node->convertToWorldSpace(engine::Vec2(s.width * 0.5f, s.height * 0.5f));
    }

    // Compares names only and ignores arguments. Calls add up over the whole test, so one that
    // works in rounds clears platform->calls in between.
    int countCalls(const std::string& name) const {
        int n = 0;
        for (const auto& call : platform->calls) n += call.name == name ? 1 : 0;
        return n;
    }

    engine::Director* director = nullptr;
    std::shared_ptr<RecordingAnalyticsBackend> analytics;
    std::shared_ptr<RecordingPlatformBackend> platform;
    int matchesStarted = 0;

private:
    std::vector<std::string> _savedSearchPaths;
    std::string _savedWritable;
    std::string _data;
};
