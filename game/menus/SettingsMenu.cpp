#include "game/menus/SettingsMenu.h"

#include "engine/director/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/input/EventListener.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Menu.h"
#include "engine/ui/MenuItem.h"
#include "game/app/Res.h"

SettingsMenu* SettingsMenu::create() {
    return engine::createNode<SettingsMenu>();
}

engine::Scene* SettingsMenu::createScene() {
    return create();
}

SettingsMenu::~SettingsMenu() {
    if (!_keys) return;
    // The listener calls into this scene; it must not outlive it in the dispatcher.
    engine::Director::getInstance()->getEventDispatcher()->removeEventListener(_keys);
    _keys->release();
}

bool SettingsMenu::init() {
    if (!engine::Scene::init()) return false;
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    const float w = visible.width;
    const float h = visible.height;
    const auto padding = static_cast<float>(BORDER_PADDING);

    // 1 - 3.
    engine::Label* title = engine::Label::createWithTTF(TITLE, Res::MAIN_FONT, 40.0f);
    _background = engine::Sprite::create(Res::BACKGROUND);
    if (_background) {
        if (engine::Texture2D* texture = _background->getTexture()) {
            engine::TexParams params;
            params.minFilter = params.magFilter = engine::TextureFilter::Nearest;
            params.wrapS = params.wrapT = engine::TextureWrap::Repeat;
            texture->setTexParameters(params);
        }
        _background->setTextureRect(engine::Rect(0, 0, w, h));
    }
    engine::MenuItemImage* back =
        engine::MenuItemImage::create(Res::EXIT_BTN_PRESSED, Res::EXIT_BTN_PRESSED,
                                      [this](engine::Ref* sender) { exitButtonHandler(sender); });

    // 4, 5. Whatever could be made is shown; a missing picture leaves only its element out.
    if (title) {
        title->setAnchorPoint(engine::Vec2::ANCHOR_MIDDLE);
        title->setPosition(w * 0.5f, h - padding);
        addChild(title, 1);
    }
    if (_background) {
        _background->setPosition(w * 0.5f, h * 0.5f);
        addChild(_background, -1);
    }
    if (back) {
        back->setPosition(w * 0.5f, padding);
        if (engine::Menu* menu = engine::Menu::create(back)) {
            menu->setPosition(0.0f, 0.0f);
            addChild(menu, 1);
        }
    }

    // The Back key leaves as the button does.
    _keys = engine::EventListenerKeyboard::create();
    _keys->retain();
    _keys->onKeyPressed = [this](engine::KeyCode key) {
        if (key != engine::KeyCode::KEY_BACK) return;
        if (engine::Director::getInstance()->getRunningScene() != this) return;
        exitButtonHandler(nullptr);
    };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(
        _keys, KEYBOARD_PRIORITY);
    return true;
}

void SettingsMenu::exitButtonHandler(engine::Ref*) {
    // One pop per visit, however many taps and key presses arrive before it takes effect.
    if (_leaving) return;
    _leaving = true;
    if (_keys) engine::Director::getInstance()->getEventDispatcher()->removeEventListener(_keys);
    engine::Director::getInstance()->popScene();
}
