#include "game/ui/Dialog.h"

#include "engine/actions/Actions.h"
#include "engine/director/Director.h"
#include "engine/platform/SettingsStore.h"
#include "engine/ui/Button.h"
#include "game/app/GameSounds.h"
#include "game/app/Res.h"
#include "game/config/User.h"
#include "game/platform/AnalyticsHelper.h"
#include "game/platform/PlayStoreHelper.h"
#include "game/ui/TextButton.h"

#include <algorithm>

using engine::Button;
using engine::Color3B;
using engine::Color4B;
using engine::Label;
using engine::Node;
using engine::Size;
using engine::Vec2;

namespace {

// Show and hide animations carry this tag so that one can cut the other short without
// touching the dialog's other timed work (the rate-us sequence, the store page delay).
constexpr int ANIMATION_TAG = 0x0D1A;

constexpr float STYLE_BUTTON_WIDTH = 425.0f;
constexpr float STYLE_BUTTON_HEIGHT = 70.0f;
const engine::Rect STYLE_CAP_INSETS{16.0f, 16.0f, 199.0f, 64.0f};
constexpr uint8_t DISABLED_BUTTON_OPACITY = 75;

constexpr float IMAGE_BUTTON_WIDTH = 225.0f;
constexpr float IMAGE_BUTTON_HEIGHT = 40.0f;

constexpr float ALIGNED_ROW_WIDTH = 425.0f;
constexpr float ALIGNED_ROW_HEIGHT = 60.0f;
constexpr float ALIGNED_BUTTON_WIDTH = 207.0f;
constexpr float ALIGNED_BUTTON_X = 217.0f;
constexpr int ALIGNED_TITLE_SIZE = 25;
constexpr int EXIT_TITLE_SIZE = 24;

constexpr float STARS_ROW_WIDTH = 510.0f;
constexpr float STARS_ROW_HEIGHT = 105.0f;
constexpr float STAR_STEP = 102.0f;
// trunc(-0.5 * row width + 56): the first star's centre.
constexpr float FIRST_STAR_X = -199.0f;
constexpr int THANK_YOU_SIZE = 30;
constexpr int STAR_COUNT = 5;

// The thank-you sequence: the prompt fades out, then the thanks fade in, then the dialog
// closes, 4 s after the tap.
constexpr float THANKS_FIRST_WAIT = 0.5f;
constexpr float THANKS_FADE_TIME = 1.0f;
constexpr float THANKS_SECOND_WAIT = 1.5f;
constexpr float THANKS_LAST_WAIT = 2.0f;
constexpr float STORE_PAGE_DELAY = 0.5f;

const char* const TUTORIAL_PIECES[] = {"commonTxt1", "specialTxt1", "commonTxt2", "specialTxt2"};

Label* dialogLabel(const std::string& text, int fontSize) {
    return Label::createWithTTF(text, Res::MAIN_FONT, static_cast<float>(fontSize));
}

// Wraps a caller's callback for a click listener; an empty one is not called.
Button::ClickCallback onClick(Dialog::Callback callback) {
    return [callback = std::move(callback)](engine::Ref*) {
        GameSounds::buttonTap();
        if (callback) callback();
    };
}

} // namespace

Dialog* Dialog::showNotice(Node* parent, int width, const std::string& text, Callback onOk) {
    Dialog* dialog = create(parent, width, 0);
    if (!dialog) return nullptr;
    dialog->setBackAction(onOk);
    return dialog->addText(text, 22, engine::Color4B::GRAY)
        ->addBtn(std::move(onOk), "Ok", 32, EXIT_BUTTON_TINT)
        ->show();
}

Dialog* Dialog::create(Node* parent, int width, int height) {
    return engine::createNode<Dialog>(parent, width, height);
}

