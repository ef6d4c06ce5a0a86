/*
 * Builds a running scene with one HUD in it and gives tests the means to tap, step frames and
 * count callbacks. SetUp calls build, which resets shared state, installs a recording backend,
 * sets the search paths and only then creates the HUD. The director, file paths, platform backend,
 * configuration and clock are shared by the whole process, so TearDown puts them back for the next
 * test.
 */
#pragma once

#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Scene.h"
#include "game/config/Config.h"
#include "game/platform/MoPubWrapper.h"
#include "game/platform/PlatformBackend.h"
#include "game/platform/RecordingPlatformBackend.h"
#include "game/simulation/Time.h"
#include "game/ui/UserInterface.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace hudtest {

using engine::Vec2;
using Phase = engine::Widget::TouchEventType;

constexpr float EPS = 1e-3f;

// A running scene holding one HUD at screen scale, its callbacks counted. Pictures and fonts
// come from the shipped resources unless a test says otherwise.
class HudTest : public ::testing::Test {
protected:
    void SetUp() override { build(true); }
    void TearDown() override {
        director->reset();
        engine::FileUtils::shared().setSearchPaths(savedPaths);
        PlatformServices::setBackend(nullptr);
        MoPubWrapper::resetState();
        Config::resetToDefaults();
        iocore::Time::reset();
    }

    void build(bool withArt) {
        Config::resetToDefaults();
        iocore::Time::reset();
        MoPubWrapper::resetState();
        backend = std::make_shared<RecordingPlatformBackend>();
        PlatformServices::setBackend(backend);
        engine::FileUtils& files = engine::FileUtils::shared();
        // Must be read before the paths are edited below, since TearDown restores this copy.
        savedPaths = files.getSearchPaths();
        if (withArt) {
            for (const char* folder : {"/resources/ui", "/resources/fonts"})
                files.addSearchPath(std::string(ZORVO_SOURCE_DIR) + folder);
        } else {
            // With no search paths left, the shipped pictures and fonts are not found through
            // them.
            files.setSearchPaths({});
        }
        director = engine::Director::getInstance();
        director->reset();
        scene = engine::Scene::create();
        director->runWithScene(scene);
        director->step(0.0f);
        hud = UserInterface::create();
        // A failure here leaves build early, and GoogleTest then skips the test body, so no test
        // runs with a null HUD.
        ASSERT_NE(hud, nullptr);
        hud->_onBombPress = [this] { ++bombs; };
        hud->_onBoostTouch = [this](Phase phase) { boost.push_back(phase); };
        hud->_onExit = [this] { ++exits; };
        // Reads the player member at each call, so a test can move the player after the HUD is
        // built.
        hud->setLocalPlayerPositionSource([this](Vec2& position) {
            position = player;
            return true;
        });
        scene->addChild(hud);
        // A frame of zero length passes no time, so a test's own steps count from zero.
        director->step(0.0f);
    }

    engine::EventDispatcher* dispatcher() const { return director->getEventDispatcher(); }

    // The screen point at the middle of a node (the scene camera is the identity).
    static Vec2 centreOf(const engine::Node* node) {
        const engine::Size size = node->getContentSize();
        return node->convertToWorldSpace(Vec2(size.width * 0.5f, size.height * 0.5f));
    }
    // Both events go out with no frame between them, so the press and release act before any
    // animation advances.
    void tap(const Vec2& point) {
        dispatcher()->dispatchTouchBegan(point);
        dispatcher()->dispatchTouchEnded(point);
    }
    // Runs separate frames, not one long one: steps(4, 0.1f) is four updates adding up to 0.4
    // seconds.
    void steps(int count, float dt) {
        for (int i = 0; i < count; ++i) director->step(dt);
    }

    engine::Director* director = nullptr;
    engine::Scene* scene = nullptr;
    UserInterface* hud = nullptr;
    // Kept here as well as handed to PlatformServices, so tests can read the recorded calls.
    std::shared_ptr<RecordingPlatformBackend> backend;
    std::vector<std::string> savedPaths;
    int bombs = 0;
    int exits = 0;
    std::vector<Phase> boost;
    Vec2 player;
};

} // namespace hudtest
