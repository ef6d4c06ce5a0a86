/*
 * Builds a ready-made scene for the visible size at the time of the call. The helpers add to one
 * scene and their z-orders stack it: floor at -10, pellets at -5, creatures at the default order,
 * title at 10. The creatures move by repeating actions, so no update code is needed here.
 */
#include "game/app/DemoScene.h"

#include "engine/actions/Actions.h"
#include "engine/director/Director.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "game/app/Res.h"

#include <cmath>
#include <random>

using namespace engine;

namespace {

void addFloor(Scene* scene, const Size& visible) {
    Sprite* tile = Sprite::create(Res::BACKGROUND);
    // A missing image leaves the scene without a floor instead of failing.
    if (!tile || !tile->getTexture()) return;
    TexParams params;
    // The rect set below may be larger than the image; Repeat starts the picture over beyond its
    // edge.
    params.wrapS = params.wrapT = TextureWrap::Repeat;
    tile->getTexture()->setTexParameters(params);
    tile->setTextureRect(Rect(0, 0, visible.width, visible.height));
    tile->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    scene->addChild(tile, -10);
}

void addPellets(Scene* scene, const Size& visible, std::mt19937& rng) {
    DrawNode* pellets = DrawNode::create();
    std::uniform_real_distribution<float> x(0, visible.width), y(0, visible.height);
    // Both ends are included, so 0 to 5 must match the six colours below.
    std::uniform_int_distribution<int> hue(0, 5);
    const Color4F colours[] = {{1, .36f, .42f, 1}, {.99f, .8f, .25f, 1}, {.3f, .85f, .55f, 1},
                               {.3f, .7f, 1, 1},   {.75f, .45f, 1, 1},   {1, .6f, .25f, 1}};
    for (int i = 0; i < 260; ++i)
        pellets->drawSolidCircle({x(rng), y(rng)}, 5.0f, 0, 12, colours[hue(rng)]);
    scene->addChild(pellets, -5);
}

// Every part is drawn around the node's own origin, so moving the node moves the whole creature.
// With radius 60 the eyes sit at (-21, 15) and (21, 15), 12 in radius, with pupils of 6 set 3
// lower.
void addCreature(Scene* scene, const Vec2& at, float radius, const Color4F& body, float drift) {
    DrawNode* creature = DrawNode::create(2.0f);
    creature->drawSolidCircle(Vec2::ZERO, radius, 0, 48, body);
    creature->drawCircle(Vec2::ZERO, radius, 0, 48, false, Color4F(0, 0, 0, 0.35f));
    for (float side : {-1.0f, 1.0f}) {
        Vec2 eye(side * radius * 0.35f, radius * 0.25f);
        creature->drawSolidCircle(eye, radius * 0.2f, 0, 20, Color4F::WHITE);
        creature->drawSolidCircle(eye + Vec2(0, -radius * 0.05f), radius * 0.1f, 0, 16,
                                  Color4F(0.1f, 0.1f, 0.15f, 1));
    }
    creature->setPosition(at);
    // The two moves cancel out, so a creature is back at its start every 4 seconds. A drift of 120
    // goes 120 right and 48 up, then returns.
    auto* wander = Sequence::create(MoveBy::create(2.0f, Vec2(drift, drift * 0.4f)),
                                    MoveBy::create(2.0f, Vec2(-drift, -drift * 0.4f)), nullptr);
    creature->runAction(RepeatForever::create(wander));
    scene->addChild(creature);
}

} // namespace

Scene* createDemoScene() {
    Scene* scene = Scene::create();
    Size visible = Director::getInstance()->getVisibleSize();
    // The fixed seed gives the same pellet layout at each start.
    std::mt19937 rng(7);
    addFloor(scene, visible);
    addPellets(scene, visible, rng);
    addCreature(scene, {visible.width * 0.3f, visible.height * 0.45f}, 60, {.36f, .8f, .5f, 1},
                120);
    addCreature(scene, {visible.width * 0.62f, visible.height * 0.6f}, 85, {1, .45f, .5f, 1}, -90);
    addCreature(scene, {visible.width * 0.75f, visible.height * 0.3f}, 40, {.45f, .65f, 1, 1}, 70);
    if (Label* title = Label::createWithTTF("Zorvo", Res::MAIN_FONT, 96)) {
        title->setPosition({visible.width * 0.5f, visible.height * 0.85f});
        title->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        title->setTextColor(Res::HEADER_TXT_COL);
        scene->addChild(title, 10);
    }
    return scene;
}