bool Dialog::init(Node* parent, int width, int height) {
    if (!engine::Layout::init()) return false;
    // Nothing could ever show or free a dialog that is not in a tree.
    if (!parent) return false;

    const Size visible = engine::Director::getInstance()->getVisibleSize();
    _screenCentre = Vec2(visible.width * 0.5f, visible.height * 0.5f);

    _backdrop = Button::create(Res::WHITE_32X32, Res::WHITE_32X32, Res::WHITE_32X32);
    if (!_backdrop) return false;
    _backdrop->setScale9Enabled(true);
    _backdrop->setContentSize(visible);
    _backdrop->setColor(Color3B::BLACK);
    _backdrop->setPosition(_screenCentre);
    // The dimmer is black and half transparent; the panel on it must be neither.
    _backdrop->setCascadeColorEnabled(false);
    _backdrop->setCascadeOpacityEnabled(false);

    _width = width;
    _spacing = DEFAULT_SPACING;
    _height = static_cast<float>(height);
    _size = Size(static_cast<float>(width), static_cast<float>(height));
    setBackGroundImage(Res::DIALOG);
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    setBackGroundImageScale9Enabled(true);
    setContentSize(_size);

    // Attach last: nothing after this point can fail.
    _backdrop->addChild(this);
    parent->addChild(_backdrop, BACKDROP_Z_ORDER);
    return true;
}

// ---- layout ----

Dialog* Dialog::add(Node* node, const std::string& name, float spacing) {
    if (!node) return this;
    _spacing = spacing;
    _height += node->getContentSize().height * node->getScaleY() + 2.0f * _spacing;
    node->setName(name);
    addChild(node);
    _stacked.push_back(node);
    relayout();
    setContentSize(Size(static_cast<float>(_width), _height + _spacing));
    return this;
}

void Dialog::relayout() {
    float y = _height - _spacing;
    // Children keep insertion order among equal drawing orders, so walking them visits the
    // stacked nodes in the order they were added.
    for (Node* child : getChildren()) {
        if (std::find(_stacked.begin(), _stacked.end(), child) == _stacked.end()) continue;
        y -= _spacing;
        child->setPosition(_size.width * 0.5f, y);
        y -= child->getContentSize().height * child->getScaleY() + _spacing;
    }
}

Dialog* Dialog::addNode(Node* node, const Size& size, float scale, float spacing) {
    if (!node) return this;
    node->setContentSize(size);
    node->setScale(scale);
    return add(node, "", spacing);
}

Dialog* Dialog::addGap(const Size& size, float spacing) {
    return addNode(Node::create(), size, 1.0f, spacing);
}

// ---- texts ----

Dialog* Dialog::addText(const std::string& text, int fontSize, const Color4B& color,
                        engine::TextHAlignment alignment, const std::string& name, float spacing) {
    // A box as wide as the dialog with unlimited height: lines wrap at the dialog's width and
    // the alignment is relative to the panel.
    Label* label = Label::createWithTTF(text, Res::MAIN_FONT, static_cast<float>(fontSize),
                                        Size(static_cast<float>(_width), 0.0f), alignment,
                                        engine::TextVAlignment::TOP);
    if (!label) return this;
    label->setTextColor(color);
    label->setLineSpacing(TEXT_LINE_SPACING);
    return add(label, name, spacing);
}

Dialog* Dialog::addTutorialText(const std::string& special1, const std::string& special2,
                                int specialSize, int commonSize, const Color4B& color,
                                const std::string& name, float spacing) {
    Label* pieces[] = {dialogLabel("Use your ", commonSize), dialogLabel(special1, specialSize),
                       dialogLabel("to ", commonSize), dialogLabel(special2, specialSize)};
    for (Label* piece : pieces)
        if (!piece) return this;
    Node* row = Node::create();
    row->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    for (int i = 0; i < 4; ++i) {
        pieces[i]->setTextColor(i % 2 == 0 ? Color4B::BLACK : color);
        row->addChild(pieces[i], 0, TUTORIAL_PIECES[i]);
    }
    layoutTutorialRow(row);
    return add(row, name, spacing);
}

void Dialog::switchTutorialText(const std::string& special1, const std::string& special2,
                                const std::string& name, const Color4B& color) {
    Node* row = getChildByName(name);
    if (!row) return;
    auto* first = row->getChildByName<Label>(TUTORIAL_PIECES[1]);
    auto* second = row->getChildByName<Label>(TUTORIAL_PIECES[3]);
    if (!first || !second) return;
    first->setString(special1);
    second->setString(special2);
    first->setTextColor(color);
    second->setTextColor(color);
    layoutTutorialRow(row);
}

