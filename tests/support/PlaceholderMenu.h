#pragma once

#include "engine/scene/Layer.h"

namespace engine {
class Button;
class Scene;
} // namespace engine

// A plain main menu for the tests that drive whole matches without the real menu's services:
// the title and a Play button that starts a new offline match (Enter or Space does the same).
// Building it clears the per-match mission progress and announces newly unlocked skins.
class PlaceholderMenu : public engine::Layer {
public:
    static constexpr float PLAY_BUTTON_WIDTH = 320.0f;
    static constexpr float PLAY_BUTTON_HEIGHT = 96.0f;

    // A new scene holding the menu.
    static engine::Scene* createScene();
    static PlaceholderMenu* create();

    bool init() override;

    // Switches to a new offline match; a second request while the first is pending, or a match
    // that cannot be set up, changes nothing.
    void play();

    engine::Button* getPlayButton() const { return _playButton; }

private:
    engine::Button* _playButton = nullptr; // a child
    bool _starting = false;
};
