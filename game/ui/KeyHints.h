#pragma once

#include "engine/scene/Node.h"

namespace engine {
class Label;
}

// The keys of a desktop keyboard beside the HUD buttons they work: Space over the bomb button,
// Shift over the boost button, Esc beside the exit button. A child of the HUD that places
// itself against the buttons, again whenever the window changes size.
class KeyHints : public engine::Node {
public:
    static constexpr const char* BOMB_KEY = "Space";
    static constexpr const char* BOOST_KEY = "Shift";
    static constexpr const char* EXIT_KEY = "Esc";
    static constexpr int FONT_SIZE = 20;
    static constexpr uint8_t OPACITY = 210;
    // Between a hint and its button.
    static constexpr float GAP = 6.0f;

    // The buttons are the HUD's (siblings of the hints, so they live as long); null ones get no
    // hint. Autoreleased; the caller attaches it.
    static KeyHints* create(engine::Node* bomb, engine::Node* boost, engine::Node* exit);
    bool init(engine::Node* bomb, engine::Node* boost, engine::Node* exit);

    // Against the buttons where they are now (in the parent's coordinates).
    void place();
    void onVisibleSizeChanged(const engine::Size& visible) override;

    engine::Label* getBombHint() const { return _bombHint; }
    engine::Label* getBoostHint() const { return _boostHint; }
    engine::Label* getExitHint() const { return _exitHint; }

private:
    engine::Node* _bomb = nullptr;
    engine::Node* _boost = nullptr;
    engine::Node* _exit = nullptr;
    engine::Label* _bombHint = nullptr;
    engine::Label* _boostHint = nullptr;
    engine::Label* _exitHint = nullptr;
};
