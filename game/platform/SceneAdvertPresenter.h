#pragma once

#include "engine/base/Math.h"
#include "game/platform/AdvertPresenter.h"

#include <string>

namespace engine {
class DrawNode;
class EventListenerTouchOneByOne;
class Label;
class Node;
} // namespace engine

// Draws the desktop advert as a dark full-screen cover with a title and a countdown on top of
// the running scene, and swallows every touch while it shows, as a real advert's own window
// would. It follows the scene's camera (so it covers a match as well as a menu) and moves to a
// new scene if the scene is replaced meanwhile. With no running scene nothing is drawn; the
// text is left out when the font cannot be loaded.
class SceneAdvertPresenter : public IAdvertPresenter {
public:
    // Above anything the game draws.
    static constexpr int OVERLAY_Z = 100000;
    static constexpr float OVERLAY_GLOBAL_Z = 100000.0f;
    static constexpr int TOUCH_PRIORITY = -100000;

    explicit SceneAdvertPresenter(std::string fontFile);
    ~SceneAdvertPresenter() override;

    void show(Kind kind, float seconds) override;
    void update(float secondsLeft) override;
    void hide() override;

    // The overlay while it shows (tests); null otherwise.
    engine::Node* overlay() const { return _root; }
    std::string countdownText() const;

private:
    void attachToRunningScene();
    // The cover over the whole visible area, the texts in its middle.
    void layOut(const engine::Size& visible);

    std::string _fontFile;
    engine::Node* _root = nullptr; // one reference while shown
    engine::DrawNode* _cover = nullptr;
    engine::Label* _title = nullptr;
    engine::Label* _countdown = nullptr;
    engine::EventListenerTouchOneByOne* _swallower = nullptr; // one reference while shown
    int _shownSeconds = -1;
    engine::Size _laidOutFor;
};
