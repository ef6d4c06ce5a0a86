#pragma once

#include "engine/base/Math.h"
#include "engine/scene/Node.h"

#include <vector>

namespace engine {
class DrawNode;
}

// Arrows around the local creature for big creatures off screen that are coming its way: one
// red arrowhead per creature, on a ring around the screen centre (inside the HUD's corners),
// pointing to where it comes from. Screen coordinates.
class ThreatArrows : public engine::Node {
public:
    // "Big": this many times the local creature's mass.
    static constexpr float BIG_MASS_RATIO = 2.0f;
    // Off screen but closer than this many view widths (centre to centre).
    static constexpr float RANGE_IN_VIEWS = 2.0f;
    // Heading within this many degrees of the line towards the local creature.
    static constexpr float HEADING_CONE_DEGREES = 50.0f;
    // The ring: this far outside the creature's drawn radius, and never so wide that an arrow
    // reaches the scoreboard or the buttons of a 16:9 screen.
    static constexpr float RING_GAP = 72.0f;
    static constexpr float RING_MIN = 140.0f;
    static constexpr float RING_MAX = 236.0f;
    static constexpr float RING_EDGE_MARGIN = 90.0f;
    static constexpr float ARROW_LENGTH = 26.0f;
    static constexpr float ARROW_HALF_WIDTH = 14.0f;
    // Pulled in from the HUD, an arrow still keeps this gap to the creature.
    static constexpr float INNER_GAP = 18.0f;
    static constexpr engine::Color4F ARROW_COLOUR{212 / 255.0f, 41 / 255.0f, 69 / 255.0f, 0.92f};
    static constexpr engine::Color4F EDGE_COLOUR{0.0f, 0.0f, 0.0f, 0.75f};

    struct Creature {
        engine::Vec2 position;
        float radius = 0.0f;
        uint32_t mass = 0;
        float headingRadians = 0.0f;
    };

    // The directions (unit vectors from the local creature) of the creatures worth an arrow.
    static std::vector<engine::Vec2>
    select(const Creature& self, const std::vector<Creature>& others, const engine::Rect& view);
    // The ring's radius for a creature drawn `selfScreenRadius` units wide on a screen.
    static float ringRadius(float selfScreenRadius, const engine::Size& visible);

    static ThreatArrows* create();
    bool init() override;

    // Draws one arrow per direction around the screen centre. An arrow whose box would cover
    // one of the `keepClear` rectangles (the HUD's elements, screen coordinates) is drawn
    // closer to the creature instead, down to just outside it.
    void show(const std::vector<engine::Vec2>& directions, float selfScreenRadius,
              const engine::Size& visible, const std::vector<engine::Rect>& keepClear = {});
    // The box an arrow pointing along `direction` at `ring` from `centre` takes.
    static engine::Rect arrowBox(engine::Vec2 centre, engine::Vec2 direction, float ring);
    // The arrows' tips as last drawn (screen coordinates), for tests.
    const std::vector<engine::Vec2>& getTips() const { return _tips; }

private:
    engine::DrawNode* _arrows = nullptr;
    std::vector<engine::Vec2> _tips;
};
