#include "game/progression/SkinPreview.h"

#include "engine/scene/Sprite.h"
#include "game/progression/MissionManager.h"

#include <cmath>

namespace {

constexpr int FOOT_COUNT = 4;
// The feet stand this much inside the body's width, so they peek out at its corners.
constexpr float FOOT_INSET = 220.0f;
constexpr float PI = 3.14159265358979323846f;

} // namespace

engine::Sprite* SkinPreview::create(const Skin& skin) {
    engine::Sprite* body = MissionManager::spriteFromSheet(skin.path, skin.frame);
    if (!body) return nullptr;
    const engine::Size size = body->getContentSize();
    engine::Node* feet = engine::Node::create();
    feet->setPosition(size.width * 0.5f, size.height * 0.5f);
    body->addChild(feet, -1, FEET_NAME);

    const float radius = (size.width - FOOT_INSET) * 0.5f;
    for (int i = 0; i < FOOT_COUNT; ++i) {
        engine::Sprite* foot = MissionManager::spriteFromSheet(skin.path, skin.foot);
        if (!foot) break;
        foot->setAnchorPoint(engine::Vec2(0.5f, 0.0f));
        // The last foot is mirrored so that the two hind feet point the same way round.
        foot->setScale(1.0f, i == 3 ? -1.0f : 1.0f);
        const float angle = static_cast<float>(i) * 0.25f * 2.0f * PI + PI / 4.0f;
        foot->setPosition(radius * std::cos(angle), radius * std::sin(angle));
        foot->setRotation((i == 1 ? -1.0f : 1.0f) * static_cast<float>(i * 90) + 45.0f);
        feet->addChild(foot);
    }
    return body;
}

void SkinPreview::setColor(engine::Sprite* preview, const engine::Color3B& color) {
    if (!preview) return;
    preview->setColor(color);
    if (engine::Node* feet = preview->getChildByName(FEET_NAME)) {
        for (engine::Node* foot : feet->getChildren()) foot->setColor(color);
    }
}