void Dialog::layoutTutorialRow(Node* row) {
    Node* pieces[4];
    for (int i = 0; i < 4; ++i) {
        pieces[i] = row->getChildByName(TUTORIAL_PIECES[i]);
        if (!pieces[i]) return;
    }
    const float height = pieces[1]->getContentSize().height;
    // The pieces sit on the row's middle line, like every other text of the panel sits on its
    // place in the stack.
    float x = 0.0f;
    for (Node* piece : pieces) {
        piece->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
        piece->setPosition(x, height * 0.5f);
        x = static_cast<float>(static_cast<int>(x + piece->getContentSize().width));
    }
    row->setContentSize(Size(x, height));
}

// ---- buttons ----

Button* Dialog::makeStyledButton(const std::string& title, int fontSize, const Color3B& tint,
                                 const Size& size) {
    TextButton* button = TextButton::create(Res::MAIN_BTN_STYLE, Res::MAIN_BTN_STYLE_PRESSED,
                                            Res::MAIN_BTN_STYLE_PRESSED, TITLE_DROP);
    if (!button) return nullptr;
    // The tint colours the picture, not the title.
    button->setCascadeColorEnabled(false);
    button->setScale9Enabled(true);
    button->setCapInsets(STYLE_CAP_INSETS);
    button->setContentSize(size);
    if (Label* label = dialogLabel(title, fontSize)) button->setTitleLabel(label);
    button->setColor(tint);
    return button;
}

Dialog* Dialog::addBtn(Callback callback, const std::string& title, int fontSize,
                       const Color3B& tint, bool visible, const std::string& name, float spacing) {
    Button* button =
        makeStyledButton(title, fontSize, tint, Size(STYLE_BUTTON_WIDTH, STYLE_BUTTON_HEIGHT));
    if (!button) return this;
    button->addClickEventListener(onClick(std::move(callback)));
    button->setVisible(visible);
    return add(button, name, spacing);
}

Dialog* Dialog::addBtnWithDimen(Callback callback, const std::string& title, int fontSize,
                                int width, int height, const Color3B& tint, bool enabled,
                                const std::string& name, float spacing) {
    Button* button = makeStyledButton(title, fontSize, tint,
                                      Size(static_cast<float>(width), static_cast<float>(height)));
    if (!button) return this;
    button->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
    button->addClickEventListener(onClick(std::move(callback)));
    if (!enabled) {
        button->setEnabled(false);
        button->setOpacity(DISABLED_BUTTON_OPACITY);
    }
    return add(button, name, spacing);
}

Dialog* Dialog::addBtnWithImage(Callback callback, const std::string& normal,
                                const std::string& pressed, bool visible, const std::string& name) {
    Button* button = Button::create(normal, pressed, pressed);
    if (!button) return this;
    button->setContentSize(Size(IMAGE_BUTTON_WIDTH, IMAGE_BUTTON_HEIGHT));
    button->addClickEventListener(onClick(std::move(callback)));
    button->setVisible(visible);
    return add(button, name, DEFAULT_SPACING);
}

Dialog* Dialog::addTextBtn(Callback callback, const std::string& title, int fontSize,
                           const Color3B& color, bool shown, const std::string& name) {
    Button* button = Button::create(EMPTY_IMAGE, EMPTY_IMAGE, EMPTY_IMAGE);
    if (!button) return this;
    if (Label* label = dialogLabel(title, fontSize)) {
        button->setTitleLabel(label);
        button->setTitleColor(color);
        // The player aims at the words: the button is at least as large as its title, whatever
        // the size of the transparent picture under it.
        const Size picture = button->getContentSize();
        const Size text = label->getContentSize();
        if (text.width > picture.width || text.height > picture.height)
            button->setContentSize(
                Size(std::max(picture.width, text.width), std::max(picture.height, text.height)));
    }
    button->addClickEventListener(onClick(std::move(callback)));
    button->setVisible(shown);
    button->setEnabled(shown);
    return add(button, name, DEFAULT_SPACING);
}

Dialog* Dialog::addExitBtn(const std::string& title, Callback callback, float /*unused*/, int width,
                           int height) {
    Button* button = makeStyledButton(title, EXIT_TITLE_SIZE, EXIT_BUTTON_TINT,
                                      Size(static_cast<float>(width), static_cast<float>(height)));
    if (!button) return this;
    // Back closes it as the button does.
    if (!_backAction)
        _backAction = [this, callback] {
            hide();
            if (callback) callback();
        };
    button->addClickEventListener([this, callback = std::move(callback)](engine::Ref*) {
        GameSounds::buttonTap();
        hide();
        if (callback) callback();
    });
    return add(button, "", DEFAULT_SPACING);
}

