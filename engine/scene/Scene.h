#pragma once

#include "engine/scene/Node.h"

namespace engine {

class Camera2D;

// The root of a tree the director runs. Its content size is the visible size; it holds the
// camera through which it is drawn and through which touches reach world space.
class Scene : public Node {
public:
    static Scene* create();

    Scene();
    ~Scene() override;
    bool init() override;

    Camera2D* getCamera() const { return _camera; }
    Scene* getScene() const override { return const_cast<Scene*>(this); }

    void onEnter() override;
    void onExit() override;
    void cleanup() override;

private:
    Camera2D* _camera = nullptr; // one reference
};

} // namespace engine
