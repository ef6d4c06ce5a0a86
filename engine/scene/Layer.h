#pragma once

#include "engine/scene/Node.h"

namespace engine {

// A full-screen node: its content size is the visible size when it is initialised.
class Layer : public Node {
public:
    static Layer* create();
    bool init() override;
};

} // namespace engine
