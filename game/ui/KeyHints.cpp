/*
 * Writes a key name next to each of up to three HUD buttons. init keeps the button pointers and
 * makes a label for each button that is not null, then place sets the labels from the buttons'
 * current bounding boxes, and does so again when the visible size changes.
 */
#include "game/ui/KeyHints.h"

#include "engine/scene/Label.h"
#include "game/app/Res.h"

using engine::Label;
using engine::Rect;
using engine::Vec2;

namespace {

Label* makeHint(engine::Node* parent, const char* text) {
    Label* label =
        Label::createWithTTF(text, Res::MAIN_FONT, static_cast<float>(KeyHints::FONT_SIZE));
    // The hint then stays null and place skips it; the other hints are unaffected.
    if (!label) return nullptr;
    label->setTextColor(engine::Color4B::WHITE);
    label->setOpacity(KeyHints::OPACITY);
    parent->addChild(label);
    return label;
}

} // namespace

KeyHints* KeyHints::create(engine::Node* bomb, engine::Node* boost, engine::Node* exit) {
    return engine::createNode<KeyHints>(bomb, boost, exit);
}

bool KeyHints::init(engine::Node* bomb, engine::Node* boost, engine::Node* exit) {
    if (!engine::Node::init()) return false;
    _bomb = bomb;
    _boost = boost;
    _exit = exit;
    if (_bomb) _bombHint = makeHint(this, BOMB_KEY);
    if (_boost) _boostHint = makeHint(this, BOOST_KEY);
    if (_exit) _exitHint = makeHint(this, EXIT_KEY);
    place();
    return true;
}

void KeyHints::place() {
    // Over the middle of a button's top edge.
    auto over = [](Label* hint, const engine::Node* button) {
        if (!hint || !button) return;
        const Rect box = button->getBoundingBox();
        hint->setAnchorPoint(Vec2(0.5f, 0.0f));
        // A button box from x 100 to 180 with its top at 90 puts the hint's bottom centre at (140,
        // 96).
        hint->setPosition(box.getMidX(), box.getMaxY() + GAP);
    };
    over(_bombHint, _bomb);
    over(_boostHint, _boost);
    // The exit button sits in the top-left corner: its key goes to its right.
    if (_exitHint && _exit) {
        const Rect box = _exit->getBoundingBox();
        _exitHint->setAnchorPoint(Vec2(0.0f, 0.5f));
        _exitHint->setPosition(box.getMaxX() + GAP, box.getMidY());
    }
}

void KeyHints::onVisibleSizeChanged(const engine::Size& visible) {
    engine::Node::onVisibleSizeChanged(visible);
    // This uses the boxes as they are now, so buttons that move on a resize must have moved
    // already.
    place();
}