Dialog* Dialog::addAlignedBtns(Callback left, Callback right, const std::string& leftTitle,
                               const std::string& rightTitle, const Color3B& leftTint,
                               const Color3B& rightTint) {
    Node* row = Node::create();
    row->setContentSize(Size(ALIGNED_ROW_WIDTH, ALIGNED_ROW_HEIGHT));
    const Size size(ALIGNED_BUTTON_WIDTH, STYLE_BUTTON_HEIGHT);
    if (Button* button = makeStyledButton(leftTitle, ALIGNED_TITLE_SIZE, leftTint, size)) {
        button->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
        button->setPosition(-ALIGNED_BUTTON_X, 0.0f);
        button->addClickEventListener(onClick(std::move(left)));
        row->addChild(button);
    }
    if (Button* button = makeStyledButton(rightTitle, ALIGNED_TITLE_SIZE, rightTint, size)) {
        button->setAnchorPoint(Vec2::ANCHOR_MIDDLE_RIGHT);
        button->setPosition(ALIGNED_BUTTON_X, 0.0f);
        button->addClickEventListener(onClick(std::move(right)));
        row->addChild(button);
    }
    return add(row, "", DEFAULT_SPACING);
}

// ---- rate-us row ----

Dialog* Dialog::generateRateUsStars() {
    Node* row = Node::create();
    row->setContentSize(Size(STARS_ROW_WIDTH, STARS_ROW_HEIGHT));
    for (int i = 0; i < STAR_COUNT; ++i) {
        Button* star = Button::create(STAR_ENABLED_IMAGE, STAR_ENABLED_IMAGE, STAR_DISABLED_IMAGE);
        _stars[i] = Star{star, i};
        if (!star) continue;
        star->setBright(false);
        star->addClickEventListener([this, i](engine::Ref*) {
            GameSounds::buttonTap();
            updateRateUsStars(i);
        });
        star->setPosition(FIRST_STAR_X + STAR_STEP * static_cast<float>(i), 0.0f);
        row->addChild(star);
    }
    _thankYouLabel = dialogLabel(THANK_YOU_TEXT, THANK_YOU_SIZE);
    if (_thankYouLabel) {
        _thankYouLabel->setTextColor(Color4B::BLACK);
        _thankYouLabel->setOpacity(0);
        _thankYouLabel->setPosition(0.0f, 0.0f);
        row->addChild(_thankYouLabel);
    }
    return add(row, "", DEFAULT_SPACING);
}

void Dialog::updateRateUsStars(int index) {
    // One rating per prompt: a second tap while the thanks play would report again, open the
    // store again and start a second closing sequence.
    if (_rated || index < 0 || index >= STAR_COUNT) return;
    _rated = true;
    for (const Star& star : _stars)
        if (star.button) star.button->setBright(star.index <= index);
    if (index > 2) {
        runAction(engine::Sequence::create(
            engine::DelayTime::create(STORE_PAGE_DELAY),
            engine::CallFunc::create([] { PlayStoreHelper::sendToPlayStore(); })));
    }
    if (AnalyticsHelper::instance)
        AnalyticsHelper::instance->reportEvent("rating_response", {},
                                               {{"in_game_rateus", index + 1}}, {});
    ThankUserForFeedback();
}

void Dialog::ThankUserForFeedback() {
    User::HAS_RATED = true;
    engine::SettingsStore& store = engine::SettingsStore::shared();
    store.setBool("HAS_RATED", true);
    // Written at once: a player who rated is never asked again, even after a crash.
    store.flush();

    Node* message = getChildByName(RATE_US_MESSAGE_NAME);
    Node* dismiss = getChildByName(RATE_US_DISMISS_NAME);
    auto fadeOutPrompt = [this, message, dismiss] {
        // Looked up again: the caller may have taken a piece away in the meantime.
        for (Node* node : {message, dismiss})
            if (node && node->getParent() == this)
                node->runAction(engine::FadeOut::create(THANKS_FADE_TIME));
        for (const Star& star : _stars)
            if (star.button) star.button->runAction(engine::FadeOut::create(THANKS_FADE_TIME));
    };
    auto fadeInThanks = [this] {
        if (_thankYouLabel) _thankYouLabel->runAction(engine::FadeIn::create(THANKS_FADE_TIME));
    };
    runAction(engine::Sequence::create(
        engine::DelayTime::create(THANKS_FIRST_WAIT), engine::CallFunc::create(fadeOutPrompt),
        engine::DelayTime::create(THANKS_SECOND_WAIT), engine::CallFunc::create(fadeInThanks),
        engine::DelayTime::create(THANKS_LAST_WAIT), engine::CallFunc::create([this] { hide(); })));
}

