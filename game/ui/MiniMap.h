#pragma once

#include "engine/base/Math.h"
#include "engine/scene/Node.h"

#include <optional>

namespace engine {
class DrawNode;
}

// The arena in a corner of the HUD: a translucent disc inside the rim, the part of the arena on
// screen, the local creature and the crown holder. Screen coordinates; the map is redrawn from
// what the match tells it each frame.
class MiniMap : public engine::Node {
public:
    static constexpr float DIAMETER = 168.0f;
    // Gap to the screen's lower-left corner.
    static constexpr float MARGIN = 16.0f;
    static constexpr engine::Color4F DISC_COLOUR{0.0f, 0.0f, 0.0f, 0.38f};
    static constexpr engine::Color4F RIM_COLOUR{223 / 255.0f, 39 / 255.0f, 62 / 255.0f, 0.9f};
    static constexpr engine::Color4F VIEW_COLOUR{1.0f, 1.0f, 1.0f, 0.35f};
    static constexpr engine::Color4F SELF_COLOUR{1.0f, 1.0f, 1.0f, 1.0f};
    static constexpr engine::Color4F CROWN_COLOUR{1.0f, 0.80f, 0.16f, 1.0f};
    static constexpr engine::Color4F DOT_EDGE_COLOUR{0.0f, 0.0f, 0.0f, 0.8f};
    static constexpr float SELF_DOT_RADIUS = 4.0f;
    static constexpr float CROWN_DOT_RADIUS = 5.0f;

    struct Picture {
        float arenaRadius = 0.0f;
        engine::Rect view; // the world rectangle on screen
        std::optional<engine::Vec2> self;
        std::optional<engine::Vec2> crown; // the crown holder, when there is one
        bool selfHasCrown = false;
    };

    static MiniMap* create();
    bool init() override;

    // Places the map in the lower-left corner of a screen of the size.
    void layout(const engine::Size& visible);
    // A resized window: the map goes back to its corner.
    void onVisibleSizeChanged(const engine::Size& visible) override;
    void show(const Picture& picture);

    // The map point of a world point (node coordinates, the disc's centre at its middle).
    engine::Vec2 toMap(engine::Vec2 world) const;
    const Picture& getPicture() const { return _picture; }
    // Where the two dots were drawn (node coordinates), for tests.
    std::optional<engine::Vec2> getSelfDot() const;
    std::optional<engine::Vec2> getCrownDot() const;

private:
    engine::DrawNode* _disc = nullptr;
    engine::DrawNode* _marks = nullptr;
    Picture _picture;
};
