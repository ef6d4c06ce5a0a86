#pragma once

#include "engine/base/Math.h"
#include "engine/scene/Node.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Label;
}

// What a player reads over the arena after dying, before the screen fades: who did it and how
// the life went. Its own translucent panel in the middle of the screen (screen coordinates), so
// it stays clear of the scoreboard, the buttons and the minimap in the corners.
class DeathOverlay : public engine::Node {
public:
    struct Summary {
        std::string killer; // display name; empty when unknown
        uint32_t score = 0;
        int32_t rank = 0; // 0 when there is none
        float timeAlive = 0.0f;
        int32_t kills = 0;
    };

    static constexpr float WIDTH = 440.0f;
    static constexpr float HEIGHT = 250.0f;
    static constexpr float FADE_IN = 0.25f;
    static constexpr engine::Color4F PANEL_COLOUR{18 / 255.0f, 20 / 255.0f, 24 / 255.0f, 0.82f};
    static constexpr engine::Color4F STRIPE_COLOUR{229 / 255.0f, 40 / 255.0f, 80 / 255.0f, 1.0f};

    // The headline: "Blasted by NAME", or "You were blasted" without a name.
    static std::string headline(const Summary& summary);

    static DeathOverlay* create(const Summary& summary, const engine::Size& visible);
    bool init(const Summary& summary, const engine::Size& visible);

    // Centres the panel on a screen of the size; where that covers one of the `keepClear`
    // rectangles (the HUD's elements, screen coordinates) it goes lower, as far as the screen
    // allows.
    void layout(const engine::Size& visible, const std::vector<engine::Rect>& keepClear = {});
    // A resized window: the panel goes back to the middle.
    void onVisibleSizeChanged(const engine::Size& visible) override;
    const Summary& getSummary() const { return _summary; }
    engine::Label* getHeadline() const { return _headline; }
    // The value labels in order: score, rank, time, kills.
    engine::Label* getValue(int row) const;

private:
    Summary _summary;
    engine::Label* _headline = nullptr;
    engine::Label* _values[4] = {};
};
