#pragma once

#include "engine/base/Math.h"
#include "engine/scene/Scene.h"

#include <functional>
#include <string>

namespace engine {
class Button;
class EventListenerKeyboard;
class Label;
class Node;
class Ref;
class Scale9Sprite;
class Sprite;
class Widget;
} // namespace engine

// The settings scene, pushed over the main menu: the title, the tiled floor, a panel of the
// player's settings and the button that pops back to the menu (the Back key leaves too).
//
// The settings: effects and music volume (- / + in tenths, or a tap or drag on the level bar),
// fullscreen on or off, and a reset that brings the how-to-play dialog and the first-match
// control hint back. Each change is heard or seen at once and written to the settings store
// straight away, so leaving by any way (or the game being killed) loses nothing.
class SettingsMenu : public engine::Scene {
public:
    // The title's distance from the top edge and the button's from the bottom edge.
    static constexpr int BORDER_PADDING = 80;
    static constexpr int KEYBOARD_PRIORITY = 2;
    static constexpr const char* TITLE = "SETTINGS";

    // ---- stored values ----
    // The window fills the screen (the game starts so when this is set).
    static constexpr const char* FULLSCREEN_KEY = "FULLSCREEN";
    // Cleared by the reset: the menu then opens the how-to-play dialog on the next play and the
    // match shows the control hint.
    static constexpr const char* COMPLETED_TUTORIAL_KEY = "COMPLETED_TUTORIAL";
    // What the player chose last in the shared settings store.
    static bool isFullscreenStored();

    // ---- the controls ----
    // - and + move a volume by one of this many steps; a tap or drag on the bar lands on the
    // nearest of SLIDER_STEPS.
    static constexpr int VOLUME_STEPS = 10;
    static constexpr int SLIDER_STEPS = 20;
    static constexpr const char* TUTORIAL_RESET_DONE = "Shows on your next play";

    // One volume's row: - button, level bar (touchable, its fill as wide as the volume), +
    // button and the percentage.
    struct VolumeRow {
        engine::Button* down = nullptr;
        engine::Button* up = nullptr;
        engine::Widget* slider = nullptr;
        engine::Scale9Sprite* fill = nullptr;
        engine::Label* percent = nullptr;
    };

    static SettingsMenu* create();
    static engine::Scene* createScene();

    SettingsMenu() = default;
    ~SettingsMenu() override;
    bool init() override;
    // A resized window: the title, the panel and the way back stay centred.
    void onVisibleSizeChanged(const engine::Size& visible) override;

    void exitButtonHandler(engine::Ref* sender);

    // ---- what the controls do ----
    void setEffectsVolume(double volume);
    void setMusicVolume(double volume);
    // Stored, and applied to the window where there is one.
    void setFullscreen(bool fullscreen);
    void resetTutorial();

    // ---- reading back ----
    engine::Sprite* getBackground() const { return _background; }
    const VolumeRow& getEffectsRow() const { return _effects; }
    const VolumeRow& getMusicRow() const { return _music; }
    engine::Button* getFullscreenToggle() const { return _fullscreenToggle; }
    bool isFullscreenOn() const { return _fullscreen; }
    engine::Button* getTutorialResetButton() const { return _tutorialReset; }
    // The confirmation after a reset (hidden until then).
    engine::Label* getTutorialResetDone() const { return _tutorialResetDone; }

    // "80%" for 0.8.
    static std::string percentText(double volume);

private:
    void placeElements(const engine::Size& visible);
    // Construction steps.
    void buildPanel(engine::Node* panel);
    VolumeRow buildVolumeRow(engine::Node* panel, float y, const std::string& caption,
                             std::function<double()> read, std::function<void(double)> write);
    void buildFullscreenRow(engine::Node* panel, float y);
    void buildTutorialRow(engine::Node* panel, float y);
    static void showVolume(const VolumeRow& row, double volume);
    void showFullscreen();

    engine::Sprite* _background = nullptr;          // a child
    engine::Node* _title = nullptr;                 // a child
    engine::Node* _backItem = nullptr;              // in the menu that is a child
    engine::Node* _panel = nullptr;                 // a child
    engine::EventListenerKeyboard* _keys = nullptr; // one reference
    bool _leaving = false;

    // Children of the panel.
    VolumeRow _effects;
    VolumeRow _music;
    engine::Button* _fullscreenToggle = nullptr;
    bool _fullscreen = false;
    engine::Button* _tutorialReset = nullptr;
    engine::Label* _tutorialResetDone = nullptr;
};
