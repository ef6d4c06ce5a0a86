/*
 * Shows one picture through an owned nine-slice sprite that init creates, so init has to succeed
 * before the setters and loadTexture may touch it. Size flows one of two ways, chosen by
 * _ignoreSize: the picture's original size becomes the widget's, or the widget's size is handed to
 * the sprite as its preferred size.
 */
#include "engine/ui/ImageView.h"

#include "engine/ui/Scale9Sprite.h"

namespace engine {

ImageView* ImageView::create() {
    return createNode<ImageView>();
}

ImageView* ImageView::create(const std::string& name, TextureResType type) {
    return createNode<ImageView>(name, type);
}

ImageView::ImageView() = default;

ImageView::~ImageView() {
    safeRelease(_image);
}

bool ImageView::init() {
    if (!Widget::init()) return false;
    if (!_image) {
        _image = Scale9Sprite::create();
        if (!_image) return false;
        _image->retain();
        _image->setScale9Enabled(false);
    }
    return true;
}

bool ImageView::init(const std::string& name, TextureResType type) {
    if (!init()) return false;
    loadTexture(name, type);
    return true;
}

bool ImageView::loadTexture(const std::string& name, TextureResType type) {
    bool ok = false;
    if (!name.empty())
        ok = type == TextureResType::PLIST ? _image->setSpriteFrameName(name)
                                           : _image->setTextureFile(name);
    if (!ok) _image->setTexture(nullptr);
    // Calls the base setContentSize on purpose: this class's override would clear _ignoreSize, and
    // the next picture loaded would no longer set the view's size.
    if (_ignoreSize)
        Widget::setContentSize(_image->getOriginalSize());
    else
        _image->setPreferredSize(getContentSize());
    return ok;
}

Size ImageView::getTextureSize() const {
    return _image->getOriginalSize();
}

void ImageView::setScale9Enabled(bool enabled) {
    _scale9 = enabled;
    _image->setScale9Enabled(enabled);
}

void ImageView::setCapInsets(const Rect& insets) {
    _capInsets = insets;
    _image->setCapInsets(insets);
}

void ImageView::setContentSize(const Size& size) {
    // An explicit size ends following the picture, so later loads stretch to this size until
    // ignoreContentAdaptWithSize(true).
    _ignoreSize = false;
    Widget::setContentSize(size);
}

void ImageView::ignoreContentAdaptWithSize(bool ignore) {
    _ignoreSize = ignore;
    if (ignore) Widget::setContentSize(_image->getOriginalSize());
}

void ImageView::onSizeChanged() {
    Widget::onSizeChanged();
    // The sprite is null until init has made it.
    if (_image) _image->setPreferredSize(getContentSize());
}

void ImageView::draw(Renderer* renderer, const AffineTransform& worldTransform) {
    if (_image && _image->getTexture()) drawImage(renderer, worldTransform, _image);
}

} // namespace engine
