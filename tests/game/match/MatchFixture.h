#pragma once

#include "engine/base/Random.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/SettingsStore.h"
#include "engine/scene/Scene.h"
#include "game/app/Locater.h"
#include "game/config/Config.h"
#include "game/config/User.h"
#include "game/match/OfflineGame.h"
#include "game/menus/MainMenu.h"
#include "game/platform/AnalyticsHelper.h"
#include "game/platform/MoPubWrapper.h"
#include "game/platform/PlatformBackend.h"
#include "game/progression/MissionManager.h"
#include "game/progression/MissionsFile.h"
#include "game/rules/Bomb.h"
#include "game/rules/Player.h"
#include "game/simulation/IOEngine.h"
#include "game/simulation/NewFood.h"
#include "game/simulation/Time.h"
#include "support/PlaceholderMenu.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace matchtest {

// The shipped resource folders of the source tree, searched as the game searches them.
inline void addResourcePaths() {
    engine::FileUtils& files = engine::FileUtils::shared();
    const std::string root = std::string(ZORVO_SOURCE_DIR) + "/resources";
    for (const char* folder : {"fonts", "shaders", "skins", "ui", "values", "views"})
        files.addSearchPath(root + "/" + folder);
    files.addSearchPath(root);
}

inline constexpr unsigned SEED = 20240611u;

// Tuning, profile, advert state, clock, random seeds and a settings store of the case's own.
inline void resetMatchState() {
    Config::resetToDefaults();
    User::resetToDefaults();
    MoPubWrapper::resetState();
    iocore::Time::reset();
    std::srand(SEED);
    engine::sharedRandomEngine().seed(SEED);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    std::replace(name.begin(), name.end(), '/', '-');
    // The scratch folder outlives the run: start from an empty store every time.
    const std::string store = testsupport::scratchDirectory(name) + "settings.json";
    std::error_code ignored;
    std::filesystem::remove(store, ignored);
    engine::SettingsStore::setSharedPath(store);
    // Unlocks announced by an earlier case would put a dialog over the next menu.
    const std::vector<int32_t> unshown = MissionManager::instance().getUnshown();
    for (int32_t id : unshown) MissionManager::instance().showSkinUnlock(id);
}

// What a match leaves behind in process-wide places, once its scene is gone.
inline void clearMatchState() {
    if (iocore::IOEngine::instance) {
        delete iocore::IOEngine::instance;
        iocore::IOEngine::instance = nullptr;
    }
    AnalyticsHelper::instance.reset();
    PlatformServices::setBackend(nullptr);
    MoPubWrapper::resetState();
    Locater::_game = nullptr;
    Locater::_ui = nullptr;
    Locater::_matchView = nullptr;
    Locater::_matchHud = nullptr;
    Config::resetToDefaults();
    User::resetToDefaults();
    iocore::Time::reset();
}

// The shipped skin catalogue in the process-wide MissionManager, read once per process (the
// catalogue never changes after start-up).
inline void loadCatalogueOnce() {
    MissionManager& missions = MissionManager::instance();
    if (missions.getMissionCount() > 0) return;
    const std::string text = engine::FileUtils::shared().getStringFromFile(MissionsFile::FILE_NAME);
    MissionsFile::parse(text, missions);
}

// Whether the running scene is the main menu a match returns to (the full menu, or the plain
// one standing in for it).
inline bool mainMenuIsRunning() {
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    if (!scene) return false;
    if (dynamic_cast<MainMenu*>(scene)) return true;
    return !scene->getChildren().empty() &&
           dynamic_cast<PlaceholderMenu*>(scene->getChildren().front()) != nullptr;
}

// The offline match in the running scene, or null.
inline OfflineGame* runningMatch() {
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    if (!scene || scene->getChildren().empty()) return nullptr;
    return dynamic_cast<OfflineGame*>(scene->getChildren().front());
}

// A fresh director and match state for every case; matches are run on the null back end
// (nothing drawn) unless a case sets a renderer.
class MatchFixture : public ::testing::Test {
protected:
    static constexpr float FRAME = testsupport::FRAME;

    void SetUp() override {
        director = engine::Director::getInstance();
        director->reset();
        resetMatchState();
        savedPaths = engine::FileUtils::shared().getSearchPaths();
        addResourcePaths();
    }

    void TearDown() override {
        director->reset();
        clearMatchState();
        engine::FileUtils::shared().setSearchPaths(savedPaths);
    }

    // A new offline match as the running scene (the switch happens in a zero-length step).
    OfflineGame* startOfflineMatch() {
        engine::Scene* scene = OfflineGame::createScene();
        EXPECT_NE(scene, nullptr);
        if (!scene) return nullptr;
        director->runWithScene(scene);
        director->step(0.0f);
        return dynamic_cast<OfflineGame*>(scene->getChildren().front());
    }

    void step(float dt = FRAME) { director->step(dt); }
    // Frames of dt until `seconds` have passed.
    void run(float seconds, float dt = FRAME) {
        const int frames = static_cast<int>(seconds / dt + 0.5f);
        for (int i = 0; i < frames; ++i) director->step(dt);
    }

    static iocore::IOEngine* engine() { return iocore::IOEngine::instance; }

    // How many records of T are queued (the queue is drained and refilled in order).
    template <typename T> static int queued() {
        iocore::IOEngine* e = engine();
        if (!e) return 0;
        std::vector<T> records;
        T* record = nullptr;
        while (e->popCommand(&record) > 0) {
            records.push_back(*record);
            delete record;
        }
        for (const T& r : records) e->pushCommand(r);
        return static_cast<int>(records.size());
    }

    engine::Director* director = nullptr;
    std::vector<std::string> savedPaths;
};

// FNV-1a over the state of the current match: the clock, every player and bomb in id order,
// every pellet, and the per-match counters.
class StateHash {
public:
    template <typename T> void add(const T& value) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (unsigned char b : bytes) {
            _hash ^= b;
            _hash *= 1099511628211ull;
        }
    }
    uint64_t value() const { return _hash; }

    static uint64_t ofMatch() {
        StateHash h;
        h.add(iocore::Time::_time);
        iocore::IOEngine* e = iocore::IOEngine::instance;
        if (e) {
            std::vector<std::pair<int32_t, Player*>> players(e->_players.begin(),
                                                             e->_players.end());
            std::sort(players.begin(), players.end());
            for (const auto& [id, p] : players) {
                h.add(id);
                h.add(p->getPosition().x);
                h.add(p->getPosition().y);
                h.add(p->getMass());
                h.add(p->getAngle());
                h.add(p->getFlags());
                h.add(p->isDead());
                h.add(p->getActiveBombsCount());
            }
            std::vector<std::pair<int32_t, Bomb*>> bombs(e->_bombs.begin(), e->_bombs.end());
            std::sort(bombs.begin(), bombs.end());
            for (const auto& [id, b] : bombs) {
                h.add(id);
                h.add(b->getRadius());
                h.add(b->getOwner());
            }
            if (e->_food) {
                for (const auto& [id, pellet] : e->_food->getPellets()) {
                    h.add(id);
                    h.add(pellet.position.x);
                    h.add(pellet.position.y);
                    h.add(pellet.mass);
                }
            }
        }
        h.add(User::KILL_COUNT);
        h.add(User::FOOD_CONSUMED);
        h.add(User::SESSION_HIGH_SCORE);
        return h.value();
    }

private:
    uint64_t _hash = 14695981039346656037ull;
};

} // namespace matchtest
