#pragma once

#include "engine/scene/Camera2D.h"
#include "engine/scene/Label.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"

#include <string>

namespace testsupport {

// Whether a label under node (node included) reads `text`.
inline bool hasLabel(const engine::Node* node, const std::string& text) {
    if (!node) return false;
    if (const auto* label = dynamic_cast<const engine::Label*>(node))
        if (label->getString() == text) return true;
    for (const engine::Node* child : node->getChildren())
        if (hasLabel(child, text)) return true;
    return false;
}

// The first button under node (node included) titled `title`, depth first, or null.
inline engine::Button* buttonTitled(engine::Node* node, const std::string& title) {
    if (!node) return nullptr;
    if (auto* button = dynamic_cast<engine::Button*>(node))
        if (button->getTitleLabel() && button->getTitleLabel()->getString() == title) return button;
    for (engine::Node* child : node->getChildren())
        if (engine::Button* found = buttonTitled(child, title)) return found;
    return nullptr;
}

// The screen point at the centre of a node (through its scene's camera).
inline engine::Vec2 screenCentreOf(const engine::Node* node) {
    const engine::Size size = node->getContentSize();
    const engine::Vec2 world =
        node->convertToWorldSpace(engine::Vec2(size.width * 0.5f, size.height * 0.5f));
    return node->getScene()->getCamera()->worldToScreen(world);
}

} // namespace testsupport
