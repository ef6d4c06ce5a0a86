#pragma once

#include "engine/scene/Scene.h"

namespace engine {
class EventListenerKeyboard;
class Ref;
class Sprite;
} // namespace engine

// The settings scene, pushed over the main menu: a title, the tiled floor and one button that
// pops back to the menu. It holds no settings yet. The Back key leaves it too.
class SettingsMenu : public engine::Scene {
public:
    // The title's distance from the top edge and the button's from the bottom edge.
    static constexpr int BORDER_PADDING = 80;
    static constexpr int KEYBOARD_PRIORITY = 2;
    static constexpr const char* TITLE = "SETTINGS";

    static SettingsMenu* create();
    static engine::Scene* createScene();

    SettingsMenu() = default;
    ~SettingsMenu() override;
    bool init() override;

    void exitButtonHandler(engine::Ref* sender);

    engine::Sprite* getBackground() const { return _background; }

private:
    engine::Sprite* _background = nullptr;          // a child
    engine::EventListenerKeyboard* _keys = nullptr; // one reference
    bool _leaving = false;
};