// ---- showing and hiding ----

Dialog* Dialog::show() {
    _backdrop->stopAllActionsByTag(ANIMATION_TAG);
    stopAllActionsByTag(ANIMATION_TAG);

    _backdrop->setOpacity(0);
    engine::Action* dim = engine::FadeTo::create(ANIMATION_TIME, BACKDROP_DIM_OPACITY);
    dim->setTag(ANIMATION_TAG);
    _backdrop->runAction(dim);

    setPosition(_screenCentre.x, 0.0f);
    setScale(0.0f);
    engine::Action* rise =
        engine::Spawn::create(engine::ScaleTo::create(ANIMATION_TIME, 1.0f),
                              engine::MoveTo::create(ANIMATION_TIME, _screenCentre));
    rise->setTag(ANIMATION_TAG);
    runAction(rise);
    return this;
}

void Dialog::hide() {
    _closing = true;
    _backdrop->stopAllActionsByTag(ANIMATION_TAG);
    stopAllActionsByTag(ANIMATION_TAG);

    engine::Action* undim = engine::FadeTo::create(ANIMATION_TIME, 0);
    undim->setTag(ANIMATION_TAG);
    _backdrop->runAction(undim);

    engine::Action* fall = engine::Sequence::create(
        engine::Spawn::create(engine::ScaleTo::create(ANIMATION_TIME, 0.0f),
                              engine::MoveTo::create(ANIMATION_TIME, Vec2(_screenCentre.x, 0.0f))),
        // The action manager keeps this dialog alive until the frame's actions are done, so
        // detaching our own parent from inside the sequence is safe.
        engine::CallFunc::create([this] { _backdrop->removeFromParent(); }));
    fall->setTag(ANIMATION_TAG);
    runAction(fall);
}

void Dialog::hideImmediate() {
    _closing = true;
    _backdrop->removeFromParent();
}

void Dialog::onVisibleSizeChanged(const Size& visible) {
    _screenCentre = Vec2(visible.width * 0.5f, visible.height * 0.5f);
    _backdrop->setContentSize(visible);
    _backdrop->setPosition(_screenCentre);
    if (!_closing) {
        // The rise would carry the panel to the old centre.
        stopAllActionsByTag(ANIMATION_TAG);
        setScale(1.0f);
        setPosition(_screenCentre);
    }
    engine::Layout::onVisibleSizeChanged(visible);
}

// ---- the Back key ----

Dialog* Dialog::setBackAction(Callback action) {
    _backAction = std::move(action);
    return this;
}

namespace {

// Visits the tree in drawing order (children below 0, the node, the others; equal orders in
// insertion order) and keeps the last open dialog met: the one drawn on top.
void findTopmost(Node* node, Dialog*& top) {
    if (!node || !node->isVisible()) return;
    if (auto* dialog = dynamic_cast<Dialog*>(node)) {
        const Node* backdrop = dialog->getParent();
        if (!dialog->isClosing() && backdrop && backdrop->getParent()) top = dialog;
    }
    std::vector<Node*> children = node->getChildren();
    std::stable_sort(children.begin(), children.end(), [](const Node* a, const Node* b) {
        return a->getLocalZOrder() < b->getLocalZOrder();
    });
    for (Node* child : children) findTopmost(child, top);
}

} // namespace

Dialog* Dialog::topmost(Node* root) {
    Dialog* top = nullptr;
    findTopmost(root, top);
    return top;
}

bool Dialog::handleBack(Node* root) {
    Dialog* top = topmost(root);
    if (!top) return false;
    // Held: the action usually hides the dialog, and may free it with its screen.
    top->retain();
    Callback action = top->_backAction;
    if (action) action();
    top->release();
    return true;
}
