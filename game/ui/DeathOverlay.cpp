/*
 * Builds the panel shown after a death: a headline and four caption and value rows, filled once
 * from a summary. The factory runs init, which creates the labels, centres the panel and starts
 * its fade-in. A caller that knows which rectangles to avoid calls layout again with them. The
 * labels are kept as plain pointers and may be null, so each use checks first.
 */
#include "game/ui/DeathOverlay.h"

#include "engine/actions/Actions.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Label.h"
#include "game/app/Res.h"

#include <cmath>
#include <string>

using engine::Color4B;
using engine::Label;
using engine::Vec2;

namespace {

constexpr float HEADLINE_SIZE = 32.0f;
constexpr float ROW_SIZE = 24.0f;
constexpr float SIDE = 36.0f;
constexpr float ROW_GAP = 34.0f;
constexpr Color4B CAPTION_COLOUR{170, 170, 170, 255};
constexpr Color4B OUTLINE{0, 0, 0, 200};

// Returns null when the label cannot be created; callers then leave that piece out and build the
// rest.
Label* overlayLabel(const std::string& text, float size, const Color4B& colour, Vec2 anchor) {
    Label* label = Label::createWithTTF(text, Res::MAIN_FONT, size);
    if (!label) return nullptr;
    label->setTextColor(colour);
    label->enableOutline(OUTLINE, 2);
    label->setAnchorPoint(anchor);
    return label;
}

} // namespace

std::string DeathOverlay::headline(const Summary& summary) {
    return summary.killer.empty() ? "You were blasted" : "Blasted by " + summary.killer;
}

DeathOverlay* DeathOverlay::create(const Summary& summary, const engine::Size& visible) {
    auto* overlay = new DeathOverlay();
    if (!overlay->init(summary, visible)) {
        overlay->release();
        return nullptr;
    }
    overlay->autorelease();
    return overlay;
}

bool DeathOverlay::init(const Summary& summary, const engine::Size& visible) {
    if (!engine::Node::init()) return false;
    _summary = summary;
    setContentSize(engine::Size(WIDTH, HEIGHT));
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    // The fade runs on this node alone, so its opacity must cascade for the panel and labels to
    // appear with it.
    setCascadeOpacityEnabled(true);

    if (engine::DrawNode* panel = engine::DrawNode::create()) {
        panel->drawSolidRect(Vec2::ZERO, Vec2(WIDTH, HEIGHT), PANEL_COLOUR);
        panel->drawSolidRect(Vec2(0.0f, HEIGHT - 6.0f), Vec2(WIDTH, HEIGHT), STRIPE_COLOUR);
        addChild(panel, 0);
    }

    _headline =
        overlayLabel(headline(summary), HEADLINE_SIZE, Res::HEADER_TXT_COL, Vec2(0.5f, 0.5f));
    if (_headline) {
        // A long name must not run out of the panel.
        const float width = _headline->getContentSize().width;
        // The limit works out as 440 - 36 = 404 units: a headline 808 wide is scaled to 0.5, a
        // shorter one keeps its size.
        if (width > WIDTH - 2.0f * SIDE * 0.5f) _headline->setScale((WIDTH - SIDE) / width);
        _headline->setPosition(WIDTH * 0.5f, HEIGHT - 44.0f);
        addChild(_headline, 1);
    }

    const std::string rank = summary.rank > 0 ? "#" + std::to_string(summary.rank) : "-";
    // Negative times count as 0 and fractions are dropped, so 59.9 shows as 59 seconds.
    const int seconds = static_cast<int>(std::floor(std::max(summary.timeAlive, 0.0f)));
    const std::string rows[4][2] = {
        {"Score", std::to_string(summary.score) + Res::SCORE_UNIT},
        {"Rank", rank},
        {"Time", Res::formatTime(seconds)},
        {"Kills", std::to_string(summary.kills)},
    };
    for (int i = 0; i < 4; ++i) {
        // Rows run downwards from y = 154 to 120, 86 and 52.
        const float y = HEIGHT - 96.0f - ROW_GAP * static_cast<float>(i);
        if (Label* caption = overlayLabel(rows[i][0], ROW_SIZE, CAPTION_COLOUR, Vec2(0.0f, 0.5f))) {
            caption->setPosition(SIDE, y);
            addChild(caption, 1);
        }
        _values[i] = overlayLabel(rows[i][1], ROW_SIZE, Color4B::WHITE, Vec2(1.0f, 0.5f));
        if (_values[i]) {
            _values[i]->setPosition(WIDTH - SIDE, y);
            addChild(_values[i], 1);
        }
    }

    layout(visible);
    setOpacity(0);
    runAction(engine::FadeIn::create(FADE_IN));
    return true;
}

void DeathOverlay::layout(const engine::Size& visible, const std::vector<engine::Rect>& keepClear) {
    const float x = visible.width * 0.5f;
    auto covers = [&](float y) {
        const engine::Rect box(x - WIDTH * 0.5f, y - HEIGHT * 0.5f, WIDTH, HEIGHT);
        for (const engine::Rect& r : keepClear)
            if (box.intersectsRect(r)) return true;
        return false;
    };
    const float centre = visible.height * 0.5f;
    // Tries lower places in steps of 4 while the panel's bottom edge stays on screen. At a height
    // of 720 it starts at 360 and can reach 128.
    float y = centre;
    while (covers(y) && y - 4.0f - HEIGHT * 0.5f >= 0.0f) y -= 4.0f;
    // If even the last place tried is covered, the panel returns to the centre.
    setPosition(x, covers(y) ? centre : y);
}

void DeathOverlay::onVisibleSizeChanged(const engine::Size& visible) {
    // The rectangles to avoid are not stored, so a caller must pass them to layout again after a
    // resize.
    layout(visible);
    engine::Node::onVisibleSizeChanged(visible);
}

Label* DeathOverlay::getValue(int row) const {
    return row >= 0 && row < 4 ? _values[row] : nullptr;
}
