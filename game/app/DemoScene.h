#pragma once

namespace engine {
class Scene;
}

// A small animated arena shown by the desktop program until a match can be played: the tiled
// floor, pellets, a few wandering creatures and the title.
engine::Scene* createDemoScene();
