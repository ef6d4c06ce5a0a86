#pragma once

#include "engine/base/Math.h"
#include "engine/scene/Node.h"

namespace engine {

// Colour helpers shared by the drawing nodes: the node's displayed colour and opacity (after
// cascading) multiply whatever colour the node draws with.
inline uint8_t mulByte(uint8_t a, uint8_t b) {
    return static_cast<uint8_t>((static_cast<unsigned>(a) * b + 127) / 255);
}

inline Color4B modulate(const Color4B& c, const Color3B& tint, uint8_t opacity) {
    return Color4B(mulByte(c.r, tint.r), mulByte(c.g, tint.g), mulByte(c.b, tint.b),
                   mulByte(c.a, opacity));
}

inline Color4B displayedColor4B(const Node& node) {
    const Color3B c = node.getDisplayedColor();
    return Color4B(c.r, c.g, c.b, node.getDisplayedOpacity());
}

} // namespace engine
