// The skull toasts of the local player's kill feed.

#include "engine/actions/Actions.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "game/app/Res.h"
#include "game/rules/Player.h"
#include "game/simulation/Geometry.h"
#include "game/simulation/IOEngine.h"
#include "game/ui/HudSprites.h"
#include "game/ui/UserInterface.h"

#include <algorithm>
#include <cmath>
#include <string>

using engine::Vec2;

namespace {

constexpr float SKULL_SPIN_DEGREES = 720.0f;
constexpr float SKULL_GROW_TIME = 0.3f;
constexpr float SKULL_SETTLE_SCALE = 0.5f;
constexpr float SKULL_SETTLE_TIME = 0.2f;
constexpr float SKULL_STAY_TIME = 2.0f;
constexpr float SKULL_SHRINK_TIME = 0.2f;
constexpr float ARROW_DISTANCE = 100.0f;
constexpr int COUNT_LABEL_SIZE = 32;
constexpr int COUNT_LABEL_Z = 1;
constexpr int ARROW_Z = 2;

// Points the arrow from the skull's centre towards the kill, `ARROW_DISTANCE` out.
void aimArrow(engine::Sprite* skull, engine::Sprite* arrow, const Vec2& d) {
    const engine::Size size = skull->getContentSize();
    arrow->setPosition(Vec2(size.width * 0.5f, size.height * 0.5f) +
                       d.getNormalized() * ARROW_DISTANCE);
    // Node rotation runs clockwise; the picture points along +x.
    arrow->setRotation(-std::atan2(d.y, d.x) * RAD_TO_DEG);
}

} // namespace

Vec2 UserInterface::skullScreenPoint(const Vec2& d, float skullWidth, bool& pulledIn) const {
    // The HUD is scaled with the camera: world distances shrink by the zoom on screen.
    const float zoom = getScale() > 0.0f ? getScale() : 1.0f;
    const float half = skullWidth * 0.5f;
    return point_in_rect(d / zoom + _screenCentre, _screenCentre, _screenCentre - Vec2(half, half),
                         pulledIn);
}

bool UserInterface::localPlayerPosition(Vec2& position) const {
    if (_positionSource) return _positionSource(position);
    iocore::IOEngine* engine = iocore::IOEngine::instance;
    Player* local = engine ? engine->getLocalPlayer() : nullptr;
    if (!local) return false;
    position = local->getPosition();
    return true;
}

void UserInterface::showKillToast(const LocalKill& kill) {
    Vec2 player;
    // Nothing to point from: a kill is only ever credited to a local player that exists.
    if (!localPlayerPosition(player)) return;
    const Vec2 d = kill.position - player;

    engine::Sprite* skull = hud::sprite(Res::SKULL);
    skull->setScale(0.0f);
    const float width = skull->getContentSize().width;
    bool pulledIn = false;
    skull->setPosition(skullScreenPoint(d, width, pulledIn));

    skull->runAction(engine::RotateBy::create(SKULL_GROW_TIME, SKULL_SPIN_DEGREES));
    skull->runAction(engine::Sequence::create(
        engine::ScaleTo::create(SKULL_GROW_TIME, 1.0f),
        engine::ScaleTo::create(SKULL_SETTLE_TIME, SKULL_SETTLE_SCALE),
        engine::DelayTime::create(SKULL_STAY_TIME),
        engine::ScaleTo::create(SKULL_SHRINK_TIME, 0.0f),
        // The action manager holds the skull until the frame's actions are done, so it may
        // leave the tree from its own sequence.
        engine::CallFunc::create([this, skull] { removeKillToast(skull); })));

    if (kill.count > 1) {
        engine::Label* label = engine::Label::createWithTTF(
            "x" + std::to_string(kill.count), Res::MAIN_FONT, static_cast<float>(COUNT_LABEL_SIZE));
        if (label) {
            label->setTextColor(Res::HEADER_TXT_COL);
            label->setAnchorPoint(Vec2::ANCHOR_TOP_RIGHT);
            label->setPosition(width, 0.0f);
            skull->addChild(label, COUNT_LABEL_Z);
        }
    }

    engine::Sprite* arrow = hud::sprite(Res::POINTER);
    aimArrow(skull, arrow, d);
    if (pulledIn) arrow->setOpacity(0);
    skull->addChild(arrow, ARROW_Z);

    addChild(skull);
    _killToasts.push_back(KillToast{skull, arrow, kill});
}

void UserInterface::updateSkulls(const Vec2& playerPosition) {
    for (const KillToast& toast : _killToasts) {
        const Vec2 d = toast.kill.position - playerPosition;
        bool pulledIn = false;
        toast.skull->setPosition(
            skullScreenPoint(d, toast.skull->getContentSize().width, pulledIn));
        // The arrow only shows the way to a kill that is off the screen.
        if (pulledIn) {
            aimArrow(toast.skull, toast.arrow, d);
            toast.arrow->setOpacity(255);
        } else {
            toast.arrow->setOpacity(0);
        }
    }
}

void UserInterface::removeKillToast(engine::Sprite* skull) {
    auto it = std::find_if(_killToasts.begin(), _killToasts.end(),
                           [skull](const KillToast& toast) { return toast.skull == skull; });
    if (it != _killToasts.end()) _killToasts.erase(it);
    skull->removeFromParent();
}
