#pragma once

#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/SettingsStore.h"
#include "engine/render/Image.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Scene.h"
#include "game/app/Res.h"
#include "game/config/Config.h"
#include "game/config/User.h"
#include "game/platform/AnalyticsHelper.h"
#include "game/platform/PlatformBackend.h"
#include "game/platform/RecordingAnalyticsBackend.h"
#include "game/platform/RecordingPlatformBackend.h"
#include "game/simulation/Time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A running 1280 x 720 scene on no renderer (nodes are built and measured, nothing is drawn),
// a resource folder of its own with the interface pictures and a stand-in for the game font,
// and recording analytics and platform backends. Time moves only through run().
class UiTest : public ::testing::Test {
protected:
    static constexpr float SCREEN_WIDTH = 1280.0f;
    static constexpr float SCREEN_HEIGHT = 720.0f;

    void SetUp() override {
        Config::resetToDefaults();
        User::resetToDefaults();
        iocore::Time::reset();
        director = engine::Director::getInstance();
        director->reset();
        director->setFrameSize(SCREEN_WIDTH, SCREEN_HEIGHT);
        director->setDesignResolutionSize(SCREEN_WIDTH, SCREEN_HEIGHT);
        makeResources();
        scene = engine::Scene::create();
        director->runWithScene(scene);
        director->step(0.0f);

        analytics = std::make_shared<RecordingAnalyticsBackend>();
        AnalyticsHelper::instance =
            AnalyticsHelper::Builder("1.5.1", analytics).build("game-key", "secret-key");
        analytics->events.clear();
        platform = std::make_shared<RecordingPlatformBackend>();
        PlatformServices::setBackend(platform);
    }

    void TearDown() override {
        director->reset();
        AnalyticsHelper::instance.reset();
        PlatformServices::setBackend(nullptr);
        engine::FileUtils::shared().setSearchPaths(_savedSearchPaths);
        std::filesystem::remove_all(_root);
        engine::SettingsStore::shared().removeKey("HAS_RATED");
        User::resetToDefaults();
        iocore::Time::reset();
    }

    // Steps the director in frames of dt until `seconds` have passed.
    void run(float seconds, float dt = 0.05f) {
        const int frames = static_cast<int>(seconds / dt + 0.5f);
        for (int i = 0; i < frames; ++i) director->step(dt);
    }

    // A whole tap (down and up) at a screen point.
    bool tap(const engine::Vec2& point) {
        engine::EventDispatcher* events = director->getEventDispatcher();
        const bool claimed = events->dispatchTouchBegan(point);
        events->dispatchTouchEnded(point);
        return claimed;
    }

    // The screen point at the centre of a node's content box.
    static engine::Vec2 centreOf(const engine::Node* node) {
        const engine::Size& s = node->getContentSize();
        return node->convertToWorldSpace(engine::Vec2(s.width * 0.5f, s.height * 0.5f));
    }

    // Picture sizes the tests rely on.
    static constexpr int BUTTON_PICTURE_WIDTH = 231;
    static constexpr int BUTTON_PICTURE_HEIGHT = 96;
    static constexpr int STAR_SIZE = 90;
    static constexpr int TOPPER_WIDTH = 300;
    static constexpr int TOPPER_HEIGHT = 60;

    void addPicture(const std::string& name, int width, int height,
                    engine::Color4B color = engine::Color4B::WHITE) const {
        engine::Image picture;
        picture.initWithColor(width, height, color);
        ASSERT_TRUE(picture.saveToPNG((_root / name).string()));
    }

    engine::Director* director = nullptr;
    engine::Scene* scene = nullptr;
    std::shared_ptr<RecordingAnalyticsBackend> analytics;
    std::shared_ptr<RecordingPlatformBackend> platform;

private:
    void makeResources() {
        char pattern[] = "/tmp/zorvo-ui-XXXXXX";
        const char* dir = mkdtemp(pattern);
        ASSERT_NE(dir, nullptr);
        _root = dir;
        addPicture(Res::WHITE_32X32, 32, 32);
        addPicture(Res::DIALOG, 96, 96);
        addPicture(Res::MAIN_BTN_STYLE, BUTTON_PICTURE_WIDTH, BUTTON_PICTURE_HEIGHT);
        addPicture(Res::MAIN_BTN_STYLE_PRESSED, BUTTON_PICTURE_WIDTH, BUTTON_PICTURE_HEIGHT);
        addPicture("rateus_star_enabled.png", STAR_SIZE, STAR_SIZE);
        addPicture("rateus_star_disabled.png", STAR_SIZE, STAR_SIZE);
        addPicture("empty_img.png", 8, 8, engine::Color4B{0, 0, 0, 0});
        addPicture("revive_btn.png", 200, 80);
        addPicture("revive_btn_pressed.png", 200, 80);
        addPicture("leaderboard_topper.png", TOPPER_WIDTH, TOPPER_HEIGHT);
        addPicture(Res::INPUT_FIELD, 400, 90);
        // The shipped sans font stands in for the game font: sizes are real measurements.
        std::error_code error;
        std::filesystem::copy_file(std::filesystem::path(ZORVO_SOURCE_DIR) /
                                       "resources/fonts/DejaVuSans.ttf",
                                   _root / Res::MAIN_FONT, error);
        ASSERT_FALSE(error) << error.message();
        engine::FileUtils& files = engine::FileUtils::shared();
        _savedSearchPaths = files.getSearchPaths();
        files.addSearchPath(_root.string(), true);
        // The engine widgets' own fallback font.
        files.addSearchPath((std::filesystem::path(ZORVO_SOURCE_DIR) / "resources/fonts").string());
    }

    std::filesystem::path _root;
    std::vector<std::string> _savedSearchPaths;
};

// A back end that keeps every vertex it is asked to draw in the last frame.
class VertexRecorder : public engine::Renderer {
public:
    const char* name() const override { return "vertex-recorder"; }
    int pixelWidth() const override { return 1280; }
    int pixelHeight() const override { return 720; }
    void beginFrame(const engine::Color4F&, const engine::Rect&) override { vertices.clear(); }
    void submitTriangles(float, const engine::DrawState&, const engine::Vertex* v, size_t count,
                         const uint16_t*, size_t) override {
        vertices.insert(vertices.end(), v, v + count);
    }
    void submitCustom(float, std::function<void()>) override {}
    void endFrame() override {}
    bool readPixels(engine::Image&) override { return false; }

    std::vector<engine::Vertex> vertices;
};
