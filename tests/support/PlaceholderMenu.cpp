/*
 * Builds a one-button start screen in code and hands over to a match. createScene() wraps the node
 * that create() makes, and init() fills it with a title, a button and a hint, then hooks up two
 * inputs, the button's click and the keyboard. Both end in play(), where the _starting flag lets
 * the first request that yields a match replace the scene and ignores later ones.
 */
#include "support/PlaceholderMenu.h"

#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "game/app/Res.h"
#include "game/match/OfflineGame.h"
#include "game/progression/MissionManager.h"

#include <cstdlib>
#include <ctime>

using engine::Vec2;

// Null only when the scene itself can't be made; when the menu can't, the caller still gets a
// scene, without a menu in it.
engine::Scene* PlaceholderMenu::createScene() {
    engine::Scene* scene = engine::Scene::create();
    if (!scene) return nullptr;
    if (PlaceholderMenu* menu = create()) scene->addChild(menu);
    return scene;
}

PlaceholderMenu* PlaceholderMenu::create() {
    return engine::createNode<PlaceholderMenu>();
}

// False only when the base layer fails. The title, button and hint are each optional: one that
// can't be made is left out and the rest still works.
bool PlaceholderMenu::init() {
    if (!engine::Layer::init()) return false;
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    const Vec2 centre(visible.width * 0.5f, visible.height * 0.5f);

    // The rules draw from the C generator; every visit of the menu reseeds it.
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    if (engine::Label* title = engine::Label::createWithTTF("Zorvo", Res::MAIN_FONT, 96)) {
        title->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        // Heights are fractions of the visible size, so the layout scales with it: at 720 units
        // high the title sits at 518.4, the button at 273.6 and the hint at 144.
        title->setPosition(centre.x, visible.height * 0.72f);
        title->setTextColor(Res::HEADER_TXT_COL);
        addChild(title, 1);
    }

    _playButton = engine::Button::create(Res::PLAY_BTN_LARGE, Res::PLAY_BTN_LARGE_PRESSED);
    if (_playButton) {
        if (_playButton->getNormalTextureSize().width <= 0.0f) {
            // Without its picture the button is a plain panel of its own size, still tappable.
            _playButton->ignoreContentAdaptWithSize(false);
            _playButton->setContentSize(engine::Size(PLAY_BUTTON_WIDTH, PLAY_BUTTON_HEIGHT));
            if (engine::DrawNode* panel = engine::DrawNode::create()) {
                panel->drawSolidRect(Vec2::ZERO, Vec2(PLAY_BUTTON_WIDTH, PLAY_BUTTON_HEIGHT),
                                     engine::Color4F(103 / 255.0f, 203 / 255.0f, 48 / 255.0f, 1));
                _playButton->addChild(panel, -1);
            }
        }
        _playButton->setTitleFontName(Res::MAIN_FONT);
        _playButton->setTitleFontSize(40.0f);
        _playButton->setTitleText("Play");
        _playButton->setPosition(centre.x, visible.height * 0.38f);
        _playButton->addClickEventListener([this](engine::Ref*) { play(); });
        addChild(_playButton, 1);
    }

    if (engine::Label* hint =
            engine::Label::createWithTTF("Enter or Space to play", Res::MAIN_FONT, 20)) {
        hint->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        hint->setPosition(centre.x, visible.height * 0.2f);
        hint->setOpacity(150);
        addChild(hint, 1);
    }

    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyPressed = [this](engine::KeyCode key) {
        if (key == engine::KeyCode::KEY_ENTER || key == engine::KeyCode::KEY_SPACE) play();
    };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(
        keys, this);

    // Missions that must be reached within one match start over here, and the skins the last
    // match unlocked are announced.
    MissionManager& missions = MissionManager::instance();
    missions.reset();
    missions.showMissionCompleteDialog(this);
    return true;
}

void PlaceholderMenu::play() {
    if (_starting) return;
    engine::Scene* match = OfflineGame::createScene();
    if (!match) return;
    // Set only once the match exists, so a failed setup leaves the menu ready for another try.
    // Nothing clears it again: one menu starts at most one match. Disabling the button alone
    // wouldn't do, since the key listener calls play() directly.
    _starting = true;
    if (_playButton) {
        _playButton->setEnabled(false);
        _playButton->setBright(false);
    }
    engine::Director::getInstance()->replaceScene(match);
}
