/*
 * Builds a small node tree for a desktop advert and keeps it on top of the running scene until
 * hide() takes it down. show() creates the nodes and the touch listener, then update() must be
 * called repeatedly with the time left: it moves the overlay to a replaced scene, follows the
 * camera, redoes the layout after a resize and refreshes the countdown. hide() undoes all of it
 * and may be called at any time, shown or not.
 */
#include "game/platform/SceneAdvertPresenter.h"

#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/scene/Camera2D.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"

#include <cmath>

namespace {

constexpr engine::Color4F COVER_COLOR{0.05f, 0.05f, 0.07f, 0.92f};

} // namespace

SceneAdvertPresenter::SceneAdvertPresenter(std::string fontFile) : _fontFile(std::move(fontFile)) {}

SceneAdvertPresenter::~SceneAdvertPresenter() {
    hide();
}

void SceneAdvertPresenter::show(Kind kind, float seconds) {
    // Showing twice in a row must not leak the first overlay or leave its listener registered.
    hide();
    engine::Director* director = engine::Director::getInstance();
    engine::Size visible = director->getVisibleSize();

    _root = engine::Node::create();
    // Keeps the overlay alive while it has no parent, as between two scenes; hide() gives this
    // reference back. The cover and labels are held by the root alone, so their pointers are good
    // only as long as it is.
    _root->retain();
    _root->setName("advert_overlay");
    _root->setAnchorPoint(engine::Vec2::ANCHOR_BOTTOM_LEFT);
    _root->setGlobalZOrder(OVERLAY_GLOBAL_Z);

    _cover = engine::DrawNode::create();
    _cover->setGlobalZOrder(OVERLAY_GLOBAL_Z);
    _root->addChild(_cover);

    const char* title = kind == Kind::RewardedVideo ? "Rewarded video" : "Advert";
    _title = engine::Label::createWithTTF(title, _fontFile, visible.height * 0.08f);
    if (_title) {
        _title->setGlobalZOrder(OVERLAY_GLOBAL_Z);
        _root->addChild(_title);
    }
    _countdown = engine::Label::createWithTTF("", _fontFile, visible.height * 0.12f);
    if (_countdown) {
        _countdown->setGlobalZOrder(OVERLAY_GLOBAL_Z);
        _root->addChild(_countdown);
    }
    layOut(visible);

    _swallower = engine::EventListenerTouchOneByOne::create();
    _swallower->retain();
    _swallower->setSwallowTouches(true);
    // Claiming each touch is what lets the listener swallow it, so nothing registered behind it
    // reacts.
    _swallower->onTouchBegan = [](engine::Touch*) { return true; };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(_swallower, TOUCH_PRIORITY);

    // No countdown value is negative, so -1 makes the first update write its text.
    _shownSeconds = -1;
    attachToRunningScene();
    update(seconds);
}

void SceneAdvertPresenter::layOut(const engine::Size& visible) {
    // Remembered so that update() redoes the layout only when the visible size changes.
    _laidOutFor = visible;
    _root->setContentSize(visible);
    // Drawing adds to what the node already holds, so the old rectangle has to go first.
    _cover->clear();
    _cover->drawSolidRect(engine::Vec2::ZERO, engine::Vec2(visible.width, visible.height),
                          COVER_COLOR);
    if (_title) _title->setPosition(visible.width * 0.5f, visible.height * 0.6f);
    if (_countdown) _countdown->setPosition(visible.width * 0.5f, visible.height * 0.4f);
}

void SceneAdvertPresenter::update(float secondsLeft) {
    if (!_root) return;
    attachToRunningScene();
    // A window resized while the advert runs: the cover still covers all of it.
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    if (!(visible == _laidOutFor)) layOut(visible);
    // Rounded up, so 2.1 seconds left reads 3 and 0 appears only when the time is up; negative
    // time also reads 0.
    int whole = static_cast<int>(std::ceil(secondsLeft > 0.0f ? secondsLeft : 0.0f));
    // The text is set only when the whole second changes, not on each frame.
    if (whole != _shownSeconds && _countdown) _countdown->setString(std::to_string(whole));
    _shownSeconds = whole;
}

void SceneAdvertPresenter::hide() {
    if (_swallower) {
        engine::Director::getInstance()->getEventDispatcher()->removeEventListener(_swallower);
        engine::safeRelease(_swallower);
    }
    if (_root) {
        _root->removeFromParent();
        engine::safeRelease(_root);
    }
    // These belonged to the root's tree and may be gone with it; clearing them makes
    // countdownText() return an empty string.
    _cover = nullptr;
    _title = nullptr;
    _countdown = nullptr;
    _shownSeconds = -1;
}

std::string SceneAdvertPresenter::countdownText() const {
    return _countdown ? _countdown->getString() : std::string();
}

void SceneAdvertPresenter::attachToRunningScene() {
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    if (!scene) return;
    // Also true on the first call, when the overlay has no parent yet.
    if (_root->getParent() != scene) {
        _root->removeFromParent();
        scene->addChild(_root, OVERLAY_Z);
    }
    // Screen coordinates on top of whatever the camera looks at, as the match HUD does.
    if (engine::Camera2D* camera = scene->getCamera()) {
        // Repeated on each update, because the camera can move or zoom while the advert runs.
        _root->setPosition(camera->getPosition());
        _root->setScale(camera->getScaleX(), camera->getScaleY());
    }
}
