#pragma once

#include "engine/scene/Node.h"

#include <functional>
#include <string>

namespace engine {

class Sprite;

// Something a Menu can activate. Its box (getBoundingBox, in the menu's space) is where it
// can be touched; the callback runs when a touch that began on it is released on it while it
// is enabled.
class MenuItem : public Node {
public:
    using Callback = std::function<void(Ref* sender)>;

    static MenuItem* create(Callback callback = nullptr);

    MenuItem();
    bool init() override;
    bool init(Callback callback);

    void setCallback(Callback callback) { _callback = std::move(callback); }
    virtual void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    bool isSelected() const { return _selected; }

    // The menu calls these as the finger goes down on, leaves and lifts off the item.
    virtual void selected() { _selected = true; }
    virtual void unselected() { _selected = false; }
    // Runs the callback (when enabled).
    virtual void activate();

    // The item's box in its parent's space.
    Rect rect() const { return getBoundingBox(); }

private:
    Callback _callback;
    bool _enabled = true;
    bool _selected = false;
};

// A menu item drawn with pictures: the normal one, the selected one while the finger is on
// it and the disabled one while disabled (each falls back to the normal picture). The item is
// as large as its normal picture and is anchored at its centre.
class MenuItemImage : public MenuItem {
public:
    // Autoreleased; null when the normal picture cannot be found. Empty names skip a picture.
    static MenuItemImage* create(const std::string& normal, const std::string& selected,
                                 Callback callback = nullptr);
    static MenuItemImage* create(const std::string& normal, const std::string& selected,
                                 const std::string& disabled, Callback callback = nullptr);

    bool init() override;
    bool init(const std::string& normal, const std::string& selected, const std::string& disabled,
              Callback callback);

    // False (nothing changes) when the picture cannot be found.
    bool setNormalImage(const std::string& file);
    bool setSelectedImage(const std::string& file);
    bool setDisabledImage(const std::string& file);
    Sprite* getNormalImage() const { return _normal; }
    Sprite* getSelectedImage() const { return _selectedImage; }
    Sprite* getDisabledImage() const { return _disabled; }

    void setEnabled(bool enabled) override;
    void selected() override;
    void unselected() override;

private:
    bool replaceImage(Sprite*& slot, const std::string& file);
    void updateImagesVisibility();

    Sprite* _normal = nullptr; // children
    Sprite* _selectedImage = nullptr;
    Sprite* _disabled = nullptr;
};

} // namespace engine
