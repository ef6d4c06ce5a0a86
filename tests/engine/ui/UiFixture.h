#pragma once

#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/Image.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace uitest {

// A running scene on a fresh director (no renderer), the shipped fonts on the search path,
// and helpers for pictures and touches. Touches go through the dispatcher's entry points,
// exactly as the desktop event pump delivers them.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        director = engine::Director::getInstance();
        director->reset();
        engine::FileUtils& files = engine::FileUtils::shared();
        _savedPaths = files.getSearchPaths();
        files.addSearchPath(std::string(ZORVO_SOURCE_DIR) + "/resources/fonts");
        dispatcher = director->getEventDispatcher();
        scene = engine::Scene::create();
        director->runWithScene(scene);
        director->step(0.0f);
    }
    void TearDown() override {
        director->reset();
        engine::FileUtils::shared().setSearchPaths(_savedPaths);
    }

    // A picture of one colour in the texture cache, found by `key` like a file name.
    static std::string picture(const std::string& key, int width, int height,
                               const engine::Color4B& color = engine::Color4B::WHITE) {
        engine::Image image;
        image.initWithColor(width, height, color);
        engine::TextureCache::shared().addImage(image, key);
        return key;
    }

    void tap(const engine::Vec2& at) {
        dispatcher->dispatchTouchBegan(at);
        dispatcher->dispatchTouchEnded(at);
    }
    void drag(const std::vector<engine::Vec2>& path) {
        dispatcher->dispatchTouchBegan(path.front());
        for (size_t i = 1; i + 1 < path.size(); ++i) dispatcher->dispatchTouchMoved(path[i]);
        dispatcher->dispatchTouchEnded(path.back());
    }

    // A full-screen node below everything that claims every touch: shows what got through.
    engine::Node* catchAllBelow(std::string& log) {
        engine::Node* node = engine::Node::create();
        scene->addChild(node, -100);
        auto* l = engine::EventListenerTouchOneByOne::create();
        l->onTouchBegan = [&log](engine::Touch*) {
            log += "under ";
            return true;
        };
        dispatcher->addEventListenerWithSceneGraphPriority(l, node);
        return node;
    }

    engine::Director* director = nullptr;
    engine::EventDispatcher* dispatcher = nullptr;
    engine::Scene* scene = nullptr;

private:
    std::vector<std::string> _savedPaths;
};

} // namespace uitest
