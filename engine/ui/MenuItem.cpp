/*
 * Holds a menu item's callback and its enabled and selected flags, and for the picture version
 * swaps between up to three child sprites to match those flags. Creation ends in an init that
 * stores the callback first and then loads the pictures. Later changes of flag or picture end in
 * updateImagesVisibility, so what is shown follows from the current state and not from the order
 * of the calls.
 */
#include "engine/ui/MenuItem.h"

#include "engine/scene/Sprite.h"

namespace engine {

MenuItem* MenuItem::create(Callback callback) {
    return createNode<MenuItem>(std::move(callback));
}

MenuItem::MenuItem() {
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
}

bool MenuItem::init() {
    return Node::init();
}

bool MenuItem::init(Callback callback) {
    if (!init()) return false;
    _callback = std::move(callback);
    return true;
}

void MenuItem::activate() {
    if (!_enabled) return;
    // Kept alive and copied: the callback may remove the item or replace itself.
    retain();
    if (auto callback = _callback) callback(this);
    release();
}

// ---- MenuItemImage ----

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     Callback callback) {
    return create(normal, selected, "", std::move(callback));
}

MenuItemImage* MenuItemImage::create(const std::string& normal, const std::string& selected,
                                     const std::string& disabled, Callback callback) {
    return createNode<MenuItemImage>(normal, selected, disabled, std::move(callback));
}

bool MenuItemImage::init() {
    return MenuItem::init();
}

bool MenuItemImage::init(const std::string& normal, const std::string& selected,
                         const std::string& disabled, Callback callback) {
    if (!MenuItem::init(std::move(callback))) return false;
    // Without a normal picture creation fails, since the others fall back to it. A missing
    // selected or disabled picture is let pass and its slot stays null.
    if (!setNormalImage(normal)) return false;
    if (!selected.empty()) setSelectedImage(selected);
    if (!disabled.empty()) setDisabledImage(disabled);
    return true;
}

bool MenuItemImage::replaceImage(Sprite*& slot, const std::string& file) {
    Sprite* sprite = Sprite::create(file);
    if (!sprite) return false;
    // The new sprite exists by now, so a failed load has left the old one in place.
    if (slot) removeChild(slot);
    slot = sprite;
    slot->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    slot->setPosition(Vec2::ZERO);
    addChild(slot);
    updateImagesVisibility();
    return true;
}

bool MenuItemImage::setNormalImage(const std::string& file) {
    if (!replaceImage(_normal, file)) return false;
    // Only the normal picture sets the size, and with it the touch box.
    setContentSize(_normal->getContentSize());
    return true;
}

bool MenuItemImage::setSelectedImage(const std::string& file) {
    return replaceImage(_selectedImage, file);
}

bool MenuItemImage::setDisabledImage(const std::string& file) {
    return replaceImage(_disabled, file);
}

void MenuItemImage::setEnabled(bool enabled) {
    MenuItem::setEnabled(enabled);
    updateImagesVisibility();
}

void MenuItemImage::selected() {
    MenuItem::selected();
    updateImagesVisibility();
}

void MenuItemImage::unselected() {
    MenuItem::unselected();
    updateImagesVisibility();
}

void MenuItemImage::updateImagesVisibility() {
    Sprite* shown = _normal;
    // Being disabled wins over being selected: an item disabled under the finger shows the
    // disabled picture, or the normal one without it, not the selected one.
    if (!isEnabled() && _disabled)
        shown = _disabled;
    else if (isEnabled() && isSelected() && _selectedImage)
        shown = _selectedImage;
    for (Sprite* s : {_normal, _selectedImage, _disabled})
        if (s) s->setVisible(s == shown);
}

} // namespace engine
